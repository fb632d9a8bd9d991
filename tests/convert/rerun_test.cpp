// The run that finishes an interrupted conversion flushes no more than an
// uninterrupted conversion of the same office: it converts the tables left
// as that one would, and settles what the interrupted run left (tables put
// in place whose "done" entry is missing, tables done whose index files are
// to be rebuilt) without flushes of their own.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "convert/journal.h"
#include "platform/fs/durable.h"
#include "platform/fs/fault.h"
#include "tests/convert/reference_office.h"

namespace convert::testing {
namespace {

using platform::fs::testing::Call;
using platform::fs::testing::Faults;

class RerunTest : public ReferenceOfficeTest {
 protected:
  // Two firms with two months each: several directories, and enough tables
  // in each that a flush per table outweighs any flush per directory.
  RerunTest() : ReferenceOfficeTest(2, 2) {}

  // The flushes to disk of a run to its end in `office` (flushes on, as in
  // a real run).
  int flushesOfARun(const std::string& office) {
    const std::string count = dir + "/flushes";
    fs::remove(count);
    AroundDriver around;
    Faults* counter = nullptr;
    around.before = [&counter] {
      platform::fs::durable::setEnabled(true);
      counter = new Faults({});  // lives until the child ends
    };
    around.after = [&counter, count] { std::ofstream(count) << counter->calls(Call::Flush); };
    EXPECT_EQ(runDriverInChild(office, Point::TableClosed, 0, around), 0);
    int n = -1;
    std::ifstream(count) >> n;
    return n;
  }
};

TEST_F(RerunTest, FinishingAnInterruptedConversionFlushesNoMoreThanAWholeOne) {
  const int whole = flushesOfARun(copyOfSource("whole"));
  ASSERT_GT(whole, 0);

  // The office converts 18 office-wide tables, then each firm's tables (59
  // with its monthly tables): a group for the office-wide tables, and two
  // for each firm, its own tables (35) and then its monthly tables.
  const struct {
    const char* left;
    Point point;
    int after;
  } cases[] = {
      {"the office-wide tables put in place, their done entries not written", Point::TableClosed, 18},
      {"the first firm's tables put in place in part", Point::TableReplaced, 29},
      {"the second firm's tables put in place in part", Point::TableClosed, 100},
      {"the second firm's monthly tables recorded, none put in place", Point::IntentRecorded, 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left);
    const std::string office = copyOfSource("interrupted");
    ASSERT_EQ(runDriverInChild(office, c.point, c.after), kCrashed);
    EXPECT_LE(flushesOfARun(office), whole);
    EXPECT_FALSE(fs::exists(office + "/" + std::string(kJournalFile)));
    auto differences = compareTrees(reference, office);
    EXPECT_TRUE(differences.empty()) << lines(differences);
  }
}

}  // namespace
}  // namespace convert::testing

// A conversion that loses the machine's power at many points, and is run
// again on what had reached the disk, gives the same office byte for byte
// as one uninterrupted conversion.
//
// Unlike a killed process (interruption_test.cpp), a power cut loses what
// was not flushed, so these cuts are what shows each flush the conversion
// relies on to be there (convert/table_state.h names the rows).
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "convert/journal.h"
#include "platform/fs/durable.h"
#include "platform/fs/power_cut.h"
#include "tests/convert/reference_office.h"

namespace convert::testing {
namespace {

namespace cut = platform::fs::testing;
using cut::Lost;

// Where the power goes in one run.
struct Cut {
  enum Kind { AtPoint, AtOperation, AtEnd } kind;
  Point point = Point::TableClosed;
  int n = 0;  // AtPoint: the nth time the point is reached; AtOperation: the nth file operation
  Lost lost = Lost::NamesAndData;
};

Cut at(Point point, int n, Lost lost = Lost::NamesAndData) { return {Cut::AtPoint, point, n, lost}; }
Cut atOperation(int n, Lost lost) { return {Cut::AtOperation, Point::TableClosed, n, lost}; }
Cut atEnd(Lost lost) { return {Cut::AtEnd, Point::TableClosed, 0, lost}; }

std::string describe(const Cut& c) {
  std::string s = c.kind == Cut::AtPoint       ? pointName(c.point) + " #" + std::to_string(c.n)
                  : c.kind == Cut::AtOperation ? "operation " + std::to_string(c.n)
                                               : std::string("end of the run");
  return s + (c.lost == Lost::Data ? " (names kept)" : "");
}

// The child's cut at a named point.
Point g_cutPoint = Point::TableClosed;
int g_cutCountdown = 0;
void cutHook(Point p) {
  if (p == g_cutPoint && --g_cutCountdown == 0) cut::g_powerCut->cut();
}

// Runs the driver in `office` until the power goes as `c` says; the
// child's exit status (cut::kPowerCutExit when it went). `otherDisks`:
// trees outside the office that are disks of their own.
int runUntilCut(const std::string& office, const Cut& c, const std::vector<std::string>& otherDisks = {}) {
  AroundDriver around;
  around.before = [c, otherDisks] {
    // Lives until the child ends.
    new cut::PowerCut(".", c.kind == Cut::AtOperation ? c.n : 0, c.lost, otherDisks);
    if (c.kind == Cut::AtPoint) {
      g_cutPoint = c.point;
      g_cutCountdown = c.n;
      setHook(cutHook);
    }
  };
  if (c.kind == Cut::AtEnd) around.after = [] { cut::g_powerCut->cut(); };
  return runDriverInChild(office, Point::TableClosed, 0, around);
}

class PowerCutTest : public ReferenceOfficeTest {
 protected:
  PowerCutTest() : ReferenceOfficeTest(1) {}
  void SetUp() override {
    ReferenceOfficeTest::SetUp();
    // A power cut loses what the flushes did not put on disk: they stay on.
    platform::fs::durable::setEnabled(true);
  }

  // The file operations of one uninterrupted conversion of the office.
  int operationsOfARun() {
    const std::string office = copyOfSource("count");
    const std::string count = dir + "/operations";
    AroundDriver around;
    around.before = [] { new cut::PowerCut("."); };
    around.after = [count] { std::ofstream(count) << cut::g_powerCut->operations(); };
    EXPECT_EQ(runDriverInChild(office, Point::TableClosed, 0, around), 0);
    int n = 0;
    std::ifstream(count) >> n;
    return n;
  }
};

// The runs of one office: each cut in turn (every one must come), then one
// run left alone. Ends the calling process with 0 when each ended as it
// should, otherwise with the number of the first that did not.
[[noreturn]] void cutAndFinish(const std::string& office, const std::vector<Cut>& cuts,
                               const std::vector<std::string>& otherDisks = {}) {
  int n = 0;
  for (const Cut& c : cuts) {
    ++n;
    if (runUntilCut(office, c, otherDisks) != cut::kPowerCutExit) ::_exit(n);
  }
  ::_exit(runDriverInChild(office) == 0 ? 0 : 99);
}

TEST_F(PowerCutTest, EveryCutComesBackToExactlyOneCleanConversion) {
  // Every named point of the run, under both ways of losing (names back to
  // their last flush or kept), at its first time and at one well inside the
  // office's tables (18 office-wide tables, then the firm's 35 and its
  // monthly tables; the first with a memo file the 21st).
  std::vector<std::vector<Cut>> scenarios;
  const std::pair<Point, int> named[] = {
      {Point::RecordConverted, 1}, {Point::RecordConverted, 60}, {Point::TableWritten, 1},
      {Point::TableWritten, 30},   {Point::IntentRecorded, 1},   {Point::IntentRecorded, 40},
      {Point::MemoReplaced, 1},    {Point::MemoReplaced, 4},     {Point::TableReplaced, 1},
      {Point::TableReplaced, 29},  {Point::TableDone, 1},        {Point::TableDone, 30},
      {Point::TableClosed, 18},    {Point::TablesFinished, 1},   {Point::PolliSaved, 1},
      {Point::SparesRemoved, 1},   {Point::JournalRemoved, 1},
  };
  for (Lost lost : {Lost::NamesAndData, Lost::Data})
    for (const auto& [point, n] : named) scenarios.push_back({at(point, n, lost)});
  // Every Nth file operation across the whole run, the two ways taking
  // turns, and the end of the run.
  const int operations = operationsOfARun();
  ASSERT_GT(operations, 100);
  constexpr int kCutsAcrossTheRun = 16;
  const int every = operations / kCutsAcrossTheRun;
  for (int n = every, i = 0; n < operations; n += every, ++i)
    scenarios.push_back({atOperation(n, i % 2 ? Lost::Data : Lost::NamesAndData)});
  scenarios.push_back({atEnd(Lost::NamesAndData)});
  scenarios.push_back({atEnd(Lost::Data)});
  // The power going again while the next run finishes the job.
  scenarios.push_back({at(Point::TableReplaced, 29), at(Point::MemoReplaced, 1), at(Point::TableDone, 5)});
  scenarios.push_back({at(Point::TableDone, 30, Lost::Data), atOperation(every / 2, Lost::NamesAndData)});

  auto describeAll = [&](size_t i) {
    std::string what;
    for (const Cut& c : scenarios[i]) what += describe(c) + "; ";
    return what;
  };
  const std::vector<std::string> offices = runEachInAChild(
      scenarios.size(), 3, [&](const std::string& office, size_t i) { cutAndFinish(office, scenarios[i]); },
      describeAll);

  for (size_t i = 0; i < scenarios.size(); ++i) {
    SCOPED_TRACE(describeAll(i));
    EXPECT_FALSE(fs::exists(offices[i] + "/" + std::string(kJournalFile)));
    EXPECT_FALSE(fs::exists(offices[i] + "/konwersja.tmp"));
    auto differences = compareTrees(reference, offices[i]);
    EXPECT_TRUE(differences.empty()) << lines(differences);
  }
}

// The firm's directory a link to another disk (a file system of its own,
// flushed by nothing the working directory's disk is flushed by): every
// flush the run relies on must cover that disk too. Cuts where the office's
// tables are recorded done with the firm's intents (whose flush reaches
// only the firm's disk), and those after the end entry (the firm's index
// files, written without flushes of their own).
TEST_F(PowerCutTest, AFirmOnAnotherDiskComesBackToExactlyOneCleanConversion) {
  std::vector<std::vector<Cut>> scenarios;
  const std::pair<Point, int> named[] = {
      {Point::IntentRecorded, 19}, {Point::TableDone, 1},    {Point::MemoReplaced, 1},
      {Point::TableReplaced, 29},  {Point::TableDone, 19},   {Point::TablesFinished, 1},
      {Point::PolliSaved, 1},      {Point::SparesRemoved, 1}, {Point::JournalRemoved, 1},
  };
  for (Lost lost : {Lost::NamesAndData, Lost::Data}) {
    for (const auto& [point, n] : named) scenarios.push_back({at(point, n, lost)});
    scenarios.push_back({atEnd(lost)});
  }
  scenarios.push_back({at(Point::TableDone, 1), at(Point::PolliSaved, 1)});
  // Every table put in place before the cut (the 18 office-wide tables and
  // the firm's 49), the end flush not yet made: the next run converts none
  // and only rebuilds the index files, the firm's on its own disk too,
  // which its end flush must reach.
  scenarios.push_back({at(Point::TableClosed, 67, Lost::Data), atEnd(Lost::Data)});

  auto describeAll = [&](size_t i) {
    std::string what;
    for (const Cut& c : scenarios[i]) what += describe(c) + "; ";
    return what;
  };
  auto diskOf = [](const std::string& office) { return office + ".disk2"; };
  const std::vector<std::string> offices = runEachInAChild(
      scenarios.size(), 3,
      [&](const std::string& office, size_t i) {
        // The firm moved to the other disk, a link left in its place.
        const std::string disk = diskOf(office);
        fs::remove_all(disk);
        fs::create_directory(disk);
        fs::rename(office + "/dorv1", disk + "/dorv1");
        fs::create_directory_symlink(disk + "/dorv1", office + "/dorv1");
        cutAndFinish(office, scenarios[i], {disk});
      },
      describeAll);

  for (size_t i = 0; i < scenarios.size(); ++i) {
    SCOPED_TRACE(describeAll(i));
    const std::string& office = offices[i];
    EXPECT_FALSE(fs::exists(office + "/" + std::string(kJournalFile)));
    EXPECT_FALSE(fs::exists(office + "/konwersja.tmp"));
    // The link is left as it was; the firm is put back in its place for
    // the comparison.
    ASSERT_TRUE(fs::is_symlink(office + "/dorv1"));
    fs::remove(office + "/dorv1");
    fs::rename(diskOf(office) + "/dorv1", office + "/dorv1");
    auto differences = compareTrees(reference, office);
    EXPECT_TRUE(differences.empty()) << lines(differences);
  }
}

}  // namespace
}  // namespace convert::testing

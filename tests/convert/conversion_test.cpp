// The whole conversion on a generated office.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "convert/driver.h"
#include "convert/journal.h"
#include "platform/memvar/memfile.h"
#include "tests/convert/convert_fixture.h"
#include "tests/convert/office_check.h"
#include "tests/support/table_files.h"
#include "tools/sample/expect.h"
#include "tools/sample/office.h"

namespace convert::testing {
namespace {

class ConversionTest : public ConvertTest {
 protected:
  sample::OfficePlan makeOffice(const sample::Options& options = {}) {
    return sample::makeOffice(dir, options);
  }
};

TEST_F(ConversionTest, ConvertsTheWholeOfficeAndRecordsCodePage852) {
  sample::OfficePlan plan = makeOffice();
  ASSERT_TRUE(sample::expectSource(dir, plan).empty());

  konwmaz2lat();

  auto problems = sample::expectConverted(dir, plan);
  EXPECT_TRUE(problems.empty()) << sample::describe(problems);
  auto indexProblems = checkIndexes(plan);
  EXPECT_TRUE(indexProblems.empty()) << lines(indexProblems);

  EXPECT_EQ(fs::file_size("polli.mem"), 81u);
  memvar::releaseAll();
  ASSERT_TRUE(memvar::restore("polli", false));
  EXPECT_EQ(memvar::numberOr("POL1", 0), 2);
  EXPECT_EQ(memvar::numberOr("POL2", 0), 2);

  // Finished: no journal, nothing left beside the tables, no message.
  EXPECT_FALSE(fs::exists(kJournalFile));
  for (const auto& e : fs::recursive_directory_iterator(dir))
    EXPECT_NE(e.path().extension(), ".new") << e.path();
  EXPECT_EQ(shown("nie zosta"), 0);
  EXPECT_EQ(table::areaUsed(8), false);
}

// A process that may open few descriptors holds fewer converted tables at
// a time: the groups stay within half its limit (two descriptors a table,
// four with a memo file), and the office is converted as always.
TEST_F(ConversionTest, AProcessAllowedFewDescriptorsConvertsTheOfficeInSmallerGroups) {
  sample::OfficePlan plan = makeOffice();  // 35 tables a firm and more
  const pid_t pid = ::fork();
  if (pid == 0) {
    struct rlimit limit;
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 64;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(3);
    try {
      konwmaz2lat();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(sample::expectConverted(dir, plan).empty() && checkIndexes(plan).empty() ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: converted wrongly, 2: the conversion failed, 3: no limit set";
  EXPECT_FALSE(fs::exists(kJournalFile));
}

// Files copied from a system that ignores letter case keep their spelling;
// the replaced tables too.
TEST_F(ConversionTest, AnOfficeWithUpperCaseFileNames) {
  sample::Options options;
  options.firms = 1;
  options.months = 1;
  options.records = 3;
  options.upperCaseNames = true;
  sample::OfficePlan plan = makeOffice(options);
  konwmaz2lat();
  auto problems = sample::expectConverted(dir, plan);
  EXPECT_TRUE(problems.empty()) << sample::describe(problems);
  auto indexProblems = checkIndexes(plan);
  EXPECT_TRUE(indexProblems.empty()) << lines(indexProblems);
  EXPECT_TRUE(fs::exists("DORV1/BAZA.DBF"));
  EXPECT_TRUE(fs::exists("DORV1/WZSWIAD.dbt"));  // as the engine named it
  EXPECT_FALSE(fs::exists("dorv1"));
  EXPECT_FALSE(fs::exists(kJournalFile));
}

// An index file that is a symbolic link (to a file that may serve another
// office) gets a file of its own, an office-wide, a firm's and a monthly
// one alike: the file it led to keeps its bytes, and the index under the
// link's name is the converted table's.
TEST_F(ConversionTest, IndexFilesThatAreLinksGetFilesOfTheirOwn) {
  sample::Options options;
  options.firms = 1;
  options.months = 1;
  options.records = 3;
  sample::OfficePlan plan = makeOffice(options);
  fs::create_directory("elsewhere");
  struct Linked {
    std::string link, target, bytes;
  };
  std::vector<Linked> linked;
  for (sample::TableRole role : {sample::TableRole::Office, sample::TableRole::Firm, sample::TableRole::Monthly}) {
    for (const sample::TablePlan& t : plan.tables) {
      if (t.role != role || !t.convertedByRun || plannedIndexes(t).empty()) continue;
      Linked l;
      l.link = platform::fs::resolve(plannedIndexes(t).front().first + ".ntx");
      l.target = dir + "/elsewhere/" + std::to_string(linked.size()) + ".ntx";
      l.bytes = "an index of another office";
      std::ofstream(l.target, std::ios::binary) << l.bytes;
      fs::remove(l.link);
      fs::create_symlink(l.target, l.link);
      linked.push_back(l);
      break;
    }
  }
  ASSERT_EQ(linked.size(), 3u);

  konwmaz2lat();

  auto problems = sample::expectConverted(dir, plan);
  EXPECT_TRUE(problems.empty()) << sample::describe(problems);
  auto indexProblems = checkIndexes(plan);
  EXPECT_TRUE(indexProblems.empty()) << lines(indexProblems);
  for (const Linked& l : linked) {
    SCOPED_TRACE(l.link);
    EXPECT_FALSE(fs::is_symlink(l.link));
    EXPECT_TRUE(fs::is_regular_file(l.link));
    EXPECT_TRUE(test_support::fileBytes(l.target) == l.bytes);
  }
  EXPECT_FALSE(fs::exists(kJournalFile));
}

}  // namespace
}  // namespace convert::testing

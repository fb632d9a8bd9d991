// The whole conversion on a generated office.
#include <gtest/gtest.h>

#include "convert/driver.h"
#include "convert/journal.h"
#include "platform/memvar/memfile.h"
#include "tests/convert/convert_fixture.h"
#include "tests/convert/office_check.h"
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

}  // namespace
}  // namespace convert::testing

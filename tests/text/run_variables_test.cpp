/*
 * Tests of the text::vars readers and writers of variables in the memvar store. Each test starts
 * and ends with releaseAll(), so no variable carries over between tests. Readers turn a missing
 * variable, or one of the wrong kind, into a fixed fallback. The code-page readers are checked to
 * follow every way the store can change: setPublic, a private in a memvar::Routine scope,
 * restoring a saved file, and releaseAll(). Tests that save variables enter a ScratchDir, so the
 * saved files land in a directory removed afterwards.
 */
#include "text/run_variables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/failure/failure.h"
#include "platform/memvar/memfile.h"
#include "platform/memvar/store.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/table_files.h"
#include "text/textcode.h"
#include "text/tilde.h"

namespace {

namespace memvar = platform::memvar;
namespace vars = text::vars;
using memvar::Value;

class RunVariablesTest : public ::testing::Test {
 protected:
  // Cleared both before and after each test, so the first test gets an empty store and later
  // suites get one too.
  void SetUp() override { memvar::releaseAll(); }
  void TearDown() override { memvar::releaseAll(); }
};

// Only numbers count as code pages. A fraction is kept as 2.5, while the text "2" and a logical
// both read as 0, just as an unset variable does.
TEST_F(RunVariablesTest, CodePagesAreNumbersAndZeroWhenUnsetOrOfAnotherKind) {
  struct Variable {
    const char* name;
    double (*read)();
  } variables[] = {{"POL1", vars::pol1}, {"POL2", vars::pol2}, {"NPOLLIT", vars::npollit}};
  struct Case {
    const char* what;
    std::optional<Value> value;
    double reads;
  } cases[] = {
      {"unset", std::nullopt, 0},
      {"a whole number", Value::integer(2), 2},
      {"a fraction", Value::number(2.5, 1, 1), 2.5},
      {"a text", Value::text("2"), 0},
      {"a logical", Value::logical(true), 0},
  };
  for (const Variable& v : variables) {
    for (const Case& c : cases) {
      // Cleared for each case, so a value set by the previous case cannot make "unset" pass.
      memvar::releaseAll();
      if (c.value) memvar::setPublic(v.name, *c.value);
      EXPECT_EQ(v.read(), c.reads) << v.name << ": " << c.what;
    }
  }
}

// The code pages are read once per change of the store, not once per call:
// each way the store changes must be seen by the next read.
TEST_F(RunVariablesTest, CodePageReadsFollowEveryChangeOfTheStore) {
  // Entered, so save("saved", ...) below writes its file in the scratch directory.
  test_support::ScratchDir dir("run_variables");
  EXPECT_EQ(vars::npollit(), 0);
  EXPECT_EQ(text::defaultSelector(), 0);

  memvar::setPublic("NPOLLIT", Value::integer(2));
  EXPECT_EQ(vars::npollit(), 2);
  EXPECT_EQ(text::defaultSelector(), 2);
  {
    // The private lives only as long as this Routine. Once it is destroyed, the public value 2
    // reads again.
    memvar::Routine r;
    memvar::setPrivate("NPOLLIT", Value::integer(1));
    EXPECT_EQ(vars::npollit(), 1);
    EXPECT_EQ(text::defaultSelector(), 1);
  }
  EXPECT_EQ(vars::npollit(), 2);  // the private has ended

  // A ".mem" file read in.
  memvar::setPublic("POL1", Value::integer(1));
  EXPECT_EQ(vars::pol1(), 1);
  // polek's output follows POL1: "~L" gives one byte with POL1 at 1 and a different byte with POL1
  // at 2.
  EXPECT_EQ(text::polek("~L"), "\x9C");
  // The lower-case pattern still saves POL1, since the restore below brings back its value 1.
  ASSERT_TRUE(memvar::save("saved", "pol1"));
  memvar::setPublic("POL1", Value::integer(2));
  EXPECT_EQ(text::polek("~L"), "\x9D");
  ASSERT_TRUE(memvar::restore("saved", true));
  EXPECT_EQ(vars::pol1(), 1);
  EXPECT_EQ(text::polek("~L"), "\x9C");

  // Releasing everything must also reset the readers to their fallback of 0.
  memvar::releaseAll();
  EXPECT_EQ(vars::pol1(), 0);
  EXPECT_EQ(vars::npollit(), 0);
  EXPECT_EQ(text::defaultSelector(), 0);
}

TEST_F(RunVariablesTest, CodePagesAreAssignedAsPolliMemKeepsThem) {
  test_support::ScratchDir dir("run_variables");
  memvar::setPublic("POL1", Value::integer(1));
  memvar::setPublic("POL2", Value::integer(1));
  {
    // A plain assignment: the public variables change, no private hides them.
    memvar::Routine r;
    vars::setPol1(2);
    vars::setPol2(2);
  }
  EXPECT_EQ(*memvar::find("POL1"), Value::integer(2));
  EXPECT_EQ(*memvar::find("POL2"), Value::integer(2));
  ASSERT_TRUE(memvar::save("written", "pol???"));

  memvar::releaseAll();
  memvar::setPublic("POL1", Value::integer(2));
  memvar::setPublic("POL2", Value::integer(2));
  ASSERT_TRUE(memvar::save("expected", "pol???"));
  EXPECT_EQ(test_support::fileBytes("written.mem"), test_support::fileBytes("expected.mem"));
}

TEST_F(RunVariablesTest, NpollitTakesTheCodePageOfPol1) {
  struct Case {
    Value pol1;
    double npollit;
  } cases[] = {{Value::integer(1), 1}, {Value::integer(2), 2}, {Value::text("1"), 0}};
  for (const Case& c : cases) {
    // NPOLLIT is reset to 7 in each case, so only an actual overwrite can give the expected value.
    // A text POL1 gives 0.
    memvar::setPublic("NPOLLIT", Value::integer(7));
    memvar::setPublic("POL1", c.pol1);
    vars::setNpollitFromPol1();
    EXPECT_EQ(vars::npollit(), c.npollit);
  }

  memvar::releaseAll();
  // Unlike pol1(), which reads 0 when POL1 is missing, setNpollitFromPol1 throws a FailureError of
  // kind MissingVariable.
  try {
    vars::setNpollitFromPol1();
    FAIL() << "a missing POL1 was taken";
  } catch (const platform::FailureError& e) {
    EXPECT_EQ(e.failure().kind, platform::FailureKind::MissingVariable);
  }
}

// Trailing blanks are trimmed. A blank or non-text value gives "". A separator is added when the
// trimmed text does not end in one: "..\\stara" plus 40 blanks gives "..\\stara\\", while
// "/dane/stara/" stays as it is.
TEST_F(RunVariablesTest, Katbaz1IsADirectoryPrefix) {
  const std::string blanks(40, ' ');
  struct Case {
    const char* what;
    std::optional<Value> value;
    std::string prefix;
  } cases[] = {
      {"unset", std::nullopt, ""},
      {"empty", Value::text(""), ""},
      {"blanks", Value::text(blanks), ""},
      {"not a text", Value::logical(true), ""},
      {"the first value", Value::text("\\DORVA\\" + std::string(49, ' ')), "\\DORVA\\"},
      {"without a closing backslash", Value::text("..\\stara" + blanks), "..\\stara\\"},
      {"with a closing slash", Value::text("/dane/stara/"), "/dane/stara/"},
      {"dot", Value::text("." + blanks), ".\\"},
  };
  for (const Case& c : cases) {
    memvar::releaseAll();
    if (c.value) memvar::setPublic("KATBAZ1", *c.value);
    EXPECT_EQ(vars::katbaz1(), c.prefix) << c.what;
  }

  // Declared public with its first value; later assignments reach it from
  // inside a routine.
  memvar::releaseAll();
  {
    memvar::Routine r;
    // Declared public inside a Routine, so the value outlives it. setKatbaz1 in a later Routine
    // reaches that same public.
    vars::declareKatbaz1("\\DORVA\\" + std::string(49, ' '));
  }
  EXPECT_EQ(vars::katbaz1(), "\\DORVA\\");
  {
    memvar::Routine r;
    vars::setKatbaz1("");
  }
  EXPECT_EQ(vars::katbaz1(), "");
}

// True when the prefix is unset or blank, or when it names the working directory. Backslashes act
// as separators, so "stara\\..\\" counts as here, while the subdirectory and a missing one do not.
TEST_F(RunVariablesTest, Katbaz1IsHereWhenTheFileSystemSaysSo) {
  test_support::ScratchDir dir("run_variables");
  std::filesystem::create_directory("stara");
  const std::string blanks(30, ' ');
  struct Case {
    const char* what;
    std::optional<std::string> katbaz1;
    bool here;
  } cases[] = {
      {"unset", std::nullopt, true},
      {"empty", blanks, true},
      {"dot", "." + blanks, true},
      {"full path", dir.str() + "\\" + blanks, true},
      {"through the directory below", "stara\\..\\" + blanks, true},
      {"the directory below", "stara" + blanks, false},
      {"a directory that does not exist", "brak\\" + blanks, false},
  };
  for (const Case& c : cases) {
    memvar::releaseAll();
    if (c.katbaz1) memvar::setPublic("KATBAZ1", Value::text(*c.katbaz1));
    EXPECT_EQ(vars::katbaz1IsHere(), c.here) << c.what;
  }
}

// Only a logical false turns editing off: unset, true and the text "N" all read as editable.
// ZB_HELP reads trimmed, and falls back to "help" when it is blank or not a text.
TEST_F(RunVariablesTest, HelpVariablesFallBackToEditableHelp) {
  struct EdCase {
    std::optional<Value> value;
    bool editable;
  } edCases[] = {{std::nullopt, true}, {Value::logical(true), true}, {Value::logical(false), false}, {Value::text("N"), true}};
  for (const EdCase& c : edCases) {
    memvar::releaseAll();
    if (c.value) memvar::setPublic("ED_HELP", *c.value);
    EXPECT_EQ(vars::edHelp(), c.editable);
  }
  struct ZbCase {
    std::optional<Value> value;
    std::string table;
  } zbCases[] = {{std::nullopt, "help"},
                 {Value::text("pomoc   "), "pomoc"},
                 {Value::text("   "), "help"},
                 {Value::integer(1), "help"}};
  for (const ZbCase& c : zbCases) {
    memvar::releaseAll();
    if (c.value) memvar::setPublic("ZB_HELP", *c.value);
    EXPECT_EQ(vars::zbHelp(), c.table);
  }

  memvar::releaseAll();
  {
    memvar::Routine r;  // declared public: they outlive the routine
    vars::declareEdHelp(false);
    vars::declareZbHelp("pomoc");
  }
  EXPECT_FALSE(vars::edHelp());
  EXPECT_EQ(vars::zbHelp(), "pomoc");
}

// A version is reported only while CPOPWERSJA holds a text. Unset, the logical that
// declareCpopwersjaUnknown() stores, and the integer 68 all give nullopt.
TEST_F(RunVariablesTest, CpopwersjaHoldsAVersionOnlyOnceOneIsRead) {
  EXPECT_EQ(vars::cpopwersja(), std::nullopt);
  vars::declareCpopwersjaUnknown();
  EXPECT_TRUE(memvar::get("CPOPWERSJA").isLogical());
  EXPECT_EQ(vars::cpopwersja(), std::nullopt);
  vars::setCpopwersja("68.02");
  EXPECT_EQ(vars::cpopwersja(), "68.02");
  memvar::assign("CPOPWERSJA", Value::integer(68));
  EXPECT_EQ(vars::cpopwersja(), std::nullopt);
}

}  // namespace

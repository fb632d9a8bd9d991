// The conversion's failure cases on a generated office: what each one
// converts, what it leaves, what it tells the operator, and what the next
// run converts.
#include <gtest/gtest.h>

#include <fstream>

#include <memory>
#include <optional>

#include "convert/conversion_run.h"
#include "convert/driver.h"
#include "convert/journal.h"
#include "platform/failure/failure.h"
#include "platform/fs/path.h"
#include "platform/memvar/memfile.h"
#include "platform/table/dbf.h"
#include "platform/fs/durable.h"
#include "tests/convert/convert_fixture.h"
#include "tests/convert/office_check.h"
#include "tests/support/table_files.h"
#include "tools/sample/expect.h"
#include "tools/sample/office.h"

namespace convert::testing {
namespace {

constexpr std::string_view kInstallationMessage = "w instalacji programu";
constexpr std::string_view kPreviousVersionMessage = "Nie da si";
constexpr std::string_view kIncompleteMessage = "Konwersja baz nie zosta";

class FailureTest : public ConvertTest {
 protected:
  void SetUp() override {
    ConvertTest::SetUp();
    platform::fs::durable::setEnabled(false);
    options.firms = 3;
    options.months = 1;
    options.records = 3;
    plan = sample::makeOffice(dir, options);
  }
  void TearDown() override {
    held.reset();
    if (!reference.empty()) fs::remove_all(reference);
    platform::fs::durable::setEnabled(true);
    ConvertTest::TearDown();
  }

  // Holds `name` open exclusively through a descriptor of its own, as the
  // payroll program on another workstation would.
  void hold(std::string_view name) {
    held = platform::table::Table::open(name, platform::table::OpenMode::Exclusive);
  }

  // The tables of the plan whose program names satisfy `pick`, compared
  // with the stage they must be in.
  std::vector<sample::Mismatch> expectStage(const std::function<bool(const sample::TablePlan&)>& pick,
                                            sample::Stage stage) {
    std::vector<sample::Mismatch> out;
    for (const sample::TablePlan& t : plan.tables)
      if (pick(t)) sample::compareTable(dir, options, t, stage, out);
    return out;
  }

  static bool ofFirm(const sample::TablePlan& t, int firm) { return t.firm == firm; }

  int position(std::string_view name, std::span<const TableSpec> rows) {
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].name == name) return static_cast<int>(i);
    return -1;
  }

  sample::Options options;
  sample::OfficePlan plan;
  std::unique_ptr<platform::table::Table> held;
  std::string reference;  // beside the office, when a test compares with one
};

TEST_F(FailureTest, AFirmWithoutWzumzleStopsAtItAndTheRestFollows) {
  fs::remove("dorv2/wzumzle.dbf");
  konwmaz2lat();

  EXPECT_EQ(shown(kInstallationMessage), 1);
  EXPECT_EQ(shown(kIncompleteMessage), 1);
  const int stop = position("wzumzle", firmTables());
  auto before = [&](const sample::TablePlan& t) {
    return t.firm == 2 && t.role == sample::TableRole::Firm && position(t.specName, firmTables()) < stop;
  };
  auto rest = [&](const sample::TablePlan& t) {
    return t.firm == 2 && !before(t) && !(t.role == sample::TableRole::Firm && t.specName == "wzumzle");
  };
  auto done = expectStage(before, sample::Stage::Converted);
  EXPECT_TRUE(done.empty()) << sample::describe(done);
  auto left = expectStage(rest, sample::Stage::Source);
  EXPECT_TRUE(left.empty()) << sample::describe(left);
  auto others = expectStage([](const sample::TablePlan& t) { return t.firm != 2 && t.convertedByRun; },
                            sample::Stage::Converted);
  EXPECT_TRUE(others.empty()) << sample::describe(others);
  EXPECT_TRUE(platform::fs::isFile("dorv2\\miesiace.ntx"));
  EXPECT_TRUE(platform::fs::isFile("dorv2\\skladpla.ntx"));

  // The journal stays; "polli.mem" records code page 852 all the same.
  EXPECT_TRUE(Journal::exists());
  memvar::releaseAll();
  ASSERT_TRUE(memvar::restore("polli", false));
  EXPECT_EQ(memvar::numberOr("POL1", 0), 2);
}

TEST_F(FailureTest, HeldFirmTablesAndExit) {
  struct Case {
    const char* table;
    std::string_view message;  // empty: none but the closing one
  } cases[] = {{"baza", kPreviousVersionMessage}, {"wzswiad", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    if (&c != cases) {  // a fresh office for every case
      TearDown();
      SetUp();
    }
    hold(std::string("dorv2\\") + c.table);
    keys->pushKeys("Right Enter");  // Exit in the Retry/Exit question
    konwmaz2lat();
    held.reset();

    EXPECT_EQ(shown("Brak dost"), 1);
    EXPECT_EQ(shown(kPreviousVersionMessage), c.message.empty() ? 0 : 1);
    EXPECT_EQ(shown(kInstallationMessage), 0);
    EXPECT_EQ(shown(kIncompleteMessage), 1);
    const int stop = position(c.table, firmTables());
    auto before = [&](const sample::TablePlan& t) {
      return t.firm == 2 && t.role == sample::TableRole::Firm && position(t.specName, firmTables()) < stop;
    };
    auto done = expectStage(before, sample::Stage::Converted);
    EXPECT_TRUE(done.empty()) << sample::describe(done);
    auto left = expectStage([&](const sample::TablePlan& t) { return t.firm == 2 && !before(t); },
                            sample::Stage::Source);
    EXPECT_TRUE(left.empty()) << sample::describe(left);
    auto others = expectStage([](const sample::TablePlan& t) { return t.firm != 2 && t.convertedByRun; },
                              sample::Stage::Converted);
    EXPECT_TRUE(others.empty()) << sample::describe(others);
  }
}

// A monthly table held and Exit: no message of its own, the firm's months
// from there on stay, the next firm follows.
TEST_F(FailureTest, HeldMonthlyTableAndExit) {
  hold("dorv2\\lum0701");
  keys->pushKeys("Right Enter");
  konwmaz2lat();
  held.reset();
  EXPECT_EQ(shown("Brak dost"), 1);
  EXPECT_EQ(shown(kPreviousVersionMessage), 0);
  EXPECT_EQ(shown(kIncompleteMessage), 1);
  auto firmTablesDone = expectStage(
      [](const sample::TablePlan& t) { return t.firm == 2 && t.role == sample::TableRole::Firm; },
      sample::Stage::Converted);
  EXPECT_TRUE(firmTablesDone.empty()) << sample::describe(firmTablesDone);
  auto lum = expectStage([](const sample::TablePlan& t) { return t.name == "dorv2\\lum0701"; },
                         sample::Stage::Source);
  EXPECT_TRUE(lum.empty()) << sample::describe(lum);
  auto firm3 = expectStage([](const sample::TablePlan& t) { return t.firm == 3 && t.convertedByRun; },
                           sample::Stage::Converted);
  EXPECT_TRUE(firm3.empty()) << sample::describe(firm3);
}

TEST_F(FailureTest, HeldOfficeTableAndExitSkipsTheRestOfTheOfficeButNoFirm) {
  hold("bazskarb");
  keys->pushKeys("Right Enter");
  konwmaz2lat();
  held.reset();

  EXPECT_EQ(shown(kIncompleteMessage), 1);
  const int stop = position("bazskarb", officeTables());
  auto before = [&](const sample::TablePlan& t) {
    return t.role == sample::TableRole::Office && position(t.specName, officeTables()) < stop;
  };
  auto office = expectStage(before, sample::Stage::Converted);
  EXPECT_TRUE(office.empty()) << sample::describe(office);
  auto left = expectStage(
      [&](const sample::TablePlan& t) { return t.role == sample::TableRole::Office && !before(t); },
      sample::Stage::Source);
  EXPECT_TRUE(left.empty()) << sample::describe(left);
  auto firms = expectStage([](const sample::TablePlan& t) { return t.firm != 0 && t.convertedByRun; },
                           sample::Stage::Converted);
  EXPECT_TRUE(firms.empty()) << sample::describe(firms);
}

// After a failure the journal stays, and a run with the cause gone converts
// what was left, once: the office ends as one uninterrupted conversion
// leaves it.
TEST_F(FailureTest, TheRunAfterAFailureConvertsWhatWasLeftOnce) {
  reference = dir + "_ref";
  fs::remove_all(reference);
  fs::create_directory(reference);
  sample::makeOffice(reference, options);
  ASSERT_EQ(runDriverInChild(reference), 0);

  hold("bazskarb");  // an office-wide table, then a firm table
  auto heldBaza = platform::table::Table::open("dorv2\\baza", platform::table::OpenMode::Exclusive);
  keys->pushKeys("Right Enter Right Enter");
  konwmaz2lat();
  // The program that held the firm table writes it before letting it go:
  // the change the question asked for, not a sign of a conversion.
  fs::last_write_time(heldBaza->path(), fs::file_time_type::clock::now());
  held.reset();
  heldBaza.reset();
  ASSERT_TRUE(Journal::exists());
  EXPECT_EQ(shown(kIncompleteMessage), 1);
  // "polli.mem" says code page 852: the payroll program is used on a firm
  // the run converted. The next run looks only at what this one left.
  fs::last_write_time(platform::fs::resolve("dorv1\\baza.dbf"), fs::file_time_type::clock::now());

  // The second run: POL1 is 2 now, the journal makes it convert.
  memvar::releaseAll();
  ASSERT_TRUE(memvar::restore("polli", false));
  ASSERT_EQ(memvar::numberOr("POL1", 0), 2);
  memvar::setPublic("NPOLLIT", *memvar::find("POL1"));
  screens.clear();
  konwmaz2lat();
  EXPECT_EQ(shown(kIncompleteMessage), 0);
  EXPECT_FALSE(Journal::exists());
  EXPECT_EQ(memvar::numberOr("NPOLLIT", 0), 2);  // the run's selector again

  auto differences = compareTrees(reference, dir);
  EXPECT_TRUE(differences.empty()) << lines(differences);

  // A third run has nothing to do and touches nothing.
  auto before = readTree(dir);
  konwmaz2lat();
  EXPECT_EQ(readTree(dir), before);
}

// A run that converts what an earlier one left, ended after "polli.mem" was
// saved and before its journal went: the next run checks what that run
// converted. A table of it put back from the copy made before the
// conversion is refused, naming it, with nothing changed; the firm the
// payroll program wrote after the first run is let through, and the run
// finishes the job.
TEST_F(FailureTest, ARunEndedBeforeItsJournalWentIsCheckedAsFarAsItConverted) {
  reference = dir + "_ref";
  fs::remove_all(reference);
  fs::create_directory(reference);
  sample::makeOffice(reference, options);
  ASSERT_EQ(runDriverInChild(reference), 0);
  const std::string table = platform::fs::resolve("dorv2\\baza.dbf");
  const std::string unconverted = test_support::fileBytes(table);

  hold("dorv2\\baza");
  keys->pushKeys("Right Enter");
  konwmaz2lat();
  held.reset();
  ASSERT_EQ(shown(kIncompleteMessage), 1);
  fs::last_write_time(platform::fs::resolve("dorv1\\baza.dbf"), fs::file_time_type::clock::now());
  // The second run converts the second firm and ends before its journal goes.
  ASSERT_EQ(runDriverInChild(dir, Point::PolliSaved, 1), kCrashed);
  ASSERT_TRUE(Journal::exists());
  ASSERT_NE(test_support::fileBytes(table), unconverted);

  auto rerun = [&] {
    memvar::releaseAll();
    EXPECT_TRUE(memvar::restore("polli", false));
    memvar::setPublic("NPOLLIT", *memvar::find("POL1"));
    std::optional<platform::Failure> refused;
    auto previous = platform::setFailureHandler([&](const platform::Failure& f, platform::FailureOptions) -> platform::FailureAnswer {
      refused = f;
      throw platform::FailureError(f);
    });
    try {
      konwmaz2lat();
    } catch (const platform::FailureError&) {
    }
    platform::setFailureHandler(previous);
    table::closeAll();
    return refused;
  };
  // The converted table set aside (its file kept as it is), the old one put
  // back in its place.
  fs::rename(table, dir + "/converted.dbf");
  std::ofstream(table, std::ios::binary) << unconverted;
  const auto before = readTree(dir);
  const std::optional<platform::Failure> refused = rerun();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind, platform::FailureKind::Mismatch);
  EXPECT_EQ(refused->file, table);
  EXPECT_EQ(readTree(dir), before);

  fs::rename(dir + "/converted.dbf", table);
  EXPECT_FALSE(rerun()) << refused->what;
  EXPECT_FALSE(Journal::exists());
  auto differences = compareTrees(reference, dir);
  EXPECT_TRUE(differences.empty()) << lines(differences);
}

// "polli.mem" that cannot be written (the operator gives its save up): the
// journal stays, so that the next run, finding POL1 = 1 still, converts
// nothing a second time.
TEST_F(FailureTest, AnUnwrittenPolliKeepsTheJournal) {
  fs::remove("polli.mem");
  fs::create_directory("polli.mem");  // neither read nor written over
  auto previousHandler = platform::setFailureHandler(
      [](const platform::Failure&, platform::FailureOptions) { return platform::FailureAnswer::Default; });
  konwmaz2lat();
  platform::setFailureHandler(previousHandler);
  EXPECT_TRUE(Journal::exists());
  EXPECT_EQ(shown(kIncompleteMessage), 1);

  fs::remove("polli.mem");
  setPol(1);
  ASSERT_TRUE(memvar::save("polli", "pol???"));
  konwmaz2lat();
  EXPECT_FALSE(Journal::exists());
  auto problems = sample::expectConverted(dir, plan);
  EXPECT_TRUE(problems.empty()) << sample::describe(problems);
  memvar::releaseAll();
  ASSERT_TRUE(memvar::restore("polli", false));
  EXPECT_EQ(memvar::numberOr("POL1", 0), 2);
}

TEST_F(FailureTest, NoFirmListGivesTheInstallationMessage) {
  fs::remove("bazza.dbf");
  ConversionRun run;
  konwzaklady(run);
  EXPECT_EQ(shown(kInstallationMessage), 1);
  auto firms = expectStage([](const sample::TablePlan& t) { return t.firm != 0; }, sample::Stage::Source);
  EXPECT_TRUE(firms.empty()) << sample::describe(firms);
  EXPECT_FALSE(table::areaUsed(8));
}

TEST_F(FailureTest, AFirmListHeldAndExitConvertsNoFirm) {
  hold("bazza");
  keys->pushKeys("Right Enter");
  ConversionRun run;
  konwzaklady(run);
  held.reset();
  EXPECT_EQ(shown("Brak dost"), 1);
  EXPECT_EQ(shown(kInstallationMessage), 0);
  auto firms = expectStage([](const sample::TablePlan& t) { return t.firm != 0; }, sample::Stage::Source);
  EXPECT_TRUE(firms.empty()) << sample::describe(firms);
}

TEST_F(FailureTest, CodePage852RecordedAndNoJournalMeansNothingIsDone) {
  for (int pol : {2, 3}) {
    memvar::setPublic("POL1", memvar::Value::integer(pol));
    memvar::setPublic("POL2", memvar::Value::integer(pol));
    memvar::save("polli", "pol???");
    auto before = readTree(dir);
    konwmaz2lat();
    EXPECT_EQ(readTree(dir), before) << pol;
    EXPECT_TRUE(screens.empty());
  }
}

// The firms in ascending firm number whatever their record order, which the
// journal shows (kept by ending the run before it is removed).
TEST_F(FailureTest, FirmsAreConvertedInFirmNumberOrder) {
  ASSERT_EQ(runDriverInChild(dir, Point::PolliSaved, 1), kCrashed);
  std::ifstream in{std::string(kJournalFile)};
  std::vector<int> firms;
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find(" D dorv");
    if (at == std::string::npos) continue;
    int firm = std::stoi(line.substr(at + 7));
    if (firms.empty() || firms.back() != firm) firms.push_back(firm);
  }
  EXPECT_EQ(firms, (std::vector<int>{1, 2, 3}));
  std::vector<int> recordOrder;
  for (const sample::TablePlan& t : plan.tables)
    if (t.content == sample::Content::FirmList) recordOrder = t.firmNumbers;
  EXPECT_NE(recordOrder, (std::vector<int>{1, 2, 3, 4}));
}

// Runs the conversion answering Default wherever it is offered (Quit
// elsewhere ends the test); returns the failures reported.
std::vector<platform::Failure> convertAnsweringDefault() {
  std::vector<platform::Failure> reported;
  auto previous = platform::setFailureHandler([&](const platform::Failure& f, platform::FailureOptions o) {
    reported.push_back(f);
    if (!o.byDefault) throw platform::FailureError(f);
    return platform::FailureAnswer::Default;
  });
  konwmaz2lat();
  platform::setFailureHandler(previous);
  return reported;
}

// A spare folder that cannot be removed (it holds something that is not a
// spare) is reported naming it at the end of the run; Default leaves it
// there and the conversion finishes.
TEST_F(FailureTest, ASpareFolderThatCannotBeRemovedIsReportedAndLeft) {
  fs::create_directories("konwersja.tmp/inne");
  const std::vector<platform::Failure> reported = convertAnsweringDefault();

  ASSERT_EQ(reported.size(), 1u);
  for (const platform::Failure& f : reported) EXPECT_NE(f.file.find("konwersja.tmp"), std::string::npos) << f.file;
  EXPECT_TRUE(fs::is_directory("konwersja.tmp/inne"));
  EXPECT_FALSE(Journal::exists());
  auto problems = sample::expectConverted(dir, plan);
  EXPECT_TRUE(problems.empty()) << sample::describe(problems);
}

// A symbolic link named like the spare folder is never followed: the files
// of the directory it leads to stay, the conversion goes on without spares
// and finishes, and the link is reported at the end instead of removed.
TEST_F(FailureTest, ALinkNamedLikeTheSpareFolderLeadsNowhere) {
  fs::create_directory("cudze");
  std::ofstream("cudze/wazne.txt") << "nie do usuni\u0119cia";
  fs::create_directory_symlink("cudze", "konwersja.tmp");
  const std::vector<platform::Failure> reported = convertAnsweringDefault();

  EXPECT_TRUE(fs::exists("cudze/wazne.txt"));
  EXPECT_TRUE(fs::is_symlink("konwersja.tmp"));
  ASSERT_FALSE(reported.empty());
  for (const platform::Failure& f : reported) EXPECT_NE(f.file.find("konwersja.tmp"), std::string::npos) << f.file;
  EXPECT_FALSE(Journal::exists());
  auto problems = sample::expectConverted(dir, plan);
  EXPECT_TRUE(problems.empty()) << sample::describe(problems);
}

}  // namespace
}  // namespace convert::testing

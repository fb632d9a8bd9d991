/*
 * Tests the index catalogue and indeks, ind1 and ind, which pack each catalogued table and rebuild
 * its NTX index files. makeTable builds a table for a catalogue step with fields taken from its
 * key texts (fieldsFor) and three records, the second of them deleted. The fixture makes the firm
 * directory "dorv12", a headless console and the "dorv12\\" prefix in layout().katbaz, and it
 * records the help topic at every key wait. makeOffice lays out the office and firm tables and,
 * for each month in the month list, the chosen monthly families. expectRebuilt and expectUntouched
 * tell a processed table from an unprocessed one by record count and index files. The tests cover
 * the catalogue counts, catalogue and month order, stops on missing tables with -1, the question
 * asked by ind, file ownership, and which work areas are left open.
 */
#include "maintenance/indeks.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/console/clock.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/failure/failure.h"
#include "platform/fs/path.h"
#include "platform/memvar/store.h"
#include "platform/table/dbf.h"
#include "platform/table/key_expr.h"
#include "platform/table/ntx.h"
#include "platform/table/ntx_check.h"
#include "platform/table/settings.h"
#include "platform/table/workarea.h"
#include "screen/kolory.h"
#include "screen/layout.h"
#include "screen/window.h"
#include "tests/support/file_owners.h"
#include "tests/support/headless_test.h"
#include "tests/support/scratch_dir.h"
#include "text/teksty.h"
#include "text/tekstyp.h"
#include "text/key_functions.h"
#include "text/textcode.h"
#include "text/tilde.h"
#include "tools/sample/structure.h"

namespace maintenance {
namespace {

namespace stdfs = std::filesystem;
namespace console = platform::console;
namespace table = platform::table;
using table::Field;
using table::OpenMode;
using table::Table;

// Bare field names of the key texts that hold numbers; every other bare
// name holds a text.
const std::set<std::string> kBareNumbers = {"nr",       "wskaznik", "stacja",    "idzdarz", "idrodzum",
                                            "idumowy",  "idprac",   "idsysprac", "osoba",   "numer"};

// A table with every field that its key texts name, typed by their use.
std::vector<Field> fieldsFor(const CatalogueStep& s) {
  // Fields are kept once per upper-cased name. The type is the key's own type if it has one, else
  // 'N' for a name in kBareNumbers, else 'C'. Lengths: 6 for numbers, 8 for dates, 4 for "miesiac"
  // and "rok", 20 for other texts.
  std::vector<Field> fields;
  auto add = [&](const std::string& name, char type, uint16_t length) {
    for (const Field& f : fields)
      if (f.name == name) return;
    fields.push_back(Field{name, type, length, 0});
  };
  for (const IndexFile& x : s.indexes)
    for (const sample::KeyUse& use : sample::keyFields(x.key)) {
      std::string name = use.name;
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      char type = use.type ? use.type : kBareNumbers.count(use.name) ? 'N' : 'C';
      uint16_t length = type == 'N' ? 6 : type == 'D' ? 8 : use.name == "miesiac" || use.name == "rok" ? 4 : 20;
      add(name, type, length);
    }
  // The help table needs a text field, although no key text names it.
  if (s.table == "help") add("TRESC", 'C', 60);
  return fields;
}

// Three records, the second of them deleted; `months` replaces the month
// codes of the month list.
void makeTable(const std::string& name, const CatalogueStep& s, const std::vector<std::string>& months = {}) {
  // Record i gets numbers 4 - i (3, 2, 1), dates 2007-01-(4 - i), and texts "Nazwa i" or "070i"
  // for MIESIAC. Because the values fall, the key order is the reverse of record order.
  Table::create(name, fieldsFor(s));
  std::unique_ptr<Table> t = Table::open(name, OpenMode::Exclusive);
  // Given months, there is one record per month and none is deleted, so the month list keeps every
  // month.
  const int records = months.empty() ? 3 : static_cast<int>(months.size());
  for (int i = 1; i <= records; ++i) {
    t->appendBlank();
    for (int f = 0; f < t->fieldCount(); ++f) {
      const Field& field = t->field(f);
      if (field.type == 'N') t->setNumber(f, 4 - i);
      if (field.type == 'D') t->setDate(f, table::Date{2007, 1, 4 - i});
      if (field.type == 'C') t->setText(f, field.name == "MIESIAC" ? "070" + std::to_string(i) : "Nazwa " + std::to_string(i));
    }
    if (!months.empty()) t->setText("MIESIAC", months[i - 1]);
    else if (i == 2) t->markDeleted();
  }
  t->close();
}

// Steps are numbered from 1.
const CatalogueStep& step(int n) { return indexCatalogue()[n - 1]; }

class IndeksTest : public test_support::HeadlessTest {
 protected:
  void SetUp() override {
    stdfs::create_directory("dorv12");

    openConsole(Keep::Bytes, 1000);
    onWait = [this] { topics.push_back(screen::layout().nrHelpu); };
    screen::oknaIni();
    screen::KOLORY() = screen::Kolory{};
    text::registerKeyFunctions();
    table::settings() = table::Settings{};
    platform::memvar::setPublic("NPOLLIT", platform::memvar::Value::integer(2));
    platform::memvar::setPublic("POL1", platform::memvar::Value::integer(2));
    // The prefix ends in a backslash; the tests remove "dorv12/..." files and expect messages
    // naming "dorv12\\...".
    screen::layout().katbaz = "dorv12\\";
  }
  void TearDown() override {
    table::closeAll();
    platform::memvar::releaseAll();
    screen::layout().katbaz.clear();
    console::close();
  }

  static std::string nameOf(const CatalogueStep& s, const std::string& month = "") {
    // Office tables live in the working directory and the others under the prefix; a month suffix
    // gives names such as "dorv12\\stru0701".
    return (s.where == Where::Office ? "" : "dorv12\\") + std::string(s.table) + month;
  }
  static std::string indexName(const CatalogueStep& s, const IndexFile& x, const std::string& month = "") {
    return (s.where == Where::Office ? "" : "dorv12\\") + std::string(x.name) + month;
  }

  // The office and the firm, with `months` in the month list in this
  // record order, and in each month the families `families` (by step).
  void makeOffice(const std::vector<std::string>& months, const std::set<int>& families) {
    for (const CatalogueStep& s : indexCatalogue()) {
      if (s.where == Where::Monthly) continue;
      // Step 69 is the month list, so it gets the months in the record order given.
      makeTable(nameOf(s), s, s.step == 69 ? months : std::vector<std::string>{});
    }
    for (const std::string& m : months)
      for (int f : families) makeTable(nameOf(step(f), m), step(f));
  }

  // The table was packed and every index file written with its key text.
  static void expectRebuilt(const CatalogueStep& s, const std::string& month = "") {
    std::unique_ptr<Table> t = Table::open(nameOf(s, month), OpenMode::ReadOnly);
    // 2 records: the deleted one has been packed away.
    EXPECT_EQ(t->recordCount(), 2u) << nameOf(s, month);
    for (const IndexFile& x : s.indexes) {
      std::string name = indexName(s, x, month);
      ASSERT_TRUE(platform::fs::isFile(name + ".ntx")) << name;
      EXPECT_EQ(table::NtxIndex::open(name + ".ntx", table::NtxAccess::ReadOnly)->keyText(), x.key) << name;
      table::NtxCheck check = table::checkNtx(name + ".ntx");
      EXPECT_EQ(check.problem, "") << name;
      // checkNtx must find the file sound, with one key per remaining record.
      EXPECT_EQ(check.keys, 2u) << name;
    }
  }
  static void expectUntouched(const CatalogueStep& s, const std::string& month = "") {
    std::unique_ptr<Table> t = Table::open(nameOf(s, month), OpenMode::ReadOnly);
    // 3 records and no index files: the table was never reached.
    EXPECT_EQ(t->recordCount(), 3u) << nameOf(s, month);
    for (const IndexFile& x : s.indexes)
      EXPECT_FALSE(platform::fs::isFile(indexName(s, x, month) + ".ntx")) << indexName(s, x, month);
  }
  static void expectAreasEmpty(std::initializer_list<int> except = {}) {
    for (int a = 1; a <= table::kAreaCount; ++a)
      if (std::find(except.begin(), except.end(), a) == except.end()) {
        ASSERT_FALSE(table::areaUsed(a)) << a;
      }
  }

  test_support::ScratchDir dir_{"indeks_test"};  // the working directory
  std::vector<int> topics;  // the help topic at every wait
};

TEST(CatalogueTest, HoldsEveryTableAndIndexFileOnce) {
  std::span<const CatalogueStep> c = indexCatalogue();
  ASSERT_EQ(c.size(), 83u);
  int office = 0, firm = 0, monthly = 0, fixedIndexes = 0, monthlyIndexes = 0;
  std::set<std::string> names;
  for (size_t i = 0; i < c.size(); ++i) {
    EXPECT_EQ(c[i].step, static_cast<int>(i) + 1);
    if (c[i].where == Where::Office) ++office;
    if (c[i].where == Where::Firm) ++firm;
    if (c[i].where == Where::Monthly) ++monthly;
    (c[i].where == Where::Monthly ? monthlyIndexes : fixedIndexes) += static_cast<int>(c[i].indexes.size());
    for (const IndexFile& x : c[i].indexes) {
      std::string lower(x.name);
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_TRUE(names.insert(lower).second) << x.name;
    }
  }
  EXPECT_EQ(office, 25);
  EXPECT_EQ(firm, 44);
  EXPECT_EQ(monthly, 14);
  EXPECT_EQ(fixedIndexes, 122);
  EXPECT_EQ(monthlyIndexes, 43);
  // The spellings that differ from their neighbours' are kept as they are.
  EXPECT_EQ(step(45).indexes.begin()->key, "Miesiac + str(osoba,6)");
  EXPECT_EQ((step(73).indexes.begin() + 1)->key, "left(str(nrdorv,3),1) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)");
  EXPECT_EQ((step(72).indexes.begin() + 1)->key, "left(str(nrdorv,3),1)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)");
  EXPECT_EQ((step(31).indexes.begin() + 1)->key, "duzep(nazwa)");
  EXPECT_EQ(step(2).indexes.begin()->name, "PZdID");
  int noTest = 0;
  for (const CatalogueStep& s : c) noTest += s.ifMissing == IfMissing::NoTest;
  EXPECT_EQ(noTest, 6);
}

TEST_F(IndeksTest, PacksEveryTableAndRebuildsEveryIndexWithItsKeyText) {
  std::set<int> all;
  // Steps 70 to 83 are the monthly families.
  for (int f = 70; f <= 83; ++f) all.insert(f);
  makeOffice({"0702", "0701"}, all);
  // A table the caller had open is closed, and its area is current again.
  table::selectArea(3);
  table::useArea("bazza", "", OpenMode::Shared);
  table::selectArea(5);

  EXPECT_EQ(indeks(), 1);
  EXPECT_EQ(table::currentArea(), 5);
  expectAreasEmpty();
  for (const CatalogueStep& s : indexCatalogue()) {
    if (s.where != Where::Monthly) {
      expectRebuilt(s);
      continue;
    }
    expectRebuilt(s, "0701");
    expectRebuilt(s, "0702");
  }
  EXPECT_FALSE(shown("Brak zbioru"));
}

// The packed tables and the rebuilt index files keep the owners, groups
// and modes of the files they replace (mixed, as root; the modes and
// groups otherwise).
TEST_F(IndeksTest, PackedTablesAndRebuiltIndexFilesKeepTheirOwnersAndModes) {
  makeOffice({"0701"}, {70, 71});
  ASSERT_EQ(indeks(), 1);                 // every index file there
  makeOffice({"0701"}, {70, 71});         // and a deleted record in every table again
  const test_support::Ownerships given = test_support::giveOwnersAndModes(".");
  // With umask 022, others keep read permission on new files; the tables' 0640 therefore has to
  // come from the replaced files.
  const mode_t umask = ::umask(022);
  EXPECT_EQ(indeks(), 1);
  ::umask(umask);
  expectRebuilt(step(70), "0701");
  EXPECT_EQ(test_support::ownershipChanges(".", given), "");

  // Index files made where there were none belong to their table's owner,
  // group and mode: every table of a firm given the same, every index file
  // of the firm removed.
  const uid_t owner = test_support::testOwners().front();
  const std::vector<gid_t> groups = test_support::testGroups();
  const gid_t group = groups.empty() ? ::getegid() : groups.front();
  for (const auto& e : stdfs::directory_iterator("dorv12")) {
    if (e.path().extension() == ".ntx") stdfs::remove(e.path());
    if (e.path().extension() != ".dbf") continue;
    // Each table is given one owner and group and mode 0640, and its index files are removed, so
    // new index files have to take these over.
    ASSERT_EQ(::chown(e.path().c_str(), owner, group), 0) << e.path();
    ASSERT_EQ(::chmod(e.path().c_str(), 0640), 0) << e.path();
  }
  ::umask(022);
  EXPECT_EQ(indeks(), 1);
  ::umask(umask);
  const test_support::Ownership expected{owner, group, 0640};
  int made = 0;
  for (const auto& e : stdfs::directory_iterator("dorv12")) {
    if (e.path().extension() != ".ntx") continue;
    ++made;
    EXPECT_EQ(test_support::describe(test_support::ownershipOf(e.path())), test_support::describe(expected))
        << e.path();
  }
  EXPECT_GT(made, 0);
}

TEST_F(IndeksTest, OptionalFamiliesArePassedOverAndAnEmptyMonthListEndsAtOnce) {
  makeOffice({"0701"}, {70, 71});
  EXPECT_EQ(indeks(), 1);
  expectRebuilt(step(70), "0701");
  expectRebuilt(step(71), "0701");
  // lum0701 was never made, and its absence neither stops the run nor shows a message.
  EXPECT_FALSE(platform::fs::isFile("dorv12\\lum0701.dbf"));
  EXPECT_FALSE(shown("Brak zbioru"));

  makeTable("dorv12\\miesiace", step(69), {});
  std::unique_ptr<Table> t = Table::open("dorv12\\miesiace", OpenMode::Exclusive);
  // An empty month list leaves no month to process, and the run still returns 1.
  t->zap();
  t->close();
  EXPECT_EQ(indeks(), 1);
  expectAreasEmpty();
}

TEST_F(IndeksTest, MissingRequiredTableStopsWithItsNameAndMinusOne) {
  makeOffice({"0701"}, {70, 71});
  stdfs::remove("dorv12/baza.dbf");
  EXPECT_EQ(indeks(), -1);
  EXPECT_TRUE(shown("Brak zbioru: dorv12\\baza.dbf"));
  // Steps run in catalogue order and stop at the first missing required table: steps 1 to 8 before
  // it are rebuilt, and step 10 after it is untouched.
  for (int n = 1; n <= 8; ++n) expectRebuilt(step(n));
  expectUntouched(step(10));
  expectAreasEmpty();
}

TEST_F(IndeksTest, MonthsGoInAscendingOrderAndAMissingMonthlyTableKeepsTheMonthList) {
  // The records say 0702 first, but 0701 comes first, and its "stru" is missing.
  makeOffice({"0702", "0701", "0703"}, {70, 71});
  stdfs::remove("dorv12/stru0701.dbf");
  table::selectArea(7);
  // Months run in ascending order, not record order, so 0701 fails before 0702 is touched.
  EXPECT_EQ(indeks(), -1);
  EXPECT_TRUE(shown("Brak zbioru: dorv12\\stru0701.dbf"));
  expectUntouched(step(70), "0702");
  expectUntouched(step(71), "0702");
  EXPECT_EQ(table::currentArea(), 7);
  // On this stop the month list stays open in area 9, and the caller's area 7 is current again.
  expectAreasEmpty({9});
  ASSERT_TRUE(table::areaUsed(9));
  EXPECT_EQ(table::areaAlias(9), "MIESIACE");
}

TEST_F(IndeksTest, ThirdMonthMissingAfterTwoDone) {
  makeOffice({"0701", "0702", "0703"}, {70, 71});
  stdfs::remove("dorv12/stru0703.dbf");
  EXPECT_EQ(indeks(), -1);
  EXPECT_TRUE(shown("Brak zbioru: dorv12\\stru0703.dbf"));
  expectRebuilt(step(71), "0701");
  expectRebuilt(step(71), "0702");
  // In month 0703 the missing stru table stops the run before family 71, while the two earlier
  // months are complete.
  expectUntouched(step(71), "0703");
}

TEST_F(IndeksTest, EmptyPrefixMeansTheWorkingDirectory) {
  screen::layout().katbaz.clear();
  for (const CatalogueStep& s : indexCatalogue())
    if (s.where != Where::Monthly)
      makeTable(std::string(s.table), s, s.step == 69 ? std::vector<std::string>{"0701"} : std::vector<std::string>{});
  makeTable("stru0701", step(70));
  makeTable("skpl0701", step(71));
  EXPECT_EQ(indeks(), 1);
  // With an empty prefix the firm and monthly index files are written in the working directory
  // too.
  EXPECT_EQ(table::NtxIndex::open("GodzPrOk.ntx", table::NtxAccess::ReadOnly)->keyText(), "Okres+Str(Osoba,6)");
  EXPECT_EQ(table::NtxIndex::open("stru0701.ntx", table::NtxAccess::ReadOnly)->keyText(), "nr");
  EXPECT_FALSE(platform::fs::isFile("dorv12\\stru0701.ntx"));
}

TEST_F(IndeksTest, ATableWithoutPresenceTestIsAnUnhandledFailure) {
  makeOffice({"0701"}, {70, 71});
  stdfs::remove("kasych.dbf");
  try {
    indeks();
    FAIL() << "no failure";
  } catch (const platform::FailureError& e) {
    // For a step without a presence test, the missing table surfaces as a FailureError of kind
    // Missing instead of a message.
    EXPECT_EQ(e.failure().kind, platform::FailureKind::Missing);
  }
  expectRebuilt(step(21));
  expectUntouched(step(23));
}

TEST_F(IndeksTest, ExitInTheOpenQuestionGivesZeroAndInd1ReportsDamagedFiles) {
  makeOffice({"0701"}, {70, 71});
  console::ManualClock clock(100);
  // Holding Kontrole exclusively makes ind1's open fail and raise the Retry/Exit question.
  std::unique_ptr<Table> holder = Table::open("dorv12\\Kontrole", OpenMode::Exclusive);
  keys->pushKeys("W");  // "Wyjście" in the Retry/Exit question
  const int windows = screen::O_LICZ();
  // Exit gives 0, leaves no window behind, and stops with step 3 done and step 4 untouched.
  EXPECT_EQ(ind1(), 0);
  EXPECT_TRUE(shown(text::polek("Brak dost~epu do zbioru")));
  EXPECT_TRUE(shown(text::polek("Wykonaj Porz~adki")));
  EXPECT_EQ(screen::O_LICZ(), windows);
  expectRebuilt(step(3));
  holder->close();
  expectUntouched(step(4));
  expectAreasEmpty();
}

TEST_F(IndeksTest, Ind1ReportsAMissingTableWithTheBackupMessage) {
  makeOffice({"0701"}, {71});
  EXPECT_EQ(ind1(), -1);
  EXPECT_TRUE(shown("Brak zbioru: dorv12\\stru0701.dbf"));
  // ind1 adds the damaged-files message to the missing-table message and returns -1.
  EXPECT_TRUE(shown(text::polek("Zbiory zosta~ly uszkodzone")));
}

TEST_F(IndeksTest, IndAsksFirstAndLeavesEverythingAloneOnExit) {
  makeOffice({"0701"}, {70, 71});
  table::selectArea(3);
  table::useArea("bazza", "", OpenMode::Shared);
  screen::layout().nrHelpu = 4;
  keys->pushKeys("Esc");
  ind();
  EXPECT_TRUE(shown(text::polek("Funkcja wymaga wy~l~acznego dost~epu do zbioru")));
  // While ind asks its question the help topic is 12; afterwards the caller's topic 4 is back and
  // nothing has been closed or processed.
  EXPECT_EQ(topics.front(), 12);
  EXPECT_EQ(screen::layout().nrHelpu, 4);
  EXPECT_TRUE(table::areaUsed(3));
  expectUntouched(step(1));
  table::closeAll();

  // Right moves to the exit choice, which leaves the tables alone.
  keys->pushKeys("Right Enter");  // "Wyjście"
  ind();
  expectUntouched(step(1));
}

TEST_F(IndeksTest, IndWithHelpShowsTopicTwelveThenAsksAgainAndRebuilds) {
  makeOffice({"0701"}, {70, 71});
  {
    // The catalogue's help table already has three records; topic 12 is added and the index
    // rebuilt so help can find it.
    std::unique_ptr<Table> help = Table::open("help", OpenMode::Exclusive);
    help->appendBlank();
    help->setNumber("NR", 12);
    help->setText("TRESC", "Porzadkowanie zbiorow");
    help->buildIndex("help", "nr");
    help->close();
  }
  keys->pushKeys("P Esc Enter");  // "Pomoc", leave the help, then "O.k."
  ind();
  EXPECT_TRUE(shown("Porzadkowanie zbiorow"));
  // Every wait, including those inside the help window, saw topic 12.
  EXPECT_EQ(std::count(topics.begin(), topics.end(), 12), static_cast<long>(topics.size()));
  expectRebuilt(step(1));
  expectRebuilt(step(70), "0701");
  EXPECT_FALSE(shown(text::polek("Porz~adki przerwane")));
}

}  // namespace
}  // namespace maintenance

#include "transfer/office_transfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

#include "screen/failure_codes.h"
#include "tests/support/tree_compare.h"
#include "tests/transfer/office_fixture.h"
#include "tests/transfer/working_dir_spellings.h"
#include "text/tilde.h"

namespace transfer {
namespace {

using namespace office_testing;

// The office-wide tables of the list after the firm list and the banks.
const char* const kListTables[] = {"konf",     "port",     "ster_dru", "wskaz0",   "w_druk", "bazskarb",
                                   "BazWojew", "BazGmin",  "Prawa",    "PZdarzen", "RodzUmow", "bazzus",
                                   "zestaw",   "warz",     "polaz",    "warunki",  "pola",   "dokum",
                                   "kasych",   "zawody",   "praszcze", "tytub",    "niezdol", "p_liczby"};

// The tables whose old copy must exist (the firm list's is tested: code -3).
const char* const kUntested[] = {"banki", "konf", "port", "ster_dru", "wskaz0", "w_druk",
                                 "bazskarb", "bazzus", "zestaw", "warz", "polaz"};

// The failure messages as shown in the code page in force.
std::string previousMessage() { return text::polek("B~l~ad w poprzedniej wersji programu."); }
std::string installMessage() { return text::polek("B~l~ad w instalacji programu."); }

class OfficeTransferTest : public OfficeTest {
 protected:
  void SetUp() override {
    OfficeTest::SetUp();
    // The new installation: every table with one record of its own.
    makeTable("bazza", officeFields(), {{{"NR", num(99)}, {"NAZWA", txt("nowa")}}});
    makeTable("banki", officeFields(), {{{"NAZWA", txt("nowy bank")}}});
    for (const char* t : kListTables)
      makeTable(t, officeFields(t), {{{"NAZWA", txt(std::string("nowy ") + t)}, {"WSKAZNIK", num(1)}}});
    makeTable("warunki", officeFields(), {{{"WSKAZNIK", num(1)}, {"NAZWA", txt("b")}},
                                          {{"WSKAZNIK", num(2)}, {"NAZWA", txt("skasowany")}},
                                          {{"WSKAZNIK", num(3)}, {"NAZWA", txt("a")}}}, {2});
    makeTable("p_liczby", officeFields(), {{{"NR", num(36)}}, {{"NR", num(34)}}});
    makeTable("BazGmin", officeFields(), {{{"KOD", txt("1431108")}, {"GMINA", txt("nowa gmina")}}});
    writeFile("polli.mem", "new settings");
    for (auto [t, key] : {std::pair{"konf", "wskaznik"}, {"port", "stacja"}}) {
      auto table = table::Table::open(t, table::OpenMode::Exclusive);
      table->buildIndex(t, key);
      table->close();
    }

    // The previous installation: its own records, and a structure that
    // differs (a field of its own, none of the firm list's new fields).
    std::vector<Field> old = officeFields();
    old.resize(15);  // up to WNRDOW: no ULGAPOD, PITBRUTTO, WTYPDOKTOZ
    old.push_back({"STARE", 'C', 5, 0});
    makeTable("prev\\bazza", old,
              {{{"NR", num(12)}, {"NAZWA", txt("Beta")}, {"WNRDOW", txt("  x")}, {"STARE", txt("s")}},
               {{"NR", num(3)}, {"NAZWA", txt("Alfa")}},
               {{"NR", num(7)}, {"NAZWA", txt("Skasowana")}}},
              {3});
    makeTable("prev\\banki", old, {{{"NAZWA", txt("stary bank")}, {"KONTO", txt("2")}}});
    for (const char* t : kListTables)
      makeTable(std::string("prev\\") + t, officeFields(t), {{{"NAZWA", txt(std::string("stary ") + t)}, {"WSKAZNIK", num(5)}}});
    makeTable("prev\\wskaz0", officeFields(), {{{"TYTUB", num(40)}}});
    for (const char* t : {"BazWojew", "Prawa", "dokum"}) fs::remove(std::string("prev/") + t + ".dbf");
    makeTable("prev\\BazGmin", officeFields(), {{{"KOD", txt("1431058")}, {"GMINA", txt("warszawa-Mokotow")}}});
    makeTable("prev\\tytub", officeFields("tytub"), {{{"KOD", txt(text::inkodp("0125"))}, {"WSKAZNIK", num(40)}}});
    writeFile("prev/sulmo.exe", "utility");

    // The previous installation's code pages: Mazovia.
    layout_testing::setPol(1);
    memvar::save("prev\\polli", "POL?");
    layout_testing::setPol(2);
  }

  // Every table of the list still holds only the new installation's record.
  static void expectUntouched(std::initializer_list<const char*> tables) {
    for (const char* t : tables) EXPECT_EQ(column(t, "NAZWA"), strings({("nowy " + std::string(t)).c_str()})) << t;
  }
};

TEST_F(OfficeTransferTest, CarriesEveryTableOver) {
  EXPECT_TRUE(instwsp());
  EXPECT_EQ(keys->waits(), 0);  // no message

  // Settings: the files, and the previous installation's code pages in force.
  EXPECT_EQ(fileBytes("sulmo.exe"), "utility");
  EXPECT_EQ(fileBytes("polli.mem"), fileBytes("prev/polli.mem"));
  EXPECT_EQ(memvar::get("POL1").number(), 1);
  EXPECT_EQ(memvar::get("NPOLLIT").number(), 1);

  // Work areas: only the banks stay open.
  for (int area : {2, 3, 4, 8, 15}) EXPECT_FALSE(table::areaUsed(area)) << area;
  ASSERT_TRUE(table::areaUsed(61));
  EXPECT_EQ(table::areaTable(61)->indexCount(), 2);
  EXPECT_EQ(table::areaTable(61)->indexKeyText(1), "duzep(konto)");
  table::closeAll();

  // The firm list: old records (the deleted one left behind), by field name.
  EXPECT_EQ(column("bazza", "NR"), strings({"12", "3"}));
  EXPECT_EQ(column("bazza", "ULGAPOD"), strings({"2", "2"}));
  EXPECT_EQ(column("bazza", "PITBRUTTO"), strings({"N", "N"}));
  EXPECT_EQ(column("bazza", "WTYPDOKTOZ"), strings({"1", "0"}));
  EXPECT_EQ(keyTextOf("bazza", "bazza"), "nr");
  EXPECT_EQ(keyTextOf("bazza", "nazzak"), "upper(nazwa)");
  EXPECT_EQ(column("banki", "NAZWA"), strings({"stary bank"}));

  // The index files kept open through the refill list the new records.
  for (auto [t, key] : {std::pair{"konf", 5.0}, {"port", 0.0}}) {
    auto table = table::Table::open(t, table::OpenMode::ReadOnly);
    table->attachIndex(t);
    EXPECT_TRUE(table->seek(key)) << t;
    EXPECT_EQ(table->text("NAZWA"), std::string("stary ") + t + std::string(30 - 6 - std::strlen(t), ' ')) << t;
  }

  // Refilled tables, with and without an old copy.
  for (const char* t : {"konf", "port", "ster_dru", "bazskarb", "zestaw", "kasych", "niezdol"})
    EXPECT_EQ(column(t, "NAZWA"), strings({(std::string("stary ") + t).c_str()})) << t;
  for (const char* t : {"BazWojew", "Prawa", "dokum"}) EXPECT_TRUE(column(t, "NAZWA").empty()) << t;
  EXPECT_EQ(keyTextOf("BazWojew", "BazWojew"), "Upper(Wojew)");
  EXPECT_EQ(keyTextOf("Prawa", "Prawa"), "DuzeP(Nazwisko)+DuzeP(Imie)");
  EXPECT_EQ(keyTextOf("warz", "warz"), "str(zestaw,4) + str(wskaznik,4)");
  EXPECT_EQ(keyTextOf("kasych", "wkasych"), "wskaznik");
  EXPECT_EQ(keyTextOf("kasych", "kasych"), "duzep(nazwa)");

  // Packed tables keep the new installation's records.
  EXPECT_EQ(column("warunki", "NAZWA"), strings({"b", "a"}));
  EXPECT_EQ(keyTextOf("warunki", "warunkin"), "upper(nazwa)");
  EXPECT_EQ(column("pola", "NAZWA"), strings({"nowy pola"}));

  // Additions: basic parameters, fixed events, titles, communes.
  EXPECT_EQ(column("p_liczby", "NR"), strings({"36", "34", "33", "35"}));
  EXPECT_EQ(column("PZdarzen", "IDZDARZ"), strings({"0", "-1", "-2", "-3"}));
  EXPECT_EQ(column("tytub", "WSKAZNIK").size(), 16u);
  EXPECT_EQ(column("tytub", "WSKAZNIK")[1], "41");  // ids go on from the old counter
  EXPECT_EQ(column("wskaz0", "TYTUB"), strings({"55"}));
  EXPECT_EQ(column("BazGmin", "GMINA")[0], "Warszawa-Mokotow");
  EXPECT_EQ(column("BazGmin", "KOD").size(), 7u);
}

TEST_F(OfficeTransferTest, WaitBoxesFollowTheGroups) {
  // A table held by another user stops the transfer at a question, with the
  // group's wait box on the screen; Exit ends it with no further message.
  auto holder = table::Table::open("tytub", table::OpenMode::Exclusive);
  keys->pushKeys("Right Enter");
  EXPECT_FALSE(instwsp());
  holder->close();
  EXPECT_EQ(screens.size(), 2u);
  // The texts are in the previous installation's code page by then.
  EXPECT_EQ(memvar::get("POL1").number(), 1);
  // The question covers the middle of the wait box "Przenosz~e s~lownik
  // tytu~ow ubezpiecze~n"; its two ends show on either side.
  const std::string row12 = screens[0].substr(12 * 81, 80);
  EXPECT_NE(row12.find("Prz\xB3"), std::string::npos) << row12;
  EXPECT_NE(row12.find("\xB3" + text::polek("ze~n")), std::string::npos) << row12;
  EXPECT_EQ(screen::TAB_OKNA().size(), 5u);  // the wait box closed again
  EXPECT_FALSE(table::areaUsed(15));
  EXPECT_EQ(screen::O_LICZ(), 5);  // every wait box closed
  table::closeAll();
  EXPECT_EQ(column("praszcze", "NAZWA"), strings({"stary praszcze"}));
  expectUntouched({"tytub", "niezdol"});
  EXPECT_EQ(column("p_liczby", "NR"), strings({"36", "34"}));
}

TEST_F(OfficeTransferTest, PreviousSettingsFileMissingOrEmpty) {
  for (bool empty : {false, true}) {
    if (empty) writeFile("prev/polli.mem", "");
    else fs::remove("prev/polli.mem");
    screens.clear();
    keys->pushKeys("Enter");
    EXPECT_FALSE(instwsp());
    EXPECT_EQ(shown(previousMessage()), 1) << empty;
    EXPECT_EQ(fileBytes("polli.mem"), "new settings") << empty;  // not overwritten
    EXPECT_EQ(memvar::get("POL1").number(), 2);
    EXPECT_EQ(column("bazza", "NR"), strings({"99"}));
  }
}

TEST_F(OfficeTransferTest, PreviousInstallationIsTheWorkingDirectory) {
  // However KATBAZ1 spells the working directory, nothing is emptied and
  // refilled from itself: -3 before anything is touched.
  writeFile("sulmo.exe", "new utility");
  for (const spellings::Spelling& s : spellings::workingDirectorySpellings(dir)) {
    SCOPED_TRACE(s.what);
    memvar::setPublic("KATBAZ1", memvar::Value::text(s.katbaz1));
    screens.clear();
    keys->pushKeys("Enter");
    EXPECT_FALSE(instwsp());
    EXPECT_EQ(shown(previousMessage()), 1);
    EXPECT_EQ(screen::O_LICZ(), 5);  // the wait box closed again
    table::closeAll();
    EXPECT_EQ(fileBytes("polli.mem"), "new settings");
    EXPECT_EQ(fileBytes("sulmo.exe"), "new utility");
    EXPECT_EQ(memvar::get("POL1").number(), 2);
    EXPECT_EQ(column("bazza", "NR"), strings({"99"}));
    EXPECT_EQ(column("banki", "NAZWA"), strings({"nowy bank"}));
  }
}

TEST_F(OfficeTransferTest, FirmListMissing) {
  fs::remove("prev/bazza.dbf");
  keys->pushKeys("Enter");
  EXPECT_FALSE(instwsp());
  EXPECT_EQ(shown(previousMessage()), 1);
  EXPECT_EQ(column("bazza", "NR"), strings({"99"}));

  makeTable("prev\\bazza", officeFields(), {{{"NR", num(1)}}});
  fs::remove("bazza.dbf");
  screens.clear();
  keys->pushKeys("Enter Enter");
  EXPECT_FALSE(instwsp());
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_NE(screens[0].find("Brak zbioru BAZZA.DBF"), std::string::npos);
  EXPECT_NE(screens[1].find(installMessage()), std::string::npos);
  EXPECT_EQ(column("banki", "NAZWA"), strings({"nowy bank"}));
}

TEST_F(OfficeTransferTest, NewTableMissing) {
  fs::remove("konf.dbf");
  keys->pushKeys("Enter Enter");
  EXPECT_FALSE(instwsp());
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_NE(screens[0].find("Brak zbioru KONF.DBF"), std::string::npos);
  EXPECT_NE(screens[1].find(installMessage()), std::string::npos);
  EXPECT_TRUE(table::areaUsed(61));  // the banks stay open
  EXPECT_FALSE(table::areaUsed(2));
  table::closeAll();
  EXPECT_EQ(column("bazza", "NR"), strings({"12", "3"}));
  EXPECT_EQ(column("banki", "NAZWA"), strings({"stary bank"}));
  expectUntouched({"port", "ster_dru"});
}

TEST_F(OfficeTransferTest, MissingOldCopyOfAnUntestedTableEndsWithMinus3BeforeItIsEmptied) {
  for (const char* t : kUntested) {
    SCOPED_TRACE(t);
    const std::string old = std::string("prev/") + t + ".dbf";
    fs::rename(old, old + ".away");
    screens.clear();
    keys->pushKeys("Enter");
    EXPECT_FALSE(instwsp());
    fs::rename(old + ".away", old);
    EXPECT_EQ(shown(previousMessage()), 1);
    EXPECT_EQ(screens.size(), 1u);  // no other box
    table::closeAll();
    if (std::string(t) == "banki") {
      // Proven with the firm list, before the firm list is emptied.
      EXPECT_EQ(column("banki", "NAZWA"), strings({"nowy bank"}));
      EXPECT_EQ(column("bazza", "NR"), strings({"99"}));
    } else {
      expectUntouched({t});
    }
  }
}

TEST_F(OfficeTransferTest, BanksMissingAreToldBeforeTheFirmListIsEmptied) {
  fs::remove("banki.dbf");
  keys->pushKeys("Enter Enter");
  EXPECT_FALSE(instwsp());
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_NE(screens[0].find("Brak zbioru BANKI.DBF"), std::string::npos);
  EXPECT_NE(screens[1].find(installMessage()), std::string::npos);
  EXPECT_FALSE(table::areaUsed(8));
  EXPECT_FALSE(table::areaUsed(61));
  EXPECT_EQ(column("bazza", "NR"), strings({"99"}));
  EXPECT_FALSE(fs::exists("banki.dbf"));
}

TEST_F(OfficeTransferTest, OldCopyThatIsTheNewCopyItselfIsNotEmptied) {
  // One table of the previous installation linked to this one's.
  for (const char* t : {"konf", "BazWojew"}) {
    SCOPED_TRACE(t);
    const std::string old = std::string("prev/") + t + ".dbf";
    fs::remove(old);
    fs::create_symlink(dir + "/" + t + ".dbf", old);
    screens.clear();
    keys->pushKeys("Enter");
    EXPECT_FALSE(instwsp());
    fs::remove(old);
    makeTable(std::string("prev\\") + t, officeFields(t), {{{"NAZWA", txt(std::string("stary ") + t)}}});
    EXPECT_EQ(shown(previousMessage()), 1);
    table::closeAll();
    expectUntouched({t});
  }
}

// Office files that the transfer writes, found as symbolic links to files
// outside both installations (another office's): the settings file, the
// utility and a refilled table.
// The name gets a file of its own holding what the transfer writes there;
// what the link leads to keeps its bytes, and so does every file of the
// previous installation.
TEST_F(OfficeTransferTest, OfficeFilesThatAreLinksGetFilesOfTheirOwn) {
  struct Case {
    const char* name;
    std::function<void()> expectCarried;
  };
  const Case cases[] = {
      {"polli.mem", [] { EXPECT_EQ(fileBytes("polli.mem"), fileBytes("prev/polli.mem")); }},
      {"sulmo.exe", [] { EXPECT_EQ(fileBytes("sulmo.exe"), "utility"); }},
      {"konf.dbf", [] { EXPECT_EQ(column("konf", "NAZWA"), strings({"stary konf"})); }},
  };
  auto notOffice = [&] {
    std::map<std::string, std::string> files = test_support::readTree(dir);
    std::erase_if(files, [](const auto& f) { return !f.first.starts_with("prev/") && !f.first.starts_with("poza/"); });
    return files;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string elsewhere = "poza/" + std::string(c.name);
    fs::create_directories("poza");
    fs::copy_file(c.name, elsewhere);  // another office's file like it
    fs::rename(c.name, c.name + std::string(".kept"));
    fs::create_symlink(dir + "/" + elsewhere, c.name);
    const std::map<std::string, std::string> before = notOffice();

    EXPECT_TRUE(instwsp());
    table::closeAll();

    EXPECT_FALSE(fs::is_symlink(c.name));
    EXPECT_TRUE(fs::is_regular_file(c.name));
    c.expectCarried();
    EXPECT_EQ(notOffice(), before);
    fs::remove(c.name);
    fs::rename(c.name + std::string(".kept"), c.name);
    fs::remove_all("poza");
  }
}

TEST_F(OfficeTransferTest, FirmDirectoriesAndDeclarations) {
  EXPECT_FALSE(sprbiuro());
  writeFile("prev/dorv1", "a file, not a directory");
  EXPECT_FALSE(sprbiuro());
  fs::create_directories("prev/Dorv7");
  EXPECT_TRUE(sprbiuro());

  std::string found = "--";
  EXPECT_FALSE(sprdeklar(declarationYears(), found));
  EXPECT_EQ(found, "--");
  fs::create_directories("prev/SELIMO05");
  fs::create_directories("prev/selimo04");
  writeFile("prev/SELIMO03", "a file");
  EXPECT_TRUE(sprdeklar(declarationYears(), found));
  EXPECT_EQ(found, "04");
  EXPECT_EQ(std::vector<std::string_view>(declarationYears().begin(), declarationYears().end()),
            (std::vector<std::string_view>{"03", "04", "05", "06"}));
}

}  // namespace
}  // namespace transfer

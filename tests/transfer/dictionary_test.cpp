/*
 * Tests the dictionary additions run during a transfer. dodajnowekody adds insurance-title codes
 * to "tytub" and takes their ids from the "Wskaz0" counter. dodajstalezdarz adds fixed events to
 * "PZdarzen". robbiglitg capitalises commune names in "BazGmin", and dodgminywwy appends Warsaw
 * district records to it. Each test builds its tables through the office fixture, opens them in
 * the work area the transfer would use, and runs the operation. It then checks the records, both
 * index files, the selected area and the window count. Second runs check that nothing is added
 * twice.
 */
#include "transfer/dictionary.h"

#include <gtest/gtest.h>

#include "screen/open.h"
#include "tests/transfer/office_fixture.h"
#include "text/tilde.h"

namespace transfer {
namespace {

using namespace office_testing;

// The sixteen insurance-title codes in the order they are added.
const std::vector<std::string> kAllCodes = {"0125", "0126", "0426", "0427", "0428", "0429", "0112", "0941",
                                            "2501", "2511", "0561", "0570", "0512", "0562", "0563", "0572"};

// titles() and storedName() open their own read-only handle, so the tests call table::closeAll()
// before reading back what the operations wrote.
class DictionaryTest : public OfficeTest {
 protected:
  // "tytub" with the given codes (stored in the text code), open as the
  // office-wide transfer leaves it for the additions, and the counter.
  void openTitles(const std::vector<std::string>& codes, double counter) {
    std::vector<Record> records;
    double id = 1;
    // Ids start at 1 and rise per code; codes are stored through inkodp, which is why the readers
    // decode them with outkodp(..., 2).
    for (const std::string& c : codes) records.push_back({{"WSKAZNIK", num(id++)}, {"KOD", txt(text::inkodp(c))}});
    makeTable("tytub", officeFields("tytub"), records);
    // The single counter record holds the last id handed out; new titles continue from counter +
    // 1.
    makeTable("Wskaz0", officeFields(), {{{"TYTUB", num(counter)}}});
    table::selectArea(15);
    ASSERT_TRUE(screen::otworz("tytub", "", 2, 3));
    table::current().buildIndex("wtytub", "wskaznik");
    // This index keys on the decoded code, so a seek with a plain code such as "0572" finds its
    // record.
    table::current().buildIndex("tytub", "outkodp(kod)");
    table::current().attachIndex("wtytub");
  }
  // The codes of "tytub" decoded, with their ids, in record order.
  static std::vector<std::string> titles() {
    auto t = table::Table::open("tytub", table::OpenMode::ReadOnly);
    std::vector<std::string> out;
    for (t->goTop(); !t->eof(); t->skip())
      out.push_back(text::outkodp(t->text("KOD"), 2) + ":" + std::to_string(static_cast<int>(t->number("WSKAZNIK"))));
    return out;
  }
  // Returns the NAZWA field still coded, or an empty string when no record has the code.
  static std::string storedName(const std::string& code) {
    auto t = table::Table::open("tytub", table::OpenMode::ReadOnly);
    for (t->goTop(); !t->eof(); t->skip())
      if (text::outkodp(t->text("KOD"), 2) == code) return t->text("NAZWA");
    return "";
  }
};

TEST_F(DictionaryTest, NewTitlesTakeTheNextIdsInTableOrder) {
  openTitles({"0125", "0126", "0426", "0427", "0428", "0429"}, 250);
  table::selectArea(7);
  // Area 7 is selected on purpose: the call must leave the caller's area selected and close the
  // counter table it opened.
  dodajnowekody();
  EXPECT_EQ(table::currentArea(), 7);
  EXPECT_FALSE(table::areaUsed(3));  // the counter table is closed again
  table::closeAll();

  std::vector<std::string> expected = {"0125:1", "0126:2", "0426:3", "0427:4", "0428:5", "0429:6"};
  int id = 251;
  // The six present codes keep ids 1..6; the other ten follow in kAllCodes order from 251, so
  // "0112" gets 251 and "0572" gets 260, the final counter.
  for (std::size_t i = 6; i < kAllCodes.size(); ++i) expected.push_back(kAllCodes[i] + ":" + std::to_string(id++));
  EXPECT_EQ(titles(), expected);
  EXPECT_EQ(column("Wskaz0", "TYTUB"), strings({"260"}));

  // Names: converted for the screen, coded, cut to 72 characters.
  const std::string n0563 = text::inkodp(text::polek(
      "Os. nipe~lnospr. 1-szy raz pozarol.dzia~l. Renta. Sk~ladki na ub. spo~l. to kwota >= 60% min.wyn."));
  // The coded name is longer than the 72-character field, so only its first 72 characters are
  // stored.
  ASSERT_EQ(n0563.size(), 93u);
  EXPECT_EQ(storedName("0563"), n0563.substr(0, 72));
  // Both index files list every record.
  auto t = table::Table::open("tytub", table::OpenMode::ReadOnly);
  t->attachIndexes({"tytub", "wtytub"});
  EXPECT_TRUE(t->seek("0572"));
  EXPECT_EQ(t->number("WSKAZNIK"), 260);
  // Order 2 is "wtytub", the second attached index, keyed on the id: 254 is the fourth added code,
  // kAllCodes[9], "2511".
  t->setOrder(2);
  EXPECT_TRUE(t->seek(254.0));
  EXPECT_EQ(text::outkodp(t->text("KOD"), 2), "2511");
}

TEST_F(DictionaryTest, AnEmptyDictionaryGetsAllSixteenAndShortNamesArePadded) {
  openTitles({}, 0);
  dodajnowekody();
  table::closeAll();
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < kAllCodes.size(); ++i) expected.push_back(kAllCodes[i] + ":" + std::to_string(i + 1));
  EXPECT_EQ(titles(), expected);
  const std::string n0126 = text::inkodp(text::polek("Pracownik podlegaj~acy ub. spo~l. i zdr. (art. 109 rozp. 574/72/EWG)"));
  ASSERT_EQ(n0126.size(), 66u);
  // A 66-character name is padded with six spaces to the field width.
  EXPECT_EQ(storedName("0126"), n0126 + std::string(6, ' '));

  // A second run adds nothing and takes no id.
  table::selectArea(15);
  ASSERT_TRUE(screen::otworz("tytub", "", 2, 3));
  table::current().attachIndexes({"tytub", "wtytub"});
  dodajnowekody();
  table::closeAll();
  EXPECT_EQ(titles().size(), 16u);
  // The counter went from 0 to 16 in the first run and the second run leaves it there.
  EXPECT_EQ(column("Wskaz0", "TYTUB"), strings({"16"}));
}

TEST_F(DictionaryTest, WithoutACounterNothingIsAdded) {
  openTitles({"0125"}, 0);
  table::closeArea(15);
  // The counter table is recreated empty while area 15 is closed, then "tytub" is reopened as
  // before.
  makeTable("Wskaz0", officeFields());  // no counter record: ids cannot be given
  table::selectArea(15);
  ASSERT_TRUE(screen::otworz("tytub", "", 2, 3));
  table::current().attachIndexes({"tytub", "wtytub"});
  dodajnowekody();
  // With the counter file gone entirely, the call must still return quietly with area 15 selected
  // and "tytub" unchanged.
  fs::remove("Wskaz0.dbf");  // no counter table at all
  dodajnowekody();
  EXPECT_EQ(table::currentArea(), 15);
  table::closeAll();
  EXPECT_EQ(titles(), strings({"0125:1"}));
}

TEST_F(DictionaryTest, FixedEventsAreAddedWhenMissing) {
  // Two events are present, 5 and -2; the expected column shows only -1 and -3 appended, each once
  // despite two calls.
  makeTable("PZdarzen", officeFields(), {{{"IDZDARZ", num(5)}, {"NAZWA", txt("Inne")}}, {{"IDZDARZ", num(-2)}}});
  table::selectArea(4);
  ASSERT_TRUE(screen::otworz("PZdarzen", "", 2, 3));
  table::current().buildIndex("PZdNazwa", "Nazwa");
  table::current().buildIndex("PZdId", "IdZdarz");
  table::current().attachIndex("PZdNazwa");
  table::selectArea(9);
  dodajstalezdarz();
  dodajstalezdarz();  // the second time adds nothing
  EXPECT_EQ(table::currentArea(), 9);
  // Both index files stay attached to area 4 after the additions.
  EXPECT_EQ(table::areaTable(4)->indexCount(), 2);
  table::closeAll();
  EXPECT_EQ(column("PZdarzen", "IDZDARZ"), strings({"5", "-2", "-1", "-3"}));
  EXPECT_EQ(column("PZdarzen", "NAZWA")[2], text::inkodp("Deklaracja ZWUA"));
  EXPECT_EQ(column("PZdarzen", "NAZWA")[3], text::inkodp("Deklaracja ZZA"));
  auto t = table::Table::open("PZdarzen", table::OpenMode::ReadOnly);
  t->attachIndexes({"PZdId", "PZdNazwa"});
  EXPECT_TRUE(t->seek(-3.0));
  t->setOrder(2);
  EXPECT_TRUE(t->seek(text::inkodp("Deklaracja ZWUA")));
}

TEST_F(DictionaryTest, CommuneNamesStartWithACapital) {
  // Only a lowercase ASCII first letter is raised; a leading space, a non-ASCII first byte and an
  // empty name are left as they are.
  makeTable("BazGmin", officeFields(),
            {{{"KOD", txt("1")}, {"GMINA", txt("warszawa-Wola")}},
             {{"KOD", txt("2")}, {"GMINA", txt(" abc")}},
             {{"KOD", txt("3")}, {"GMINA", txt("\xA5wiecie")}},  // a Polish letter first
             {{"KOD", txt("4")}, {"GMINA", txt("Zz")}},
             {{"KOD", txt("5")}, {"GMINA", txt("")}}});
  table::selectArea(2);
  const int windows = screen::O_LICZ();
  robbiglitg();
  EXPECT_EQ(table::currentArea(), 2);
  EXPECT_FALSE(table::areaUsed(4));
  EXPECT_EQ(screen::O_LICZ(), windows);
  EXPECT_EQ(column("BazGmin", "GMINA"), strings({"Warszawa-Wola", " abc", "\xA5wiecie", "Zz", ""}));
  // The table's index is keyed on the uppercased name.
  EXPECT_EQ(keyTextOf("BazGmin", "BazGmin"), "Upper(Gmina)");
}

TEST_F(DictionaryTest, WarsawDistrictsAreAddedAfterTheExistingRecords) {
  std::vector<Field> fields = officeFields();
  for (Field& f : fields)
    if (f.name == "KOD") f.length = 8;  // a longer code that begins with a district's counts
  makeTable("BazGmin", fields,
            {{{"KOD", txt("1431108")}, {"GMINA", txt("Warszawa-Wola")}},
             {{"KOD", txt("14310581")}, {"GMINA", txt("Mokotow stary")}},
             {{"KOD", txt("1431068")}, {"GMINA", txt("skasowana")}}},
            {3});
  dodgminywwy();
  dodgminywwy();  // the second time adds nothing
  // 1431108 and 1431068 are present and 14310581 begins with 1431058, so only the four other
  // district codes are appended, ascending.
  EXPECT_EQ(column("BazGmin", "KOD"),
            strings({"1431108", "14310581", "1431068", "1431078", "1431088", "1431098", "1431118"}));
  EXPECT_EQ(column("BazGmin", "GMINA")[2], "Warszawa-Ochota");
  EXPECT_EQ(column("BazGmin", "GMINA")[6], "Warszawa-Zoliborz");
  auto t = table::Table::open("BazGmin", table::OpenMode::ReadOnly);
  t->attachIndex("BazGmin");
  // The index holds uppercased names, so the seek uses the uppercase form.
  EXPECT_TRUE(t->seek("WARSZAWA-PRAGA POLNOC"));
}

TEST_F(DictionaryTest, CommuneOperationsWithoutTheirTable) {
  table::selectArea(6);
  const int windows = screen::O_LICZ();
  // Without "BazGmin" both operations return without creating the file, opening windows or waiting
  // for a key.
  robbiglitg();
  dodgminywwy();
  EXPECT_EQ(table::currentArea(), 6);
  EXPECT_EQ(screen::O_LICZ(), windows);
  EXPECT_FALSE(table::areaUsed(4));
  EXPECT_FALSE(fs::exists("BazGmin.dbf"));
  EXPECT_EQ(keys->waits(), 0);

  // Held by another user: Exit in the Retry/Exit question changes nothing.
  makeTable("BazGmin", officeFields(), {{{"KOD", txt("1")}, {"GMINA", txt("abc")}}});
  auto holder = table::Table::open("BazGmin", table::OpenMode::Exclusive);
  // Each "Right Enter" chooses Exit in one operation's Retry/Exit question.
  keys->pushKeys("Right Enter Right Enter");
  robbiglitg();
  dodgminywwy();
  holder->close();
  EXPECT_EQ(shown("Brak dost"), 4);  // two questions, each seen at two keys
  EXPECT_EQ(table::currentArea(), 6);
  EXPECT_EQ(screen::O_LICZ(), windows);
  EXPECT_EQ(column("BazGmin", "GMINA"), strings({"abc"}));
}

}  // namespace
}  // namespace transfer

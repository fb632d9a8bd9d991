/*
 * Tests the monthly part of the firm transfer run by przenfir, which carries each month's lists,
 * named by the old firm's month table, into the new firm directory. MonthlyTest builds a new
 * installation and an old firm under "prev\", writes the old month list and old monthly tables,
 * then runs przenfir on the firm directory. Each test then checks the new tables, the change log,
 * the screens shown and the windows and work areas left open. Two helpers are also tested
 * directly: the format of a payroll log line and the month codes from which allowance names
 * change.
 */
#include "transfer/monthly_transfer.h"

#include <fstream>

#include "platform/failure/failure.h"
#include "screen/window.h"
#include "tests/screen/open_fixture.h"
#include "tests/transfer/transfer_fixture.h"
#include "transfer/przenfir.h"

namespace transfer::testing {
namespace {

// Firm directory handed to przenfir; new monthly tables land under it, the old ones under "prev\"
// plus the same path.
constexpr char kCkat[] = "dorv12\\";
constexpr char kFirmLog[] =
    "pit4r\r\npit8a\r\npit8ar\r\nzusirb\r\npit40\r\npit8b\r\npit8c\r\nrp7\r\ndatyrp7\r\nsklrp7\r\n";

class MonthlyTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    makeNewInstallation();
    makeOldFirm();
  }

  // The old month list, one record per code; `deleted` marks records deleted.
  void months(const std::vector<std::string>& codes, const std::vector<uint32_t>& deleted = {}) {
    std::vector<Record> records;
    for (const std::string& c : codes) records.push_back({{"MIESIAC", txt(c)}});
    // The month list lives in the old firm, so przenfir reads the codes from there; `deleted` goes
    // straight to makeTable.
    makeTable("prev\\dorv12\\miesiace", firmFields("miesiace"), records, deleted);
  }

  // Runs the firm transfer with an export file in the old EXCEL directory
  // while `held` is held exclusively by another open and the operator
  // answers Exit; returns the screen shown while the open was retried.
  std::string transferWithExitAt(const char* held) {
    // The export file gives the EXCEL directory something to copy, so a test can tell whether the
    // copy ran despite the Exit.
    fs::create_directories("prev/dorv12/EXCEL");
    std::ofstream("prev/dorv12/EXCEL/x.xls") << "x";
    // Holding the table exclusively makes the transfer's own open fail and retry; the key "w"
    // queued next answers the Retry/Exit question.
    auto holder = table::Table::open(held, table::OpenMode::Exclusive);
    keys->pushKeys("w");
    std::string duringRetry;
    screen::testing::StepClock steps(0, 100);
    // The screen is captured at each pause of the retry loop, so the last capture shows the wait
    // box in force while the open was retried.
    steps.onPause = [&](platform::console::Millis) { duringRetry = console::screenText(); };
    przenfir(kCkat);
    // Closed only after przenfir returns, so the hold lasts through every retry.
    holder->close();
    return duringRetry;
  }

  static void old(const std::string& name, const std::vector<Record>& records = {{{"NAZWISKO", txt("Stary")}}}) {
    makeTable("prev\\dorv12\\" + name, monthlyFields(), records);
  }

  static std::vector<std::string> fieldNames(const std::string& name) {
    auto t = table::Table::open(name, table::OpenMode::Exclusive);
    std::vector<std::string> out;
    for (int i = 0; i < t->fieldCount(); ++i) {
      const Field& f = t->field(i);
      // Formats a field as, e.g., "DOWYPL N10.2": name, type letter, length, dot, decimals, the
      // form the expected structures below use.
      out.push_back(f.name + " " + f.type + std::to_string(f.length) + "." + std::to_string(f.decimals));
    }
    return out;
  }
};

Record component(const char* rodzaj, const char* nazwa) { return {{"RODZAJ", txt(rodzaj)}, {"NAZWA", txt(nazwa)}}; }

TEST_F(MonthlyTest, PayrollListsAreCarriedIndexedAndLoggedWithTheirCounts) {
  months({"0406", "0405"});
  std::vector<Record> twelve(12, Record{{"NAZWISKO", txt("Kowalski")}});
  old("lum0405", twelve);
  old("lum0406", {});

  przenfir(kCkat);

  // No question or message was shown; the log gets one line per payroll list with its old and new
  // record counts.
  EXPECT_TRUE(screens.empty());
  EXPECT_EQ(fileBytes("zmiany.log"), std::string(kFirmLog) +
                                          "prev\\dorv12\\lum0405     12->    12\r\n"
                                          "prev\\dorv12\\lum0406      1->     1\r\n");
  EXPECT_EQ(column("dorv12\\lum0405", "NAZWISKO").size(), 12u);
  auto t = table::Table::open("dorv12\\lum0405", table::OpenMode::Exclusive);
  // For each index of the "lum" family, the month's index file is its name followed by "0405", and
  // its stored key text must equal the family's.
  for (const MonthlyFamily& f : monthlyFamilies()) {
    if (f.prefix != "lum") continue;
    for (const IndexFile& i : f.indexes) {
      t->closeIndexes();
      t->attachIndex("dorv12\\" + std::string(i.name) + "0405");
      EXPECT_EQ(t->indexKeyText(1), i.keyText);
    }
  }
}

TEST_F(MonthlyTest, OldMonthlyTableThatIsTheNewOneItselfEndsTheFirmWithMinus3) {
  // The new list would be made anew, empty, before the refill from itself.
  months({"0405"});
  makeTable("dorv12\\lum0405", monthlyFields(), {{{"NAZWISKO", txt("Nowy")}}});
  // The link makes the old lum0405 the very file of the new one; Enter answers the message, and
  // O_LICZ back at 1 shows every window opened was closed.
  fs::create_symlink(dir + "/dorv12/lum0405.dbf", "prev/dorv12/lum0405.dbf");
  keys->pushKeys("Enter");

  przenfir(kCkat);

  EXPECT_EQ(shown("poprzedniej wersji"), 1);
  EXPECT_EQ(column("dorv12\\lum0405", "NAZWISKO"), std::vector<std::string>{"Nowy"});
  EXPECT_EQ(screen::O_LICZ(), 1);
}

// The new list is made anew before the refill: a damaged old copy must be
// found first, or the new list is lost to an empty one.
TEST_F(MonthlyTest, ADamagedOldMonthlyTableLeavesTheNewOneAsItWas) {
  months({"0405"});
  makeTable("dorv12\\lfi0405", monthlyFields(), {{{"NAZWISKO", txt("Nowy")}}});
  // Byte 3 followed by a few letters is far shorter than a table header, so opening it fails as
  // Damaged.
  std::ofstream("prev/dorv12/lfi0405.dbf", std::ios::binary | std::ios::trunc) << "\x03" "damaged";
  const std::string before = fileBytes("dorv12/lfi0405.dbf");
  try {
    przenfir(kCkat);
    ADD_FAILURE() << "the damaged old copy was taken";
  } catch (const platform::FailureError& e) {
    EXPECT_EQ(e.failure().kind, platform::FailureKind::Damaged);
    EXPECT_NE(e.failure().file.find("lfi0405.dbf"), std::string::npos) << e.failure().file;
  }
  // The byte-for-byte match shows the new list was not remade before the failure.
  EXPECT_EQ(fileBytes("dorv12/lfi0405.dbf"), before);
}

TEST_F(MonthlyTest, LogLineOfAPayrollListIsThirtyOneBytesForTheExampleName) {
  const std::string line = payrollLogLine("dorv12\\lum0405", 12, 12);
  // Name 14 bytes, old count right-aligned in 7, "->", new count right-aligned in 6: 14+7+2+6 =
  // 29, plus CR LF = 31.
  EXPECT_EQ(line, "dorv12\\lum0405     12->    12");
  EXPECT_EQ(line.size() + 2, 31u);
}

TEST_F(MonthlyTest, AllowanceNamesChangeFromMay2004WithTwoDigitYearsBelow50) {
  // Two-digit years below 50 read as 20xx, others as 19xx: "4912" is December 2049 (renames),
  // "5001" January 1950 and "9905" May 1999 (not); "0404" is before May 2004; an empty code never
  // renames.
  const std::pair<const char*, bool> cases[] = {
      {"0405", true}, {"0404", false}, {"9905", false}, {"4912", true}, {"0701", true}, {"", false}, {"5001", false},
  };
  for (const auto& [code, renames] : cases) EXPECT_EQ(renamesAllowances(code), renames) << code;
}

TEST_F(MonthlyTest, PayComponentsGetTheTemplatesMissingOnesAndTheNewNames) {
  makeTable("skladpla", firmFields("skladpla"), {component("u01", "placa"), component("z08", "szkola")});
  months({"0404", "0405"});
  for (const char* m : {"skpl0404", "skpl0405"})
    makeTable("prev\\dorv12\\" + std::string(m), firmFields("skladpla"),
              {component("z06", "stara6"), component("z07", "stara7"), component("u01", "stara")});

  przenfir(kCkat);

  // Old records keep their order; the template's z08, missing from the old list, is appended,
  // while u01, already there, is not added again and keeps its old name.
  EXPECT_EQ(column("dorv12\\skpl0404", "NAZWA"), (std::vector<std::string>{"stara6", "stara7", "stara", "szkola"}));
  EXPECT_EQ(column("dorv12\\skpl0405", "RODZAJ"), (std::vector<std::string>{"z06", "z07", "u01", "z08"}));
  // In 0405, a renaming month, z06, z07 and z08 take the new names while u01 stays "stara".
  EXPECT_EQ(column("dorv12\\skpl0405", "NAZWA"),
            (std::vector<std::string>{"Dod: ur. dziecka", "Dod:rehab.niespr", "stara", "Dod:start szkoly"}));
}

TEST_F(MonthlyTest, FixedStructuresReplaceWhateverTheOldListsHad) {
  months({"0405"});
  makeTable("prev\\dorv12\\za0405",
            {{"NAZWISKO", 'C', 20, 0}, {"OBCE", 'C', 5, 0}, {"DOWYPL", 'N', 12, 2}, {"OSOBA", 'N', 6, 0}},
            {{{"NAZWISKO", txt("Zarzad")}, {"OBCE", txt("x")}, {"DOWYPL", num(12.5)}, {"OSOBA", num(3)}}});
  makeTable("prev\\dorv12\\dwd0405", {{"NAZWISKO", 'C', 20, 0}, {"KOSZTUZ", 'N', 9, 2}},
            {{{"NAZWISKO", txt("Dywidenda")}, {"KOSZTUZ", num(1)}}});
  old("wsp10405", {{{"SKLAFP", txt("")}}, {{"SKLAFP", txt("N")}}});

  przenfir(kCkat);

  // The fixed structure of za: the old OBCE is dropped and DOWYPL goes from 12.2 to 10.2, while
  // values are carried by field name.
  const std::vector<std::string> za = {"OSOBA N6.0",   "NAZWISKO C32.0", "IMIONA C15.0",  "IMIE2 C15.0",
                                       "DATAUR D8.0",  "NRDORV N3.0",    "WYNAGRO N10.2", "PROCPOD N5.2",
                                       "PODATEK N10.2", "KONTOP L1.0",   "PRZELEW N10.2", "DOWYPL N10.2",
                                       "RODZPOD N1.0", "STANOW C44.0",   "KOSZTUZ N9.2"};
  EXPECT_EQ(fieldNames("dorv12\\za0405"), za);
  // dwd gets za's structure without KOSZTUZ, and with DOWYPL at 9.2.
  std::vector<std::string> dwd(za.begin(), za.end() - 1);
  dwd[11] = "DOWYPL N9.2";
  EXPECT_EQ(fieldNames("dorv12\\dwd0405"), dwd);
  EXPECT_EQ(column("dorv12\\za0405", "NAZWISKO"), std::vector<std::string>{"Zarzad"});
  EXPECT_EQ(column("dorv12\\za0405", "DOWYPL"), std::vector<std::string>{"12.5"});
  EXPECT_EQ(column("dorv12\\dwd0405", "NAZWISKO"), std::vector<std::string>{"Dywidenda"});
  // A blank SKLAFP becomes "T"; "N" stays as it was.
  EXPECT_EQ(column("dorv12\\wsp10405", "SKLAFP"), (std::vector<std::string>{"T", "N"}));
  EXPECT_TRUE(fs::exists("dorv12/wdwd0405.ntx"));
}

TEST_F(MonthlyTest, DeletedMonthsAndMonthsWithoutOldTablesChangeNothing) {
  // {1} deletes the first record, "0405", so its old skpl list is not carried; the empty code has
  // no tables, and 0406 has no old stru table, so stru0406 keeps its record.
  months({"0405", "", "0406"}, {1});
  old("skpl0405");
  makeTable("dorv12\\stru0406", monthlyFields(), {{{"NAZWISKO", txt("Nowy")}}});

  przenfir(kCkat);

  EXPECT_TRUE(screens.empty());
  EXPECT_FALSE(fs::exists("dorv12/skpl0405.dbf"));
  EXPECT_EQ(column("dorv12\\stru0406", "NAZWISKO"), std::vector<std::string>{"Nowy"});
  EXPECT_EQ(screen::O_LICZ(), 1);
}

TEST_F(MonthlyTest, ExitAtATemplateLeavesTheMonthLoopButTheExportDirectoriesAreCopied) {
  months({"0401", "0402", "0403"});
  for (const char* m : {"skpl0401", "za0401", "skpl0402", "lum0402", "za0402", "skpl0403"}) old(m);
  // With "lisp" held, the Exit comes in February's payroll step (the wait box reads LUTY 2004),
  // after skpl0402 and before lum0402.
  const std::string duringRetry = transferWithExitAt("lisp");

  ASSERT_EQ(screens.size(), 1u);  // the Retry/Exit question only
  EXPECT_NE(duringRetry.find("LUTY 2004 - listy p\u0142ac"), std::string::npos) << duringRetry;
  for (const char* done : {"skpl0401", "za0401", "skpl0402"}) EXPECT_TRUE(fs::exists("dorv12/" + std::string(done) + ".dbf")) << done;
  for (const char* left : {"lum0402", "za0402", "skpl0403"}) EXPECT_FALSE(fs::exists("dorv12/" + std::string(left) + ".dbf")) << left;
  EXPECT_EQ(fileBytes("dorv12/EXCEL/x.xls"), "x");
  EXPECT_EQ(screen::O_LICZ(), 1);
  // Each work area from 1 to 75 is closed after the Exit.
  for (int area = 1; area <= 75; ++area) EXPECT_FALSE(table::areaUsed(area)) << area;
}

TEST_F(MonthlyTest, ExitAtTheStructureTemplateEndsTheFirmWithoutAMessage) {
  months({"0401"});
  old("stru0401");
  // With "struktur" held, Exit at January's structure step ends the firm before the month's table
  // and before the EXCEL copy.
  const std::string duringRetry = transferWithExitAt("struktur");

  ASSERT_EQ(screens.size(), 1u);  // the Retry/Exit question only
  EXPECT_NE(duringRetry.find("STYCZE\u0143 2004 - struktura organizacyjna"), std::string::npos) << duringRetry;
  EXPECT_FALSE(fs::exists("dorv12/stru0401.dbf"));
  EXPECT_FALSE(fs::exists("dorv12/EXCEL"));
  EXPECT_EQ(screen::O_LICZ(), 1);
}

}  // namespace
}  // namespace transfer::testing

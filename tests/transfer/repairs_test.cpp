/*
 * Runs each firm-directory repair on small tables in dorv12 and reads the fields back. Each test
 * builds its tables with makeTable, adds the indexes the repair opens them with, and sets the work
 * areas the repair must find. Then it calls one repair and compares whole columns. A test that
 * needs a table refused keeps it open exclusively through a holder. It pushes a key to answer the
 * prompt that follows, then counts the box text with shown or catches the GuardedExit code.
 */
#include "transfer/repairs.h"

#include "screen/guarded.h"
#include "tests/transfer/transfer_fixture.h"
#include "text/textcode.h"

namespace transfer::testing {
namespace {

// The firm directory as the repairs take it, with a trailing backslash.
constexpr char kCkat[] = "dorv12\\";

// One layout serves both the absences and their payouts: day counts are three digits wide and
// amounts have ten digits with two decimals. MIESIAC is filled only in payouts.
std::vector<Field> absenceFields() {
  std::vector<Field> f = {{"RODZAJ", 'C', 1, 0}, {"OSOBA", 'N', 6, 0}, {"OD", 'D', 8, 0}, {"MIESIAC", 'C', 4, 0}};
  for (const char* n : {"STAWPROC", "DNIZAS", "DNIZAS70", "DNIZAS100", "DNIWYPL", "DNIWYN", "NARAST", "CIAGDNI"})
    f.push_back({n, 'N', 3, 0});
  for (const char* n : {"PODSTAWA", "STAWDZIEN", "STDZZUS70", "STDZZUS80", "STDZZUS100"}) f.push_back({n, 'N', 10, 2});
  return f;
}

class RepairsTest : public TransferTest {
 protected:
  // The absences and their payouts in dorv12, indexed; the absences open
  // exclusively under "zwolnien" in area 14, as the transfer leaves them.
  void absences(const std::vector<Record>& absences, const std::vector<Record>& payouts) {
    // Payouts are indexed with miesiac at the end of the key, so each absence's payouts are
    // visited in month order, not table order.
    makeTable("dorv12\\zwolnien", absenceFields(), absences);
    makeTable("dorv12\\wypzwol", absenceFields(), payouts);
    auto p = table::Table::open("dorv12\\wypzwol", table::OpenMode::Exclusive);
    p->buildIndex("dorv12\\wypzwol", "rodzaj + str(osoba,6) + dtos(od) + miesiac");
    p->close();
    // Area 5 is selected again at the end, so the tests can check that each repair gives back the
    // area it was called in.
    table::selectArea(14);
    ASSERT_EQ(table::useArea("dorv12\\zwolnien", "", table::OpenMode::Exclusive), table::OpenStatus::Open);
    table::current().buildIndex("dorv12\\zwolnien", "rodzaj + str(osoba,6) + dtos(od)");
    table::selectArea(5);
  }

  // Field values of every record, after closing every table.
  static std::vector<std::string> values(const std::string& name, const std::string& field) {
    // column opens the table exclusively, so any table the repair left open in a work area must be
    // closed first.
    table::closeAll();
    return column(name, field);
  }
};

Record absence(const char* rodzaj, int osoba, std::vector<std::pair<std::string, double>> numbers) {
  // The start day equals osoba, so no two absences of one kind share a key.
  Record r = {{"RODZAJ", txt(rodzaj)}, {"OSOBA", num(osoba)}, {"OD", day(2007, 3, osoba)}};
  for (auto& [f, v] : numbers) r.push_back({f, num(v)});
  return r;
}

Record absencePayout(const char* rodzaj, int osoba, const char* miesiac, std::vector<std::pair<std::string, double>> numbers) {
  Record r = absence(rodzaj, osoba, std::move(numbers));
  r.push_back({"MIESIAC", txt(miesiac)});
  return r;
}

TEST_F(RepairsTest, BenefitDaysAreSplitByPercentage) {
  absences(
      {
          absence("A", 1, {{"STAWPROC", 100}, {"DNIZAS", 5}, {"STAWDZIEN", 50}, {"DNIWYPL", 7}, {"NARAST", 2}}),
          absence("A", 2, {{"STAWPROC", 80}, {"DNIZAS", 4}, {"STAWDZIEN", 40}, {"NARAST", 95}}),
          absence("A", 3, {{"STAWPROC", 80}, {"DNIZAS", 0}, {"DNIWYPL", 3}, {"NARAST", 1}}),
          absence("A", 4, {{"STAWPROC", 80}, {"DNIZAS", 4}, {"STAWDZIEN", 40}, {"NARAST", 91}}),
          absence("A", 5, {{"STAWPROC", 70}, {"DNIZAS", 3}, {"STAWDZIEN", 35}}),
          absence("A", 6, {{"STAWPROC", 80}, {"DNIZAS", 2}, {"STAWDZIEN", 45}, {"NARAST", 90}}),
      },
      {
          absencePayout("A", 1, "0702", {{"DNIZAS", 5}}),
          absencePayout("A", 1, "0701", {{"DNIZAS", 5}}),
          absencePayout("A", 5, "0701", {{"DNIZAS", 3}}),
      });

  // Worked numbers for absence 1: DNIWYPL 7 plus NARAST 2 gives CIAGDNI 9, and 7 less DNIZAS 5
  // gives DNIWYN 2. Its DNIZAS moves to DNIZAS100 because STAWPROC is 100. At 70 percent, as in
  // absence 5, the days go to DNIZAS70 instead.
  poprawzwol160_2_170(kCkat);
  EXPECT_EQ(table::currentArea(), 5);
  // Whatever area 63 is used for, it must be closed again.
  EXPECT_FALSE(table::areaUsed(63));

  const std::string z = "dorv12\\zwolnien";
  EXPECT_EQ(values(z, "DNIZAS"), (std::vector<std::string>{"0", "4", "0", "4", "0", "2"}));
  EXPECT_EQ(values(z, "DNIZAS100"), (std::vector<std::string>{"5", "4", "0", "0", "0", "0"}));
  EXPECT_EQ(values(z, "DNIZAS70"), (std::vector<std::string>{"0", "0", "0", "0", "3", "0"}));
  EXPECT_EQ(values(z, "STDZZUS100"), (std::vector<std::string>{"50", "40", "0", "0", "0", "0"}));
  EXPECT_EQ(values(z, "STDZZUS80"), (std::vector<std::string>{"0", "0", "0", "0", "0", "45"}));
  EXPECT_EQ(values(z, "STDZZUS70"), (std::vector<std::string>{"0", "0", "0", "0", "35", "0"}));
  EXPECT_EQ(values(z, "DNIWYN"), (std::vector<std::string>{"2", "0", "3", "0", "0", "0"}));
  EXPECT_EQ(values(z, "CIAGDNI"), (std::vector<std::string>{"9", "95", "4", "91", "0", "90"}));
  // Only the first payout of an absence (month order) changes.
  const std::string w = "dorv12\\wypzwol";
  // Absence 1's payouts are stored 0702 then 0701. The index visits 0701 first, so only the second
  // record gains DNIZAS100 5, and the 0702 payout keeps DNIZAS 5.
  EXPECT_EQ(values(w, "DNIZAS100"), (std::vector<std::string>{"0", "5", "0"}));
  EXPECT_EQ(values(w, "DNIZAS"), (std::vector<std::string>{"5", "0", "0"}));
  EXPECT_EQ(values(w, "DNIZAS70"), (std::vector<std::string>{"0", "0", "3"}));
}

TEST_F(RepairsTest, RefusedPayoutTableEndsTheCallersSequenceWithMinus3) {
  absences({absence("A", 1, {{"STAWPROC", 100}, {"DNIZAS", 5}})}, {});
  // Holding the payout table exclusively makes the repair's open fail. The pushed "w" answers the
  // prompt that follows.
  auto holder = table::Table::open("dorv12\\wypzwol", table::OpenMode::Exclusive);
  keys->pushKeys("w");
  int code = 1;
  try {
    poprawmac(kCkat);
  } catch (const screen::GuardedExit& e) {
    code = e.code;
  }
  holder->close();
  EXPECT_EQ(code, -3);
  // The absences keep DNIZAS 5 even at 100 percent: the repair stops before changing anything.
  EXPECT_EQ(values("dorv12\\zwolnien", "DNIZAS"), std::vector<std::string>{"5"});
}

TEST_F(RepairsTest, MaternityDaysGoBackToTheOrdinaryCount) {
  // Only kind M is repaired. Its DNIZAS100 goes back into DNIZAS and STDZZUS100 is cleared, while
  // the sickness absence C keeps its 100-percent days.
  absences({absence("M", 1, {{"DNIZAS100", 4}, {"STDZZUS100", 30}}), absence("C", 2, {{"DNIZAS100", 4}})},
           {absencePayout("M", 1, "0701", {{"DNIZAS100", 4}}), absencePayout("C", 2, "0701", {{"DNIZAS100", 4}})});
  poprawmac(kCkat);
  const std::string z = "dorv12\\zwolnien";
  EXPECT_EQ(values(z, "DNIZAS"), (std::vector<std::string>{"4", "0"}));
  EXPECT_EQ(values(z, "DNIZAS100"), (std::vector<std::string>{"0", "4"}));
  EXPECT_EQ(values(z, "STDZZUS100"), (std::vector<std::string>{"0", "0"}));
  EXPECT_EQ(values("dorv12\\wypzwol", "DNIZAS"), (std::vector<std::string>{"4", "0"}));
  EXPECT_EQ(values("dorv12\\wypzwol", "DNIZAS100"), (std::vector<std::string>{"0", "4"}));
}

TEST_F(RepairsTest, MissingDailyRatesOfSicknessAreFilledRounded) {
  // Worked numbers: PODSTAWA 3000 / 30 = 100 a day, so the 70, 80 and 100 percent rates are 70, 80
  // and 100. For 30004.5: 30004.5 / 30 = 1000.15, × 0.7 = 700.105, rounded to 700.11.
  absences(
      {
          absence("C", 1, {{"PODSTAWA", 3000}, {"STAWPROC", 80}, {"DNIZAS70", 1}, {"DNIZAS", 1}, {"DNIZAS100", 1}}),
          absence("C", 2, {{"PODSTAWA", 30004.5}, {"STAWPROC", 80}, {"DNIZAS70", 1}}),
          absence("C", 3, {{"PODSTAWA", 3000}, {"STAWPROC", 80}, {"DNIZAS70", 1}, {"DNIZAS", 1}, {"DNIZAS100", 1},
                           {"STDZZUS70", 1}, {"STDZZUS80", 2}, {"STDZZUS100", 3}}),
          absence("M", 4, {{"PODSTAWA", 3000}, {"STAWPROC", 80}, {"DNIZAS70", 1}}),
      },
      {});
  poprawstawzadzien(kCkat);
  const std::string z = "dorv12\\zwolnien";
  // A rate is filled only where its day count is nonzero and the rate is still zero, and only for
  // kind C. Absence 3's given rates and absence 4 (kind M) stay as they are.
  EXPECT_EQ(values(z, "STDZZUS70"), (std::vector<std::string>{"70", "700.11", "1", "0"}));
  EXPECT_EQ(values(z, "STDZZUS80"), (std::vector<std::string>{"80", "0", "2", "0"}));
  EXPECT_EQ(values(z, "STDZZUS100"), (std::vector<std::string>{"100", "0", "3", "0"}));
}

std::vector<Field> payrollFields() {
  std::vector<Field> f = {{"TYPPRA", 'N', 1, 0}, {"PODSTSPOL", 'N', 10, 2}};
  for (int i = 1; i <= 25; ++i) f.push_back({"USKLA" + std::to_string(i), 'N', 10, 2});
  return f;
}

Record payrollRecord(int typpra, double podstspol) {
  Record r = {{"TYPPRA", num(typpra)}, {"PODSTSPOL", num(podstspol)}};
  // Each USKLAi holds i, so a base shows exactly which components were summed.
  for (int i = 1; i <= 25; ++i) r.push_back({"USKLA" + std::to_string(i), num(i)});
  return r;
}

TEST_F(RepairsTest, SocialInsuranceBasesAreFilledMonthByMonthUntilAComponentTableIsMissing) {
  std::vector<Field> comp = {{"RODZAJ", 'C', 3, 0}, {"NAZWA", 'C', 10, 0}, {"B", 'C', 1, 0}};
  std::vector<Record> components;
  for (int i = 25; i >= 1; --i) {
    char code[4];
    std::snprintf(code, sizeof code, "u%02d", i);
    // "t" is lowercase, "N" excludes u04, and u05 gets an empty name. u26 has no USKLA field and
    // adds nothing.
    const char* flag = i == 3 ? "t" : i == 4 ? "N" : "T";
    components.push_back({{"RODZAJ", txt(code)}, {"NAZWA", txt(i == 5 ? "" : "skladnik")}, {"B", txt(flag)}});
  }
  components.push_back({{"RODZAJ", txt("u26")}, {"NAZWA", txt("poza")}, {"B", txt("T")}});
  makeTable("dorv12\\miesiace", firmFields("miesiace"),
            {{{"MIESIAC", txt("0703")}}, {{"MIESIAC", txt("0701")}}, {{"MIESIAC", txt("0702")}}});
  for (const char* m : {"0701", "0703"}) {
    const std::string skpl = "dorv12\\skpl" + std::string(m);
    makeTable(skpl, comp, components);
    auto t = table::Table::open(skpl, table::OpenMode::Exclusive);
    t->buildIndex(skpl, "rodzaj");
    t->close();
    // TYPPRA 1 with base 0 and TYPPRA 2 with base 7, as the 0703 tables keep them.
    makeTable("dorv12\\lum" + std::string(m), payrollFields(), {payrollRecord(1, 0), payrollRecord(2, 7)});
  }
  // A nonzero base, 5, is kept. Only the zero one is filled.
  makeTable("dorv12\\lFi0701", payrollFields(), {payrollRecord(1, 5), payrollRecord(1, 0)});
  auto months = table::Table::open("dorv12\\miesiace", table::OpenMode::Exclusive);
  months->buildIndex("dorv12\\miesiace", "miesiac");
  months->close();

  table::selectArea(4);
  uzuppodstspol(kCkat);

  EXPECT_EQ(table::currentArea(), 4);
  // The repair leaves areas 9, 13 and 14 closed and returns to area 4.
  for (int area : {9, 13, 14}) EXPECT_FALSE(table::areaUsed(area));
  EXPECT_EQ(screen::O_LICZ(), 1);
  // 1 + ... + 25 without the fourth (flag N) and the fifth (no name): 316.
  // TYPPRA 2 starts at "f01", which is missing: said once, then from "u01".
  EXPECT_EQ(column("dorv12\\lum0701", "PODSTSPOL"), (std::vector<std::string>{"316", "316"}));
  EXPECT_EQ(shown("klopot z indeksem dla SKPL0701"), 1);
  EXPECT_EQ(column("dorv12\\lFi0701", "PODSTSPOL"), (std::vector<std::string>{"5", "316"}));
  EXPECT_EQ(shown("Brak zbioru dorv12\\skpl0702"), 1);
  EXPECT_EQ(column("dorv12\\lum0703", "PODSTSPOL"), (std::vector<std::string>{"0", "7"}));
}

TEST_F(RepairsTest, DistrictNamesGetACapitalFirstLetterInTheTextCode) {
  const std::string polish = "\xA5" "bc";  // "ąbc" in code page 852
  const std::string given[] = {"mokotow", "Mokotow", polish, "1abc", "", " ab"};
  const std::string wanted[] = {"Mokotow", "Mokotow", polish, "1abc", "", " ab"};
  std::vector<Record> records;
  // Names are stored in the text code, as the repair reads them.
  for (const std::string& g : given) records.push_back({{"DZIELN", txt(text::inkodp(g, 2))}});
  makeTable("dorv12\\baza", {{"NAZWISKO", 'C', 10, 0}, {"DZIELN", 'C', 20, 0}}, records);

  // Only a leading Latin lowercase letter is raised. A digit, a space, an empty name and the
  // code-page-852 letter stay as given.
  robbiglitb(kCkat);

  std::vector<std::string> expected;
  // column returns trimmed text, so the expected values are trimmed the same way.
  for (const std::string& w : wanted) expected.push_back(platform::runtime::rtrim(text::inkodp(w, 2)));
  EXPECT_EQ(column("dorv12\\baza", "DZIELN"), expected);
  EXPECT_EQ(screen::O_LICZ(), 1);
}

std::vector<Field> settingsFields() {
  return {{"STACJA", 'N', 3, 0}, {"WYDRUK", 'N', 3, 0}, {"DRUKUJZERO", 'C', 1, 0}, {"POLA", 'C', 30, 0}};
}

Record settings(int wydruk, const char* zero, std::string pola) {
  return {{"STACJA", num(1)}, {"WYDRUK", num(wydruk)}, {"DRUKUJZERO", txt(zero)}, {"POLA", txt(std::move(pola))}};
}

void makeSettings(const std::vector<Record>& records) {
  makeTable("dorv12\\ster_wyd", settingsFields(), records);
  auto t = table::Table::open("dorv12\\ster_wyd", table::OpenMode::Exclusive);
  // The key joins the station and the printout number, each three characters wide.
  t->buildIndex("dorv12\\ster_wyd", "str(stacja,3) + str(wydruk,3)");
  t->close();
}

TEST_F(RepairsTest, PrintoutFlagsAreFilledAndTheRestOfPolaIsKept) {
  const std::string head(19, 'x');
  makeSettings({settings(13, "", head + " 12345"), settings(5, "N", head + " 67"), settings(7, "N", head + "y"),
                settings(6, "N", head + "z")});
  table::selectArea(3);
  // Empty DRUKUJZERO becomes "T", and "N" is kept. Character 20 of POLA for printout 13 becomes
  // "1" and for printout 5 becomes "0", while printouts 7 and 6 are untouched.
  uzuppoledz("", "dorv12\\ster_wyd");
  EXPECT_EQ(table::currentArea(), 3);
  EXPECT_EQ(column("dorv12\\ster_wyd", "DRUKUJZERO"), (std::vector<std::string>{"T", "N", "N", "N"}));
  EXPECT_EQ(column("dorv12\\ster_wyd", "POLA"),
            (std::vector<std::string>{head + "112345", head + "067", head + "y", head + "z"}));

  // Together these two repairs append "1" to printout 7's POLA after character 20, and set
  // character 17 and character 21 of printout 6's POLA to "1".
  uzuppoletd("", "dorv12\\ster_wyd");
  uzuppoleop("", "dorv12\\ster_wyd");
  std::string six = head + "z1";
  six[16] = '1';
  EXPECT_EQ(column("dorv12\\ster_wyd", "POLA"),
            (std::vector<std::string>{head + "112345", head + "067", head + "y1", six}));
}

TEST_F(RepairsTest, RefusedSettingsTableIsToldInTheAlertBox) {
  makeSettings({settings(13, "", "")});
  // The exclusive holder makes the repair's open fail. "w" answers the alert, whose text names the
  // table once.
  auto holder = table::Table::open("dorv12\\ster_wyd", table::OpenMode::Exclusive);
  keys->pushKeys("w");
  uzuppoleop("", "dorv12\\ster_wyd");
  holder->close();
  EXPECT_EQ(shown("zbioru dorv12\\ster_wyd"), 1);
}

}  // namespace
}  // namespace transfer::testing

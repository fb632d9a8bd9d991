/*
 * Repairs carried firm data in place: each public routine walks one table and rewrites fields
 * derived from other fields. The absence repairs open the payout table beside the absences and
 * keep the two in step through seekFirstPayout. The base filling goes from the month list to each
 * month's component table and then to its payroll lists, and liczpodst reads the last two by
 * alias. The routines that select areas hold an AreaGuard and close the areas they open.
 */
#include "transfer/repairs.h"

#include <cstdio>
#include <string>

#include "platform/failure/failure.h"
#include "platform/fs/path.h"
#include "platform/runtime/number.h"
#include "platform/runtime/strings.h"
#include "platform/table/dbf.h"
#include "platform/table/workarea.h"
#include "screen/alert.h"
#include "screen/failure_codes.h"
#include "screen/guarded.h"
#include "screen/open.h"
#include "screen/window.h"
#include "screen/work_areas.h"
#include "text/textcode.h"
#include "text/tilde.h"
#include "transfer/header_line.h"

namespace transfer {

namespace table = platform::table;
using platform::runtime::roundHalfAway;
using platform::runtime::str;

namespace {

constexpr std::string_view kAbsences = "zwolnien";
// Printouts whose position 20 of POLA is filled with "1".
constexpr std::string_view kPrintsZero = "003.004.008.009.013.014.015.016.019.020.021.027.028";

// Only looks the absences up by alias; when nothing is open under that name, the failure is raised
// as unhandled.
table::Table& absences() {
  table::Table* t = table::aliasTable(kAbsences);
  if (!t)
    platform::unhandled({platform::FailureKind::Missing, "zbi~or nieobecno~sci nie jest otwarty jako zwolnien", ""});
  return *t;
}

// The absence payouts, open in their area with their index file; a refused
// open ends the caller's guarded sequence.
table::Table& openAbsencePayouts(std::string_view ckat) {
  // The payouts table and its index file share the path CKAT + "wypzwol"; the index is what
  // seekFirstPayout seeks in.
  const std::string name = std::string(ckat) + "wypzwol";
  table::selectArea(screen::kAbsencePayoutArea);
  if (!screen::otworz(name, "", screen::kExclusive, screen::kRetrySeconds))
    screen::leave(screen::kFailPreviousVersion);
  table::Table& t = table::current();
  t.attachIndex(name);
  return t;
}

// Positions `payouts` on the first payout of the current absence.
bool seekFirstPayout(table::Table& payouts, const table::Table& absence) {
  // The key is the kind, the person number in six characters and the OD field's stored bytes, so a
  // blank date seeks with blanks; false makes the callers skip the payout step.
  std::string key = absence.text("RODZAJ");
  key += str(absence.number("OSOBA"), 6);
  key += absence.raw(absence.fieldIndex("OD"));  // "YYYYMMDD", or blanks
  return payouts.seek(key);
}

bool blank(std::string_view s) { return platform::runtime::rtrim(s).empty(); }

void alertText(const std::string& text) { screen::alert(text); }

// Opens a per-printout settings table under the name "Cel" with its index
// file; a refused open is told in the alert box.
table::Table* openSettings(std::string_view target) {
  table::selectArea(screen::kPrintTargetArea);
  if (!screen::otworz(target, "Cel", screen::kExclusive, screen::kRetrySeconds)) {
    alertText(text::polek("Brak mo~zliwo~sci otwarcia zbioru " + std::string(target)));
    return nullptr;
  }
  table::Table& t = table::current();
  t.attachIndex(target);
  return &t;
}

// Runs `visit` on every record of the settings table `target`, opened as
// openSettings opens it, then closes the table; the caller's work area is
// current again afterwards.
template <class Visit>
void forEachSetting(std::string_view target, Visit visit) {
  table::AreaGuard keep;
  table::Table* t = openSettings(target);
  if (!t) return;
  for (t->goTop(); !t->eof(); t->skip()) visit(*t);
  table::closeArea(screen::kPrintTargetArea);
}

// POLA with position `pos` (from 1) set to `flag`; every other character
// kept. False when POLA is shorter.
bool setPolaFlag(table::Table& t, size_t pos, char flag) {
  // Example: POLA "ABC" with pos 2 and flag '1' gives "A1C"; pos 4 returns false and leaves the
  // record as it was.
  std::string pola = t.text("POLA");
  if (pola.size() < pos) return false;
  pola[pos - 1] = flag;
  t.setText("POLA", pola);
  return true;
}

bool polaBlankAt(const table::Table& t, size_t pos) {
  std::string pola = t.text("POLA");
  return pola.size() >= pos && pola[pos - 1] == ' ';
}

// One payroll list of a month, each record's base from the components; a
// list that cannot be opened stops the month loop (false).
bool fillPayrollList(const std::string& list, const std::string& components, bool onlyEmpty) {
  if (!platform::fs::isFile(list + ".dbf")) return true;
  table::selectArea(screen::kSecondMonthlyArea);
  if (!screen::otworz(list, "", screen::kExclusive, screen::kRetrySeconds)) {
    alertText("Nie moge otworzyc " + list);
    return false;
  }
  table::Table& t = table::current();
  const std::string listAlias = table::aliasOf(list);
  const std::string componentAlias = table::aliasOf(components);
  for (t.goTop(); !t.eof(); t.skip()) {
    // With onlyEmpty set, a base that is already filled is kept; each record that changes is
    // locked, written and unlocked on its own.
    if (onlyEmpty && t.number("PODSTSPOL") != 0) continue;
    t.lockRecord();
    t.setNumber("PODSTSPOL", liczpodst(listAlias, componentAlias));
    t.commit();
    t.unlockRecord();
  }
  table::closeArea(screen::kSecondMonthlyArea);
  return true;
}

// One month of UZUPPODSTSPOL; false when the month loop stops.
bool fillMonth(std::string_view ckat, const std::string& yy, const std::string& mm) {
  // The month's component table must exist; unlike a missing payroll list, which is passed over,
  // its absence ends the whole month loop.
  const std::string components = std::string(ckat) + "skpl" + yy + mm;
  if (!platform::fs::isFile(components + ".dbf")) {
    alertText("Brak zbioru " + components);
    return false;
  }
  table::selectArea(screen::kMonthlyArea);
  if (!screen::otworz(components, "", screen::kExclusive, screen::kRetrySeconds)) {
    alertText("Nie moge otworzyc " + components);
    return false;
  }
  table::current().attachIndex(components);
  // && stops at the first list that cannot be opened, so "lFi" is not filled when "lum" fails.
  bool go = fillPayrollList(std::string(ckat) + "lum" + yy + mm, components, false) &&
            fillPayrollList(std::string(ckat) + "lFi" + yy + mm, components, true);
  table::closeArea(screen::kMonthlyArea);
  return go;
}

}  // namespace

void poprawzwol160_2_170(std::string_view ckat) {
  table::AreaGuard keep;
  table::Table& abs = absences();
  table::Table& pay = openAbsencePayouts(ckat);
  for (abs.goTop(); !abs.eof(); abs.skip()) {
    const double dnizas = abs.number("DNIZAS");
    const double dniwypl = abs.number("DNIWYPL");
    const double stawproc = abs.number("STAWPROC");
    const double narast = abs.number("NARAST");
    // Example: DNIWYPL 10 and DNIZAS 4 give DNIWYN 6; when DNIZAS is not below DNIWYPL the field
    // keeps its value.
    if (dnizas < dniwypl) abs.setNumber("DNIWYN", dniwypl - dnizas);
    // At 100 % or 70 % the days move into their own counter, DNIZAS is cleared and the rate is
    // copied. At 80 % with NARAST up to 90, only STDZZUS80 gets the rate. At 80 % with NARAST
    // above 91, the days are copied into DNIZAS100 and DNIZAS is kept. None of these applies when
    // DNIZAS is not above 0.
    if (stawproc == 100 && dnizas > 0) {
      abs.setNumber("DNIZAS100", dnizas);
      abs.setNumber("DNIZAS", 0);
      abs.setNumber("STDZZUS100", abs.number("STAWDZIEN"));
    } else if (stawproc == 70 && dnizas > 0) {
      abs.setNumber("DNIZAS70", dnizas);
      abs.setNumber("DNIZAS", 0);
      abs.setNumber("STDZZUS70", abs.number("STAWDZIEN"));
    } else if (stawproc == 80 && dnizas > 0 && narast <= 90) {
      abs.setNumber("STDZZUS80", abs.number("STAWDZIEN"));
    } else if (stawproc == 80 && dnizas > 0 && narast > 91) {
      abs.setNumber("DNIZAS100", dnizas);
      abs.setNumber("STDZZUS100", abs.number("STAWDZIEN"));
    }
    abs.setNumber("CIAGDNI", dniwypl + narast);
    abs.commit();

    if (!seekFirstPayout(pay, abs)) continue;
    // Only the first payout is touched, and only where its own counter is still 0; 70 % is tried
    // before 100 %, so a payout takes at most one of them.
    if (abs.number("DNIZAS70") > 0 && pay.number("DNIZAS70") == 0) {
      pay.setNumber("DNIZAS70", abs.number("DNIZAS70"));
      pay.setNumber("DNIZAS", 0);
    } else if (abs.number("DNIZAS100") > 0 && pay.number("DNIZAS100") == 0) {
      pay.setNumber("DNIZAS100", abs.number("DNIZAS100"));
      pay.setNumber("DNIZAS", 0);
    }
    pay.commit();
  }
  table::closeArea(screen::kAbsencePayoutArea);
}

void poprawmac(std::string_view ckat) {
  table::AreaGuard keep;
  table::Table& abs = absences();
  table::Table& pay = openAbsencePayouts(ckat);
  for (abs.goTop(); !abs.eof(); abs.skip()) {
    // Only absences whose kind begins with "M" and that hold 100 % days are reversed, and their
    // STDZZUS100 rate is cleared with them.
    if (!abs.text("RODZAJ").starts_with("M") || abs.number("DNIZAS100") <= 0) continue;
    abs.setNumber("DNIZAS", abs.number("DNIZAS100"));
    abs.setNumber("DNIZAS100", 0);
    abs.setNumber("STDZZUS100", 0);
    abs.commit();
    if (!seekFirstPayout(pay, abs)) continue;
    // The payout's DNIZAS comes from the payout's own DNIZAS100, not from the absence, and is
    // written without any check.
    pay.setNumber("DNIZAS", pay.number("DNIZAS100"));
    pay.setNumber("DNIZAS100", 0);
    pay.commit();
  }
  table::closeArea(screen::kAbsencePayoutArea);
}

void poprawstawzadzien(std::string_view) {
  table::AreaGuard keep;
  table::Table& abs = absences();
  for (abs.goTop(); !abs.eof(); abs.skip()) {
    if (!abs.text("RODZAJ").starts_with("C")) continue;
    // The daily base is PODSTAWA over 30, rounded half away from zero to 2 places: 3000 gives
    // 100.00, so 70 % gives 70.00 and STAWPROC 80 gives 80.00.
    const double daily = roundHalfAway(abs.number("PODSTAWA") / 30, 2);
    // A rate is written only while it is still 0 and its day counter is above 0, so rates already
    // present are kept.
    if (abs.number("DNIZAS70") > 0 && abs.number("STDZZUS70") == 0)
      abs.setNumber("STDZZUS70", roundHalfAway(daily * 0.7, 2));
    if (abs.number("DNIZAS") > 0 && abs.number("STDZZUS80") == 0)
      abs.setNumber("STDZZUS80", roundHalfAway(daily * (abs.number("STAWPROC") / 100), 2));
    if (abs.number("DNIZAS100") > 0 && abs.number("STDZZUS100") == 0) abs.setNumber("STDZZUS100", daily);
  }
  abs.commit();
}

void uzuppodstspol(std::string_view ckat) {
  table::AreaGuard keep;
  const std::string monthList = std::string(ckat) + "miesiace";
  table::selectArea(screen::kMonthListArea);
  if (!screen::otworz(monthList, "", screen::kExclusive, screen::kRetrySeconds)) {
    alertText("Nie moge otworzyc " + monthList);
    return;
  }
  table::Table& months = table::current();
  months.attachIndex(monthList);
  for (; !months.eof(); months.skip()) {
    const std::string code = months.text("MIESIAC");
    // The year is the first two characters of MIESIAC and the month the last two: "2403" gives yy
    // "24" and mm "03".
    const std::string yy = code.substr(0, std::min<size_t>(2, code.size()));
    const std::string mm = code.size() >= 2 ? code.substr(code.size() - 2) : code;
    // The wait box is closed after each month whatever fillMonth returned; selecting the month
    // list again makes skip() move through the months.
    const int box = screen::czekaj(tMies(mm) + " " + rok(yy) + " - uzupelniam dane");
    const bool go = fillMonth(ckat, yy, mm);
    screen::wselect(box);
    screen::wclose();
    table::selectArea(screen::kMonthListArea);
    if (!go) break;
  }
  table::closeArea(screen::kMonthListArea);
}

double liczpodst(std::string_view list, std::string_view components) {
  table::Table* l = table::aliasTable(list);
  table::Table* c = table::aliasTable(components);
  if (!l || !c)
    platform::unhandled(
        {platform::FailureKind::Missing, "nie ma zbioru otwartego pod nazw~a " + std::string(l ? components : list),
         ""});
  double sum = 0;
  // TYPPRA 1 starts at "u01" and any other value at "f01"; a failed seek is only told in the alert
  // box, and the sum is then read from wherever the table stands.
  if (!c->seek(l->number("TYPPRA") == 1 ? "u01" : "f01"))
    alertText("klopot z indeksem dla " + platform::runtime::upper(table::aliasOf(components)));
  // A record skipped for its blank name still counts, so the i-th record pairs with USkla<i>: a
  // third record that is named and flagged "t" adds USkla3. At most 25 records are read.
  for (int i = 1; i <= 25 && !c->eof(); ++i, c->skip()) {
    if (blank(c->text("NAZWA"))) continue;
    const std::string b = platform::runtime::upper(c->text("B"));
    if (b.starts_with("T")) sum += l->number("USkla" + std::to_string(i));
  }
  return sum;
}

void robbiglitb(std::string_view ckat) {
  table::AreaGuard keep;
  const int box = screen::czekaj(text::polek("Poprawiam dane kadrowe"));
  table::selectArea(screen::kEmployeeArea);
  if (screen::otworz(std::string(ckat) + "baza", "", screen::kExclusive, screen::kRetrySeconds)) {
    table::Table& t = table::current();
    const int field = t.fieldIndex("DZIELN");
    if (field < 0) platform::unhandled({platform::FailureKind::MissingVariable, "nie ma pola DZIELN", t.path()});
    // Decoding and encoding with one selector, and only a to z changing,
    // keeps every other first character's code exactly as it was.
    const int selector = text::defaultSelector();
    for (t.goTop(); !t.eof(); t.skip()) {
      std::string dzieln = t.text(field);
      if (dzieln.empty()) continue;
      // Only the first character is decoded; when it is not a to z after decoding (a capital, for
      // example), the record is left as stored.
      const std::string first = text::outkodp(dzieln.substr(0, 1), selector);
      if (first[0] < 'a' || first[0] > 'z') continue;
      dzieln.replace(0, 1, text::inkodp(platform::runtime::upper(first), selector));
      t.setText(field, dzieln);
    }
    table::closeArea(screen::kEmployeeArea);
  }
  screen::wselect(box);
  screen::wclose();
}

void uzuppoledz(std::string_view, std::string_view target) {
  forEachSetting(target, [](table::Table& t) {
    const bool noZero = blank(t.text("DRUKUJZERO"));
    const bool pos20 = polaBlankAt(t, 20);
    if (!noZero && !pos20) return;
    t.lockRecord();
    if (noZero) t.setText("DRUKUJZERO", "T");
    if (pos20) {
      char number[16];
      // WYDRUK becomes three digits: 8 gives "008", which is in the list, so '1'; 5 gives "005",
      // which is not, so '0'. Three characters with no dot can match only a whole entry of the
      // list.
      std::snprintf(number, sizeof number, "%03d", static_cast<int>(t.number("WYDRUK")));
      setPolaFlag(t, 20, kPrintsZero.find(number) != std::string_view::npos ? '1' : '0');
    }
    t.unlockRecord();
  });
}

void uzuppoletd(std::string_view, std::string_view target) {
  forEachSetting(target, [](table::Table& t) {
    if (!polaBlankAt(t, 21)) return;
    t.lockRecord();
    setPolaFlag(t, 21, '1');
    t.unlockRecord();
    t.commit();
  });
}

void uzuppoleop(std::string_view, std::string_view target) {
  forEachSetting(target, [](table::Table& t) {
    // Position 17 is set for printout 6 whatever it held; when POLA is shorter than 17,
    // setPolaFlag returns false and the record is left as it was.
    if (t.number("WYDRUK") != 6) return;
    t.lockRecord();
    setPolaFlag(t, 17, '1');
    t.unlockRecord();
  });
}

}  // namespace transfer

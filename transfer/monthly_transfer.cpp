/*
 * Carries each month's payroll tables of a firm from the previous installation into the firm
 * directory. transferMonths walks the month list "miesiace" in its index order and runs the
 * fourteen families of kFamilies, in order, through transferFamily for every month code yymm. For
 * each family, transferFamily makes the new table prefix+yymm anew from an office template's
 * structure or a fixed field list, then appends the old copy's records, builds the family's index
 * files and runs its extra step. All steps share the FirmSession (paths, wait box, log) and the
 * three work areas of screen/work_areas. A refused open throws LeaveLoop; where the whole transfer
 * is given up, a failure code is passed to screen::leave instead.
 */
#include "transfer/monthly_transfer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fs/path.h"
#include "platform/runtime/number.h"
#include "platform/runtime/strings.h"
#include "platform/table/dbf.h"
#include "platform/table/workarea.h"
#include "screen/alert.h"
#include "screen/failure_codes.h"
#include "screen/guarded.h"
#include "screen/open.h"
#include "screen/work_areas.h"
#include "text/tilde.h"
#include "transfer/field_map.h"
#include "transfer/header_line.h"

namespace transfer {

namespace table = platform::table;
using table::Field;

namespace {

// Key texts are written into the index files byte for byte, so the spacing and letter case that
// differ between families here must stay as listed. kLum, kDwd and kEldo spell out their own keys
// instead of using these shared ones.
constexpr std::string_view kNameKey = "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)";
constexpr std::string_view kNr1Key = "left(str(nrdorv,3),1) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)";
constexpr std::string_view kNr2Key = "left(str(nrdorv,3),2) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)";
constexpr std::string_view kNr3Key = "str(nrdorv,3) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)";

// Index file prefixes (the month code follows) and key texts.
constexpr IndexFile kSkpl[] = {{"skpl", "rodzaj"}};
constexpr IndexFile kStru[] = {{"stru", "nr"}};
constexpr IndexFile kLum[] = {
    {"lum", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"pu1", "left(str(nrdorv,3),1)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"pu2", "left(str(nrdorv,3),2)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"pu3", "str(nrdorv,3)+duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"wum", "wskaznik"},
};
constexpr IndexFile kLfi[] = {{"lfi", kNameKey}, {"pf1", kNr1Key}, {"pf2", kNr2Key}, {"pf3", kNr3Key}, {"wfi", "wskaznik"}};
constexpr IndexFile kZal[] = {{"zal", kNameKey}, {"zal1", kNr1Key}, {"zal2", kNr2Key}, {"zal3", kNr3Key}, {"wzal", "wskaznik"}};
constexpr IndexFile kZa[] = {{"za", kNameKey}, {"za1", kNr1Key}, {"za2", kNr2Key}, {"za3", kNr3Key}, {"wza", "osoba"}};
constexpr IndexFile kRn[] = {{"rn", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"}, {"rnw", "osoba"}};
constexpr IndexFile kDwd[] = {
    {"dwd", "DuzeP(Nazwisko)+DuzeP(Imiona)+DToC(DataUr)"},
    {"dwd1", "Left(Str(NrDorv,3),1)+DuzeP(Nazwisko)+DuzeP(Imiona)+DToC(DataUr)"},
    {"dwd2", "Left(Str(NrDorv,3),2)+DuzeP(Nazwisko)+DuzeP(Imiona)+DToC(DataUr)"},
    {"dwd3", "Str(NrDorv,3)+DuzeP(Nazwisko)+DuzeP(Imiona)+DToC(DataUr)"},
    {"wdwd", "Osoba"},
};
// Every eldo key starts with str(wskaznik,3), so records sort by wskaznik first and then as in the
// other families.
constexpr IndexFile kEldo[] = {
    {"eldo", "str(wskaznik,3) + duzep(nazwisko)+duzep(imiona) + dtoc(dataur)"},
    {"pd1", "str(wskaznik,3) + left(str(nrdorv,3),1) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"pd2", "str(wskaznik,3) + left(str(nrdorv,3),2) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"pd3", "str(wskaznik,3) + str(nrdorv,3) +duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"},
    {"wd", "osoba"},
};
constexpr IndexFile kWsp1[] = {{"wsp1", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"}, {"osp1", "osoba"}};
constexpr IndexFile kWsp2[] = {{"wsp2", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"}, {"osp2", "osoba"}};
constexpr IndexFile kAkos[] = {{"akos", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)"}};
constexpr IndexFile kAkop[] = {{"akop", "str(osoba,6)"}};
constexpr IndexFile kLzas[] = {
    {"lzas", "duzep(nazwisko)+duzep(imiona)+dtoc(dataur) + upper(rodzaj)"},
    {"ozas", "osoba"},
    {"rzas", "rodzaj + str(osoba,6)"},
};

using St = Structure;
using Rf = Refused;
using MX = MonthExtra;
// S is the empty kSameBox text: the family keeps the wait box that an earlier family opened. lfi
// through wsp2 therefore run under the box opened for lum.
constexpr const char* S = kSameBox;

// The families in the order of transfer.
// clang-format off
constexpr MonthlyFamily kFamilies[] = {
//  #   prefix  wait box                                                structure   source      alias       template refused  message                                            index files  other steps
  { 1, "skpl", {true,  " - pliki konfiguracyjne"},                    St::Template, "skladpla", "skladpla", Rf::LeaveLoop,   "",                                                kSkpl, MX::PayComponents},
  { 2, "stru", {true,  " - struktura organizacyjna"},                 St::Template, "struktur", "",         Rf::EndTransfer, "",                                                kStru, MX::None},
  { 3, "lum",  {true,  " - listy p~lac"},                             St::Template, "lisp",     "",         Rf::LeaveLoop,   "",                                                kLum,  MX::PayrollCount},
  { 4, "lfi",  {false, S},                                            St::Template, "lisp",     "",         Rf::LeaveLoop,   "",                                                kLfi,  MX::None},
  { 5, "zal",  {false, S},                                            St::Template, "zal",      "",         Rf::LeaveLoop,   "",                                                kZal,  MX::None},
  { 6, "za",   {false, S},                                            St::Fixed,    "za",       "",         Rf::LeaveLoop,   "Nie mog~e przeniesc listy wyp~lat zarz~adu",      kZa,   MX::None},
  { 7, "rn",   {false, S},                                            St::Template, "RadyNad",  "",         Rf::LeaveLoop,   "",                                                kRn,   MX::None},
  { 8, "dwd",  {false, S},                                            St::Fixed,    "dwd",      "",         Rf::LeaveLoop,   "Nie mog~e przenie~s~c listy wyp~lat dywidend",    kDwd,  MX::None},
  { 9, "eldo", {false, S},                                            St::Template, "eldo",     "",         Rf::LeaveLoop,   "",                                                kEldo, MX::None},
  {10, "wsp1", {false, S},                                            St::Template, "wsp",      "",         Rf::LeaveLoop,   "",                                                kWsp1, MX::SalaryFlags},
  {11, "wsp2", {false, S},                                            St::Template, "wsp",      "",         Rf::LeaveLoop,   "",                                                kWsp2, MX::SalaryFlags},
  {12, "akos", {false, "Przenosz~e akordowe karty pracy"},            St::Template, "akos",     "",         Rf::EndTransfer, "",                                                kAkos, MX::None},
  {13, "akop", {false, S},                                            St::Template, "akop",     "",         Rf::EndTransfer, "",                                                kAkop, MX::None},
  {14, "lzas", {false, "Przenosz~e listy zas~lkowe niepracownik~ow"}, St::Template, "lzas",     "",         Rf::EndTransfer, "",                                                kLzas, MX::None},
};
// clang-format on

// The management payout list "za".
const Field kZaFields[] = {
    {"osoba", 'N', 6, 0},    {"nazwisko", 'C', 32, 0}, {"imiona", 'C', 15, 0},  {"imie2", 'C', 15, 0},
    {"dataur", 'D', 8, 0},   {"nrdorv", 'N', 3, 0},    {"wynagro", 'N', 10, 2}, {"procpod", 'N', 5, 2},
    {"podatek", 'N', 10, 2}, {"kontop", 'L', 1, 0},    {"przelew", 'N', 10, 2}, {"dowypl", 'N', 10, 2},
    {"rodzpod", 'N', 1, 0},  {"stanow", 'C', 44, 0},   {"KosztUz", 'N', 9, 2},
};

// The dividend payout list "dwd": "za" without KosztUz, dowypl 9 wide.
const Field kDwdFields[] = {
    {"osoba", 'N', 6, 0},    {"nazwisko", 'C', 32, 0}, {"imiona", 'C', 15, 0},  {"imie2", 'C', 15, 0},
    {"dataur", 'D', 8, 0},   {"nrdorv", 'N', 3, 0},    {"wynagro", 'N', 10, 2}, {"procpod", 'N', 5, 2},
    {"podatek", 'N', 10, 2}, {"kontop", 'L', 1, 0},    {"przelew", 'N', 10, 2}, {"dowypl", 'N', 9, 2},
    {"rodzpod", 'N', 1, 0},  {"stanow", 'C', 44, 0},
};

// Only these four components are renamed, and only in months that renamesAllowances accepts. A
// component the month lacks is not added by the rename.
constexpr ComponentName kAllowanceNames[] = {
    {"z06", "Dod: ur. dziecka"},
    {"z07", "Dod:rehab.niespr"},
    {"z08", "Dod:start szkoly"},
    {"z09", "Dod:szk.poza mia"},
};

// Leaving the month loop early: the firm's transfer goes on after it.
struct LeaveLoop {};

// Opens exclusively with the usual retry. A refusal throws LeaveLoop, so a failure at any caller
// ends the whole month loop, not just the current family.
table::Table& openOrLeave(std::string_view name, std::string_view alias) {
  if (!screen::otworz(name, alias, screen::kExclusive, screen::kRetrySeconds)) throw LeaveLoop{};
  table::current().replaceLinks();  // nothing written through a link (dbf.h)
  return table::current();
}

// Each file is named by the session's new-copy path of prefix plus month code: "pu1" with "0407"
// gives "pu10407". The files are built in the span's order.
void buildIndexes(table::Table& t, const FirmSession& s, std::span<const IndexFile> indexes, const std::string& yymm) {
  for (const IndexFile& i : indexes) t.buildIndex(s.newCopy(std::string(i.name) + yymm), i.keyText);
}

// The end-of-table record number after going to the last visible record.
unsigned countAtEnd(table::Table& t) {
  t.goBottom();
  unsigned n = t.recno();
  // The count is taken before this move. The table is left at its first record for the reading or
  // filling that follows.
  t.goTop();
  return n;
}

// The office template's components the month lacks, then the new allowance
// names for months from May 2004 on.
void mergeMonthComponents(table::Table& month, table::Table& tmpl, const FirmSession& s, const std::string& yymm) {
  // Fields are matched by name between the template and the month table. The seek on RODZAJ uses
  // the rodzaj index that transferFamily builds before calling this, so components already in the
  // month are not appended again.
  const FieldMap fields(tmpl, month);
  for (tmpl.goTop(); !tmpl.eof(); tmpl.skip()) {
    if (month.seek(tmpl.text("RODZAJ"))) continue;
    month.appendBlank();
    fields.copy(tmpl, month);
  }
  // The index file is built again once the appends are done, from the table as it now stands.
  buildIndexes(month, s, kSkpl, yymm);
  if (!renamesAllowances(yymm)) return;
  for (const ComponentName& c : kAllowanceNames)
    if (month.seek(c.rodzaj)) month.setText("NAZWA", c.nazwa);
}

// Only blank SKLAFP values become "T"; a non-blank flag carried over from the old copy is kept.
void fillSalaryFlags(table::Table& t) {
  for (t.goTop(); !t.eof(); t.skip())
    if (platform::runtime::rtrim(t.text("SKLAFP")).empty()) t.setText("SKLAFP", "T");
}

// Copies the open template's field definitions in their order, giving the new table the template's
// structure.
std::vector<Field> fieldsOf(const table::Table& t) {
  std::vector<Field> fields;
  for (int i = 0; i < t.fieldCount(); ++i) {
    const Field& f = t.field(i);
    fields.push_back({f.name, f.type, f.length, f.decimals});
  }
  return fields;
}

// One family of one month.
void transferFamily(FirmSession& s, const MonthlyFamily& f, const std::string& yymm) {
  // For example, prefix "lum" and month "0407" give "lum0407", which the session resolves to the
  // old and the new path.
  const std::string name = std::string(f.prefix) + yymm;
  const std::string oldName = s.oldCopy(name);
  const std::string newName = s.newCopy(name);
  // Without an old .dbf the family is skipped, and its new copy is neither made anew nor opened.
  if (!platform::fs::isFile(oldName + ".dbf")) return;
  // The new table is made anew before the refill: an old copy that is the
  // new table itself would be lost.
  if (platform::fs::sameFile(oldName + ".dbf", newName + ".dbf")) screen::leave(screen::kFailPreviousVersion);
  // ... and the old copy is proven before the new one is made anew, so a
  // damaged old copy leaves the new one as it was.
  table::Table::proveSource(oldName);

  unsigned before = 0;
  // For the payroll list, the old copy's record count is taken first, in the monthly area, for the
  // log line written after the refill. A refused open here ends the month loop.
  if (f.extra == MonthExtra::PayrollCount) {
    table::selectArea(screen::kMonthlyArea);
    before = countAtEnd(openOrLeave(oldName, ""));
  }

  // The new table normally goes in the monthly area. For skpl the template must stay open there
  // for the component merge, so the new table takes the second area.
  int area = screen::kMonthlyArea;
  if (f.structure == Structure::Template) {
    table::selectArea(screen::kMonthlyArea);
    // A refused template open gives up the transfer with kFailExit for the EndTransfer families
    // (struktur, akos, akop, lzas). For any other family it ends the month loop.
    if (!screen::otworz(f.source, f.templateAlias, screen::kExclusive, screen::kRetrySeconds)) {
      if (f.templateRefused == Refused::EndTransfer) screen::leave(screen::kFailExit);
      throw LeaveLoop{};
    }
    // The new table is made anew with the template's structure, before the template is closed.
    table::Table::create(newName, fieldsOf(table::current()));
    if (f.extra == MonthExtra::PayComponents) {
      area = screen::kSecondMonthlyArea;
    } else {
      // The template is closed at once unless the component merge still needs it.
      table::closeArea(screen::kMonthlyArea);
    }
  } else {
    // The fixed families za and dwd take their field lists from fixedStructure. The file check
    // afterwards is how a failed create is noticed; it is reported with the family's message.
    auto fields = fixedStructure(f.source);
    table::Table::create(newName, std::vector<Field>(fields.begin(), fields.end()));
    if (!platform::fs::isFile(newName + ".dbf")) {
      screen::walert(text::polek(f.message));
      throw LeaveLoop{};
    }
  }

  table::selectArea(area);
  table::Table& t = openOrLeave(newName, "");
  // The refill appends the old copy's records into the table just made. The exclusive open means a
  // table held elsewhere ends the month loop.
  t.appendFrom(oldName);
  if (f.extra == MonthExtra::PayrollCount) {
    const unsigned after = countAtEnd(t);
    s.log.line(payrollLogLine(oldName, before, after));
  }
  // Index files are built only after the refill, so they cover the appended records. The
  // PayComponents merge below seeks on the rodzaj index built here.
  buildIndexes(t, s, f.indexes, yymm);
  if (f.extra == MonthExtra::PayComponents) {
    // The template is still open in kMonthlyArea and is closed as soon as the merge is done.
    mergeMonthComponents(t, *table::areaTable(screen::kMonthlyArea), s, yymm);
    table::closeArea(screen::kMonthlyArea);
  }
  if (f.extra == MonthExtra::SalaryFlags) fillSalaryFlags(t);
  // Only the new table's area is closed here; the monthly area has already been closed on every
  // path.
  table::closeArea(area);
}

}  // namespace

std::span<const MonthlyFamily> monthlyFamilies() { return kFamilies; }

// Only "za" and "dwd" have fixed lists; any other name gives an empty span.
std::span<const Field> fixedStructure(std::string_view name) {
  if (name == "za") return kZaFields;
  if (name == "dwd") return kDwdFields;
  return {};
}

std::span<const ComponentName> allowanceNames() { return kAllowanceNames; }

// For example, "0407" qualifies: 4 < 50 and "0407" >= "0405". "0312" fails the comparison. "9912"
// fails the first test even though it compares above "0405".
bool renamesAllowances(std::string_view yymm) {
  return platform::runtime::val(yymm.substr(0, std::min<size_t>(2, yymm.size()))) < 50 && yymm >= "0405";
}

// For example, counts 120 and 118 give the old name, two blanks, str(120,5), "-> " and str(118,5).
std::string payrollLogLine(std::string_view oldName, unsigned before, unsigned after) {
  return std::string(oldName) + "  " + platform::runtime::str(before, 5) + "-> " + platform::runtime::str(after, 5);
}

void transferMonths(FirmSession& s) {
  table::selectArea(screen::kMonthListArea);
  // The month list must open; otherwise the transfer is given up with kFailPreviousVersion.
  if (!screen::otworz(s.newCopy("miesiace"), "", screen::kExclusive, screen::kRetrySeconds))
    screen::leave(screen::kFailPreviousVersion);
  table::Table& months = table::current();
  months.attachIndex(s.newCopy("miesiace"));  // the only index: month order, on the first month

  try {
    while (!months.eof()) {
      const std::string code = months.text("MIESIAC");
      // A code such as "0407" gives yy "04" and mm "07". A code shorter than two characters is
      // used whole for both.
      const std::string yy = code.substr(0, std::min<size_t>(2, code.size()));
      const std::string mm = code.size() >= 2 ? code.substr(code.size() - 2) : code;
      // The month part is the month's name and the four-digit year. It heads the box text of
      // families marked withMonth.
      const std::string monthPart = tMies(mm) + " " + rok(yy);
      for (const MonthlyFamily& f : kFamilies) {
        // A non-empty text opens a new box. kSameBox leaves the earlier family's box open, so
        // lum's box stays up through wsp2.
        if (*f.wait.text != '\0') s.wait.open(text::polek((f.wait.withMonth ? monthPart : "") + f.wait.text));
        transferFamily(s, f, yy + mm);
      }
      // Each month's box is closed after its fourteen families, so the next month's skpl opens a
      // box of its own.
      s.wait.close();
      // transferFamily leaves other areas selected, so the month list's area is made current again
      // before moving to the next month.
      table::selectArea(screen::kMonthListArea);
      months.skip();
    }
  } catch (const LeaveLoop&) {
    // LeaveLoop skips the rest of this month and all later months; the box still open is closed
    // here.
    s.wait.close();
  }
  // Whatever the loop leaves open (the month list, a template) is closed.
  table::closeArea(screen::kSecondMonthlyArea);
  table::closeArea(screen::kMonthlyArea);
  table::closeArea(screen::kMonthListArea);
}

}  // namespace transfer

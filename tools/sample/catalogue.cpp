/*
 * Holds the fixed catalogue of field and table definitions as constant arrays, and answers
 * questions about them by name, always comparing names without regard to case. `addRoutineFields`
 * merges the definitions listed for a table into a caller's list of field plans, resizing fields
 * it already has and appending the rest. `extraTables` and `monthlyTemplates` return spans over
 * fixed arrays that live for the whole program. The only state built at run time is the payroll
 * list, constructed on its first use.
 */
#include "tools/sample/catalogue.h"

#include <strings.h>

#include <cstdio>
#include <string>

namespace sample {
namespace {

// Lengths are compared first, so `strncasecmp` never reads past the end of the shorter view, and
// views without a terminator are fine; "BazGmin" matches "bazgmin".
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Fields that the routines use in the converted tables.
struct TableFields {
  std::string_view table;
  std::span<const FieldDef> fields;
};

// The firm list: the columns of the firm list's address, the fields the
// office-wide transfer sets and reads.
constexpr FieldDef kBazza[] = {
    {"KOD", 'C', 6},     {"DOM", 'C', 6},       {"MIESZK", 'C', 5},     {"ULGAPOD", 'N', 1},
    {"PITBRUTTO", 'C', 1}, {"WTYPDOKTOZ", 'N', 1}, {"WNRDOW", 'C', 10},
};
// Insurance titles: a four-digit code and a name of 72 characters, both coded.
constexpr FieldDef kTytub[] = {{"KOD", 'C', 4}, {"NAZWA", 'C', 72}};
constexpr FieldDef kBazGmin[] = {{"KOD", 'C', 7}};
constexpr FieldDef kMiesiace[] = {{"WSKLAFP", 'C', 1}};
constexpr FieldDef kGrsSlow[] = {{"WSKAZNIK", 'N', 4}};
// One array serves two tables: `kYearAndPerson` is used by "pit11" and "pit40", and
// `kPayComponents` by "skladpla" and "skpl".
constexpr FieldDef kYearAndPerson[] = {{"MIESIAC", 'C', 4}, {"OSOBA", 'N', 6}};
constexpr FieldDef kPayComponents[] = {{"RODZAJ", 'C', 3}, {"B", 'C', 1}};

// A payout, as an older contract record carries it and a payout record
// receives it (28 fields), and the contract's sum of its payouts.
#define PAYOUT_FIELDS                                                                                  \
  {"OSOBA", 'N', 6}, {"DATAWYP", 'D', 8}, {"SPOSPLA", 'C', 1}, {"DNIPLA", 'N', 3},                     \
      {"BRUTTO", 'N', 10, 2}, {"KOSZTY", 'N', 10, 2}, {"KOSZTY1", 'N', 10, 2}, {"STAWPOD", 'N', 5, 2}, \
      {"KWOPOD", 'N', 10, 2}, {"DOWYPL", 'N', 10, 2}, {"S_EM", 'N', 9, 2}, {"S_REN", 'N', 9, 2},       \
      {"S_CHOR", 'N', 9, 2}, {"S_ZDROW", 'N', 9, 2}, {"S_ZDROW1", 'N', 9, 2}, {"PROC_EM", 'N', 5, 2},  \
      {"PROC_REN", 'N', 5, 2}, {"PROC_CHOR", 'N', 5, 2}, {"PROC_ZDROW", 'N', 5, 2},                    \
      {"PROCZDROW1", 'N', 5, 2}, {"SUMSKLA", 'N', 10, 2}, {"PODSTEM", 'N', 10, 2}, {"NARAST", 'N', 3}, \
      {"DORV_FP", 'C', 1}, {"GOTOWKA", 'L', 1}, {"NAKONTO", 'L', 1}, {"BEZSPOL", 'L', 1},             \
      {"OFFSET", 'N', 6}
// 30 fields in all: the contract's id and payout sum, then the 28 payout fields; "zlecone" and
// "dziela" share it.
constexpr FieldDef kContracts[] = {{"IDUMOWY", 'N', 8}, {"SUMAWYPLBR", 'N', 12, 2}, PAYOUT_FIELDS};

// Absences: the day counts and daily rates of the data repairs.
constexpr FieldDef kZwolnien[] = {
    {"RODZAJ", 'C', 1},      {"PODSTAWA", 'N', 10, 2},  {"STAWPROC", 'N', 3},      {"STAWDZIEN", 'N', 8, 2},
    {"DNIZAS", 'N', 3},      {"DNIZAS70", 'N', 3},      {"DNIZAS100", 'N', 3},     {"DNIWYPL", 'N', 3},
    {"DNIWYN", 'N', 3},      {"NARAST", 'N', 3},        {"CIAGDNI", 'N', 3},       {"STDZZUS70", 'N', 8, 2},
    {"STDZZUS80", 'N', 8, 2}, {"STDZZUS100", 'N', 8, 2},
};
constexpr FieldDef kWsp[] = {{"SKLAFP", 'C', 1}};

// Every entry whose name matches is applied, so a name listed twice would get both lists, the
// later one winning for shared field names.
constexpr TableFields kConvertedTableFields[] = {
    {"bazza", kBazza},        {"tytub", kTytub},           {"BazGmin", kBazGmin},
    {"miesiace", kMiesiace},  {"grs_slow", kGrsSlow},      {"pit11", kYearAndPerson},
    {"pit40", kYearAndPerson}, {"skladpla", kPayComponents}, {"skpl", kPayComponents},
    {"zlecone", kContracts},  {"dziela", kContracts},      {"zwolnien", kZwolnien},
    {"wsp1", kWsp},           {"wsp2", kWsp},
};

// The payroll lists: kind of worker, the 25 component amounts and the
// social-insurance base (the data repairs compute it from them).
const std::vector<FieldDef>& payrollListFields() {
  // The lambda runs once, on the first call; every later call returns the same vector.
  static const std::vector<FieldDef> fields = [] {
    // `FieldDef` only holds a view of its name, so the built strings must outlive the vector; a
    // local array would leave the names pointing at freed storage.
    static std::string names[25];
    std::vector<FieldDef> out = {{"TYPPRA", 'N', 1}};
    for (int i = 0; i < 25; ++i) {
      // This gives "USKLA1" to "USKLA25"; with "TYPPRA" and "PODSTSPOL" the list has 27 fields.
      names[i] = "USKLA" + std::to_string(i + 1);
      out.push_back({names[i], 'N', 10, 2});
    }
    out.push_back({"PODSTSPOL", 'N', 10, 2});
    return out;
  }();
  return fields;
}

// Tables that no conversion list names.
constexpr FieldDef kCodeList[] = {{"ZESTAW", 'N', 4}, {"WSKAZNIK", 'N', 4}, {"NAZWA", 'C', 30, 0, true}};
// The fifth member, `true`, marks NAZWA as a character field holding Polish text.
constexpr FieldDef kNamedList[] = {{"WSKAZNIK", 'N', 4}, {"NAZWA", 'C', 30, 0, true}};
constexpr FieldDef kWskaz0[] = {{"TYTUB", 'N', 6}};
constexpr FieldDef kWDruk[] = {{"STACJA", 'N', 3}, {"WYDRUK", 'N', 3}, {"NAZWA", 'C', 30, 0, true}};
constexpr FieldDef kPLiczby[] = {{"NR", 'N', 4}, {"NAZWA", 'C', 30, 0, true}, {"WARTOSC", 'N', 12, 2}};
constexpr FieldDef kKWydruk[] = {
    {"STACJA", 'N', 3}, {"WYDRUK", 'N', 3}, {"NAZWA", 'C', 30, 0, true}, {"DRUKUJZERO", 'C', 1}, {"POLA", 'C', 30},
};
// A counter table (`Size::One`): it gets one record.
constexpr FieldDef kWskaznik[] = {{"IDZLEC", 'N', 8}, {"IDDZIELA", 'N', 8}};
// The contract layout without SUMAWYPLBR: the id plus the 28 payout fields, 29 in all.
constexpr FieldDef kPayouts[] = {{"IDUMOWY", 'N', 8}, PAYOUT_FIELDS};
#undef PAYOUT_FIELDS
constexpr FieldDef kYearPerson[] = {{"ROK", 'C', 4}, {"OSOBA", 'N', 6}, {"KWOTA", 'N', 12, 2}};
constexpr FieldDef kYear[] = {{"ROK", 'C', 4}, {"KWOTA", 'N', 12, 2}};
constexpr FieldDef kDatyRP7[] = {{"OSOBA", 'N', 6}, {"KOD", 'C', 2}, {"OD", 'D', 8}, {"DO", 'D', 8}};
constexpr FieldDef kWzRP7[] = {{"NAZWA", 'C', 40, 0, true}, {"MIEJSC", 'C', 25, 0, true}};
constexpr FieldDef kWypzwol[] = {
    {"RODZAJ", 'C', 1},  {"OSOBA", 'N', 6},    {"OD", 'D', 8},        {"MIESIAC", 'C', 4},
    {"DNIZAS", 'N', 3},  {"DNIZAS70", 'N', 3}, {"DNIZAS100", 'N', 3}, {"KWOTA", 'N', 12, 2},
};
constexpr FieldDef kDatyZatr[] = {{"OSOBA", 'N', 6}, {"OD", 'D', 8}, {"DO", 'D', 8}, {"STANOW", 'C', 30, 0, true}};
constexpr FieldDef kPZdarzDt[] = {{"IDPRAC", 'N', 6}, {"IDZDARZ", 'N', 6}, {"DATA", 'D', 8}};

// Kept in this order, which is the order `extraTables` returns; "p_liczby" is the only entry with
// `Place::Both`.
constexpr ExtraTable kExtraTables[] = {
    {"warz", Place::Office, Size::Records, kCodeList},
    {"polaz", Place::Office, Size::Records, kCodeList},
    {"warunki", Place::Office, Size::Records, kNamedList},
    {"pola", Place::Office, Size::Records, kNamedList},
    {"wskaz0", Place::Office, Size::One, kWskaz0},
    {"w_druk", Place::Office, Size::Records, kWDruk},
    {"p_liczby", Place::Both, Size::Records, kPLiczby},
    {"k_wydruk", Place::Firm, Size::Records, kKWydruk},
    {"wskaznik", Place::Firm, Size::One, kWskaznik},
    {"WypZlec", Place::Firm, Size::Records, kPayouts},
    {"WypDziel", Place::Firm, Size::Records, kPayouts},
    {"RRP", Place::Firm, Size::Records, kYearPerson},
    {"pit4R", Place::Firm, Size::Records, kYear},
    {"pit8AR", Place::Firm, Size::Records, kYear},
    {"zusirb", Place::Firm, Size::Records, kYear},
    {"IFT1", Place::Firm, Size::Records, kYearPerson},
    {"DatyRP7", Place::Firm, Size::Records, kDatyRP7},
    {"SklRP7", Place::Firm, Size::Records, kYearPerson},
    {"WzRP7", Place::Firm, Size::Records, kWzRP7},
    {"wypzwol", Place::Firm, Size::Records, kWypzwol},
    {"DatyZatr", Place::Firm, Size::Records, kDatyZatr},
    {"PZdarzDt", Place::Firm, Size::Records, kPZdarzDt},
};

// Each entry is a template name, then the family whose structure it copies; for example "wsp"
// takes the structure of "wsp1", and "lisp" that of "lum".
constexpr MonthlyTemplate kMonthlyTemplates[] = {
    {"lisp", "lum"}, {"RadyNad", "rn"}, {"eldo", "eldo"}, {"wsp", "wsp1"},
    {"akos", "akos"}, {"akop", "akop"}, {"lzas", "lzas"}, {"zal", "zal"},
};

}  // namespace

// This is the only place the `polish` flag is set on a plan; `apply` leaves that flag as it was
// when it resizes an existing field.
FieldPlan fieldPlan(const FieldDef& d) {
  FieldPlan f;
  f.field.name = std::string(d.name);
  f.field.type = d.type;
  f.field.length = d.length;
  f.field.decimals = d.decimals;
  f.polish = d.polish;
  return f;
}

namespace {

// Only the first field with a matching name is changed, and its own spelling and `polish` flag are
// kept. For example, an existing "kod" C 5 meeting KOD C 6 from `kBazza` becomes "kod" C 6. A name
// not found is appended at the end, in definition order.
void apply(const FieldDef& d, std::vector<FieldPlan>& fields) {
  for (FieldPlan& f : fields)
    if (sameName(f.field.name, d.name)) {
      f.field.type = d.type;
      f.field.length = d.length;
      f.field.decimals = d.decimals;
      return;
    }
  fields.push_back(fieldPlan(d));
}

}  // namespace

// Conversion-list fields are merged first, then the payroll fields, which only "lum" and "lfi"
// get; a name found in neither gets nothing and leaves `fields` unchanged.
void addRoutineFields(std::string_view table, std::vector<FieldPlan>& fields) {
  for (const TableFields& t : kConvertedTableFields)
    if (sameName(t.table, table))
      for (const FieldDef& d : t.fields) apply(d, fields);
  if (sameName(table, "lum") || sameName(table, "lfi"))
    for (const FieldDef& d : payrollListFields()) apply(d, fields);
}

std::span<const ExtraTable> extraTables() { return kExtraTables; }

std::span<const MonthlyTemplate> monthlyTemplates() { return kMonthlyTemplates; }

// True for every name except "temdziel" in any case, including the empty name.
bool hasOfficeTemplate(std::string_view firmTable) { return !sameName(firmTable, "temdziel"); }

// Exactly three names, in any case; every other name gives false.
bool templateWithRecords(std::string_view name) {
  return sameName(name, "k_wydruk") || sameName(name, "skladpla") || sameName(name, "p_liczby");
}

}  // namespace sample

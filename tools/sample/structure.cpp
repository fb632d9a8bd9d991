/*
 * Derives the field list of a generated table from its conversion list and the key texts of its
 * index files. deriveStructure adds the configuration key fields first, then each listed field,
 * then any other fields the index keys name, then optional extra fields. keyFields reads a key
 * text with a stack of open calls, so a name takes its type from the function whose first argument
 * it is; addKeyFields turns those uses into fields, reusing a field already planned after checking
 * its type. Names are matched lower case but stored upper case, which is why findPlan upper-cases
 * its argument.
 */
#include "tools/sample/structure.h"

#include <cctype>
#include <stdexcept>
#include <string>

namespace sample {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// substr clamps at the end of s, so a prefix longer than s simply compares unequal.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Memo fields: the tables that keep a memo file, and which of their listed
// texts live in it.
struct MemoRow {
  std::string_view table;
  std::string_view field;
};
// Table and field names are lower case; isMemo and hasMemoFile compare them exactly, so callers
// must lower-case first.
constexpr MemoRow kMemoFields[] = {
    {"wzswiad", "tresc"},
    {"wzumpra", "warunki"},   {"wzumpra", "pouczenie"},
    {"parkonzl", "paragrafy"},
    {"parkondz", "paragrafy"},
    {"umowyprc", "warunki"},  {"umowyprc", "pouczenie"},
    {"swiadprc", "tresc"},
    {"kontrole", "zakreskont"}, {"kontrole", "zaleckont"}, {"kontrole", "opisrealiz"},
};

bool isMemo(std::string_view table, std::string_view field) {
  for (const MemoRow& r : kMemoFields)
    if (r.table == table && r.field == field) return true;
  return false;
}

bool hasMemoFile(std::string_view table) {
  for (const MemoRow& r : kMemoFields)
    if (r.table == table) return true;
  return false;
}

// Width of a listed text field, by what its name says it holds.
struct WidthRow {
  std::string_view name;  // exact name, or a prefix when it ends in '*'
  uint16_t width;
};
// The first matching row wins, so order matters: "rejestr" gets 30 from its exact row before "r*"
// is reached, while a name such as "rachunek" falls to "r*" and gets 40.
constexpr WidthRow kTextWidths[] = {
    {"nazwisko", 30}, {"imiona", 25}, {"imie*", 15}, {"ojciec", 15}, {"matka", 15},
    {"nazwa", 40}, {"nazwa*", 40}, {"bank*", 40}, {"firma", 50}, {"adres*", 50},
    {"adrpra*", 50}, {"pracod", 50}, {"pracow", 40}, {"ulic*", 30}, {"wulic", 30},
    {"poczta*", 25}, {"wpoczta", 25}, {"miezam*", 25}, {"miejs*", 25}, {"miejur", 25},
    {"dzieln*", 25}, {"wdzieln*", 25}, {"wojew*", 20}, {"wwojew", 20}, {"powiat*", 25},
    {"krajzam", 20}, {"gmina", 30}, {"skrot", 15}, {"nazodp", 30}, {"imieodp", 15},
    {"nazrod", 30}, {"nazrady", 30}, {"orej", 40}, {"rejestr", 30}, {"patydrwin", 40},
    {"port*", 40}, {"user", 10}, {"linia", 60}, {"tresc*", 60}, {"sad", 50},
    {"upow*", 40}, {"warunki", 60}, {"pouczenie", 60}, {"materialy", 60}, {"inne*", 60},
    {"stanow", 30}, {"zakres*", 40}, {"uwag*", 40}, {"pokrew", 15}, {"tytul", 50},
    {"paragrafy", 60}, {"zadanie*", 60}, {"pole*", 40}, {"inodldoch", 40},
    {"onodlpod", 40}, {"r*", 40}, {"opis", 50}, {"czas", 20}, {"okres*", 40},
    {"ozn*", 40}, {"wyrob", 30},
};

uint16_t textWidth(const std::string& name) {
  for (const WidthRow& r : kTextWidths) {
    // A starred row matches any name that begins with the row's text minus the star, e.g. "ulica"
    // matches "ulic*" and gets 30.
    if (r.name.back() == '*' ? startsWith(name, r.name.substr(0, r.name.size() - 1)) : name == r.name)
      return r.width;
  }
  // Names that no row matches, listed or not, get 30.
  return 30;
}

// Fields that key texts name outside the conversion lists.
struct KeyFieldRow {
  std::string_view name;
  char type;
  uint16_t length;
};
// Numbers, by their use as str() arguments or as bare record numbers.
constexpr KeyFieldRow kNumbers[] = {
    {"nr", 'N', 4},      {"wskaznik", 'N', 4}, {"stacja", 'N', 3},  {"idzdarz", 'N', 6},
    {"idrodzum", 'N', 6}, {"idumowy", 'N', 8}, {"idsysprac", 'N', 6}, {"osoba", 'N', 6},
    {"numer", 'N', 6},   {"rok", 'N', 4},      {"grupa", 'N', 6},   {"wyrob", 'N', 6},
    {"nrdorv", 'N', 3},  {"zatrud", 'N', 1},
};
// Texts referred to bare or through text functions.
constexpr KeyFieldRow kTexts[] = {
    {"miesiac", 'C', 4}, {"rok", 'C', 4}, {"rodzaj", 'C', 2}, {"okres", 'C', 4},
    {"kod", 'C', 6},     {"konto", 'C', 26}, {"nrakt", 'C', 10},
};
// Bare names: what each one is.
constexpr std::string_view kBareNumbers[] = {
    "nr", "wskaznik", "stacja", "idzdarz", "idrodzum", "idumowy", "idsysprac", "osoba", "numer",
};
// Used only for a bare key name that is not already a planned character field; "rok" appears in
// both kNumbers and kTexts, and the type its use asks for decides which row sets its length.
constexpr std::string_view kBareTexts[] = {"miesiac", "rok", "rodzaj", "okres", "kod"};

// Returns a pointer into the static table or nullptr; callers then fall back to 6 for numbers and
// 20 for texts.
const KeyFieldRow* findRow(std::span<const KeyFieldRow> rows, const std::string& name) {
  for (const KeyFieldRow& r : rows)
    if (r.name == name) return &r;
  return nullptr;
}

bool contains(std::span<const std::string_view> names, const std::string& name) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

// The name is stored upper case so that findPlan, which upper-cases its query, finds it.
platform::table::Field makeField(std::string_view name, char type, uint16_t length, uint8_t decimals = 0) {
  platform::table::Field f;
  f.name = upper(name);
  f.type = type;
  f.length = length;
  f.decimals = decimals;
  return f;
}

FieldPlan* findPlan(std::vector<FieldPlan>& fields, std::string_view name) {
  std::string u = upper(name);
  for (FieldPlan& f : fields)
    if (f.field.name == u) return &f;
  return nullptr;
}

void addKeyFields(std::vector<FieldPlan>& out, std::string_view table, const convert::IndexSpec& index) {
  for (const KeyUse& use : keyFields(index.key)) {
    char type = use.type;
    if (type == 0) {
      FieldPlan* have = findPlan(out, use.name);
      // A listed character field used bare is accepted as is; a bare memo field is not 'C' here,
      // so it goes on to the bare-name lists and is rejected below.
      if (have && have->field.type == 'C') continue;  // a listed text, used bare
      if (contains(kBareNumbers, use.name)) type = 'N';
      else if (contains(kBareTexts, use.name)) type = 'C';
      else
        throw std::logic_error("key \"" + std::string(index.key) + "\" of " + std::string(table) +
                               " names " + use.name + ", whose type is not known");
    }
    if (FieldPlan* have = findPlan(out, use.name)) {
      // A memo counts as 'C' so that the type check passes and the memo use gets its own message.
      char haveType = have->field.type == 'M' ? 'C' : have->field.type;
      if (haveType != type)
        throw std::logic_error("key \"" + std::string(index.key) + "\" of " + std::string(table) +
                               " uses " + use.name + " as another type");
      if (have->field.type == 'M')
        throw std::logic_error("key \"" + std::string(index.key) + "\" of " + std::string(table) +
                               " uses the memo field " + use.name);
      // A field already planned is kept unchanged; a coded use here does not set its coded flag.
      continue;
    }
    FieldPlan f;
    if (type == 'D') {
      f.field = makeField(use.name, 'D', 8);
    } else if (type == 'N') {
      const KeyFieldRow* r = findRow(kNumbers, use.name);
      // E.g. "idumowy" gets 8 from kNumbers, while an unlisted number name gets 6.
      f.field = makeField(use.name, 'N', r ? r->length : 6);
    } else {
      const KeyFieldRow* r = findRow(kTexts, use.name);
      f.field = makeField(use.name, 'C', r ? r->length : 20);
      // Only a new character field takes the coded flag from its key use.
      f.coded = use.coded;
    }
    out.push_back(std::move(f));
  }
}

}  // namespace

std::vector<KeyUse> keyFields(std::string_view key) {
  struct Context {
    std::string function;  // lower case; empty for a bracket
    int arg = 0;
  };
  // Every '(' pushes a context, an empty one for a plain bracket, so each ')' pops the call it
  // closes.
  std::vector<Context> stack;
  std::vector<KeyUse> out;
  size_t i = 0;
  auto skipBlanks = [&](size_t j) {
    while (j < key.size() && key[j] == ' ') ++j;
    return j;
  };
  while (i < key.size()) {
    char c = key[i];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t j = i;
      while (j < key.size() && (std::isalnum(static_cast<unsigned char>(key[j])) || key[j] == '_')) ++j;
      std::string name = lower(key.substr(i, j - i));
      size_t k = skipBlanks(j);
      // A name followed (after blanks) by '(' is a function, not a field.
      if (k < key.size() && key[k] == '(') {
        stack.push_back({name, 0});
        i = k + 1;
        continue;
      }
      char type = 0;
      bool coded = false;
      // Only the first argument is typed: in "str(rok,4)" rok becomes 'N', and a name in a later
      // argument stays bare. With nesting the innermost call decides, so in "upper(left(x,3))" x
      // is 'C'.
      if (!stack.empty() && stack.back().arg == 0) {
        const std::string& fn = stack.back().function;
        if (fn == "str") type = 'N';
        else if (fn == "dtos" || fn == "dtoc") type = 'D';
        else if (fn == "duzep" || fn == "outkodp") type = 'C', coded = true;
        else if (fn == "upper" || fn == "left") type = 'C';
      }
      // A name used more than once keeps the first known type, and coded if any use was coded.
      bool seen = false;
      for (KeyUse& u : out)
        if (u.name == name) {
          seen = true;
          if (u.type == 0) u.type = type;
          u.coded = u.coded || coded;
        }
      if (!seen) out.push_back({name, type, coded});
      i = j;
    } else if (c == '(') {
      stack.push_back({"", 0});
      ++i;
    } else if (c == ')') {
      // An unmatched ')' or ',' outside any call is ignored rather than failing.
      if (!stack.empty()) stack.pop_back();
      ++i;
    } else if (c == ',') {
      if (!stack.empty()) ++stack.back().arg;
      ++i;
    } else {
      ++i;  // blanks, "+", digits of literals
    }
  }
  return out;
}

std::vector<FieldPlan> deriveStructure(std::string_view table, std::span<const convert::ConvField> list,
                                       std::span<const convert::IndexSpec> indexes,
                                       std::span<const convert::IndexSpec> configIndexes, bool extras) {
  const std::string t = lower(table);
  std::vector<FieldPlan> out;
  // The configuration key fields come first: "port" keeps its station
  // number as field 1 and the printer entries as fields 2 to 6.
  for (const convert::IndexSpec& index : configIndexes) addKeyFields(out, table, index);
  for (const convert::ConvField& cf : list) {
    std::string n = lower(cf.name);
    // Checked against the configuration key fields too, so a listed name already added from the
    // configuration index also throws.
    if (findPlan(out, n)) throw std::logic_error("field " + n + " listed twice in " + t);
    FieldPlan f;
    f.field = isMemo(t, n) ? makeField(cf.name, 'M', 10) : makeField(cf.name, 'C', textWidth(n));
    f.listed = true;
    f.coded = cf.coded;
    out.push_back(std::move(f));
  }
  // Index keys are read after the list, so a listed text named in a key reuses the listed field
  // instead of getting a second one.
  for (const convert::IndexSpec& index : indexes) addKeyFields(out, table, index);
  // The extras are neither listed nor coded; NOTATKAM is added only for tables in kMemoFields.
  if (extras) {
    out.push_back({makeField("NOTATKA", 'C', 24), false, false});
    out.push_back({makeField("KWOTA", 'N', 12, 2), false, false});
    out.push_back({makeField("DATAZM", 'D', 8), false, false});
    out.push_back({makeField("AKTYWNY", 'L', 1), false, false});
    if (hasMemoFile(t)) out.push_back({makeField("NOTATKAM", 'M', 10), false, false});
  }
  return out;
}

}  // namespace sample

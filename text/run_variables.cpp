/*
 * Reads and writes the shared run variables in the memory-variable store, and each accessor
 * applies its variable's kind and its default when unset. The three code pages go through CodePage
 * caches that remember the store's change count, so a read skips the name look-up until some
 * assignment moves that count. The other variables are looked up by name on every call.
 */
#include "text/run_variables.h"

#include "platform/fs/path.h"
#include "platform/memvar/store.h"
#include "platform/runtime/strings.h"

namespace text::vars {

namespace memvar = platform::memvar;
using memvar::Value;

namespace {

constexpr std::string_view kPol1 = "POL1";
constexpr std::string_view kPol2 = "POL2";
constexpr std::string_view kNpollit = "NPOLLIT";
constexpr std::string_view kKatbaz1 = "KATBAZ1";
constexpr std::string_view kEdHelp = "ED_HELP";
constexpr std::string_view kZbHelp = "ZB_HELP";
constexpr std::string_view kCpopwersja = "CPOPWERSJA";

// A code page as last read from the store; read again only once the store
// has changed.
class CodePage {
 public:
  explicit constexpr CodePage(std::string_view name) : name_(name) {}

  // Rereads on the first call, or when the change count differs from the one last seen. A change
  // to any variable, not only this one, forces a reread. A variable that is unset or holds no
  // number reads as 0 through numberOr.
  double get() {
    const unsigned long now = memvar::changeCount();
    if (!read_ || seen_ != now) {
      value_ = memvar::numberOr(name_, 0);
      seen_ = now;
      read_ = true;
    }
    return value_;
  }

  // Writes only the store and leaves the cached value for the next get() to refresh through the
  // change count.
  void set(double n) { memvar::assign(name_, Value::number(n, 10, 0)); }

 private:
  std::string_view name_;
  bool read_ = false;
  unsigned long seen_ = 0;
  double value_ = 0;
};

CodePage g_pol1(kPol1);
CodePage g_pol2(kPol2);
CodePage g_npollit(kNpollit);

}  // namespace

double pol1() { return g_pol1.get(); }
bool pol1IsSet() { return memvar::holdsNumber(kPol1); }
void setPol1(int codePage) { g_pol1.set(codePage); }

double pol2() { return g_pol2.get(); }
void setPol2(int codePage) { g_pol2.set(codePage); }

double npollit() { return g_npollit.get(); }
bool npollitIsSet() { return memvar::holdsNumber(kNpollit); }
void setNpollit(double selector) { g_npollit.set(selector); }

void setNpollitFromPol1() {
  const Value& pol1 = memvar::get(kPol1);
  setNpollit(pol1.isNumber() ? pol1.number() : 0);
}

void declareKatbaz1(std::string_view value) { memvar::setPublic(kKatbaz1, Value::text(std::string(value))); }
void setKatbaz1(std::string_view value) { memvar::assign(kKatbaz1, Value::text(std::string(value))); }

std::string katbaz1() {
  const Value* v = memvar::find(kKatbaz1);
  // Padding blanks are cut, and a separator is added when missing: "DANE   " gives "DANE\" and "."
  // gives ".\". An unset, non-text or blank value gives "".
  std::string prefix = v && v->isText() ? platform::runtime::rtrim(v->text()) : std::string();
  if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/') prefix += '\\';
  return prefix;
}

bool katbaz1IsHere() { return platform::fs::sameFile(katbaz1(), ""); }

void declareEdHelp(bool editable) { memvar::setPublic(kEdHelp, Value::logical(editable)); }

bool edHelp() {
  const Value* v = memvar::find(kEdHelp);
  // Returns false only for a stored logical false.
  return !(v && v->isLogical()) || v->logical();
}

void declareZbHelp(std::string_view table) { memvar::setPublic(kZbHelp, Value::text(std::string(table))); }

std::string zbHelp() {
  const Value* v = memvar::find(kZbHelp);
  if (v && v->isText()) {
    std::string name = platform::runtime::rtrim(v->text());
    // A blank name falls back to "help", as an unset one does.
    if (!name.empty()) return name;
  }
  return "help";
}

void declareCpopwersjaUnknown() { memvar::setPublic(kCpopwersja, Value::logical(false)); }
void setCpopwersja(std::string_view version) { memvar::assign(kCpopwersja, Value::text(std::string(version))); }

std::optional<std::string> cpopwersja() {
  const Value* v = memvar::find(kCpopwersja);
  if (v && v->isText()) return v->text();
  return std::nullopt;
}

}  // namespace text::vars

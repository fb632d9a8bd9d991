#include "screen/palette.h"

#include <exception>
#include <string>

#include "platform/failure/failure.h"
#include "platform/fs/path.h"
#include "platform/table/workarea.h"
#include "screen/alert.h"
#include "screen/kolory.h"
#include "screen/layout.h"
#include "screen/open.h"

namespace screen {

namespace table = platform::table;

namespace {

// Soft seek on a value as the record gave it: a number seeks a numeric key,
// anything else seeks its text.
void seekValue(table::Table& t, const table::Value& value) {
  if (const double* n = std::get_if<double>(&value)) {
    t.seek(*n);
  } else if (const std::string* s = std::get_if<std::string>(&value)) {
    t.seek(*s);
  } else {
    platform::unhandled({platform::FailureKind::Type, "numer koloru nie jest ani liczb~a, ani tekstem", t.path()});
  }
}

// Leaves the given area empty and the remembered area current however the
// loading ends.
class AreaScope {
 public:
  explicit AreaScope(int area) : area_(area) { table::selectArea(area); }
  // A failure while closing is reported as usual, except while another
  // failure is already on its way out.
  ~AreaScope() noexcept(false) {
    try {
      table::closeArea(area_);
    } catch (...) {
      if (std::uncaught_exceptions() == 0) throw;
    }
  }
  AreaScope(const AreaScope&) = delete;
  AreaScope& operator=(const AreaScope&) = delete;

 private:
  table::AreaGuard remembered_;  // taken before the area is selected
  int area_;
};

}  // namespace

Porty& PORTY() {
  static Porty table;
  return table;
}

void drukIni() {
  const std::string blanks(40, ' ');
  PORTY() = Porty{table::Value(std::string("STAR LC-15")), table::Value(blanks), table::Value(blanks),
                  table::Value(blanks), table::Value(blanks), std::nullopt};
}

bool czytkol(int area) {
  AreaScope scope(area);

  if (!otworz("konf", "konf", kShared, kRetrySeconds)) {
    alert("Problem ze zbiorem: konf.dbf");
    return false;
  }
  table::Table& konf = table::current();
  konf.attachIndex("konf");
  konf.seek(static_cast<double>(layout().nrStacji));
  const table::Value paleta = konf.get("PALETA");
  table::closeArea();

  if (!otworz("kolory", "kolory", kSharedReadOnly, kRetrySeconds)) return true;
  table::Table& kolory = table::current();
  if (platform::fs::isFile("kolory.ntx")) {
    kolory.attachIndex("kolory");
  } else {
    kolory.buildIndex("kolory", "wskaznik");
  }
  seekValue(kolory, paleta);
  if (kolory.fieldCount() < 1 + kKoloryEntries)
    platform::unhandled({platform::FailureKind::Damaged, "zbi~or kolor~ow ma mniej ni~z 25 p~ol", kolory.path()});
  for (int k = 1; k <= kKoloryEntries; ++k) KOLORY()[k - 1] = kolory.text(k);
  return true;
}

}  // namespace screen

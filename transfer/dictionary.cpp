/*
 * Adds to the office dictionaries what they lack: fixed events, insurance-title codes and Warsaw
 * district communes; it also upper-cases the first letter of commune names. The event and title
 * tables must already be open under their aliases and are reached through byAlias. The counter
 * table and the commune table are opened here in work areas of their own and closed again, each
 * under an AreaGuard that makes the caller's work area current on return. Each routine first looks
 * for what exists and adds only what is absent, so a second run adds nothing.
 */
#include "transfer/dictionary.h"

#include <string>
#include <string_view>

#include "platform/fs/path.h"
#include "platform/table/dbf.h"
#include "platform/table/workarea.h"
#include "screen/alert.h"
#include "screen/open.h"
#include "screen/window.h"
#include "screen/work_areas.h"
#include "text/textcode.h"
#include "text/tilde.h"

namespace transfer {

namespace table = platform::table;

namespace {

// The fixed events of "PZdarzen.dbf".
struct Event {
  int id;
  std::string_view name;
};
constexpr Event kFixedEvents[] = {
    {-1, "Deklaracja ZWUA"},
    {-2, "Deklaracja ZUA"},
    {-3, "Deklaracja ZZA"},
};
constexpr std::string_view kEvents = "PZdarzen";  // alias

// The insurance-title codes of "tytub.dbf" and their names (tilde notation).
struct Title {
  std::string_view code;
  std::string_view name;
};
constexpr Title kNewTitles[] = {
    {"0125", "Pracownik podlegaj~acy ub. spo~l. i zdr. (art. 109 rozp. 574/72/EWG)"},
    {"0126", "Pracownik podlegaj~acy ub. spo~l. i zdr. (art. 109 rozp. 574/72/EWG)"},
    {"0426", "Os. wyk. umow~e na miejscu u umowodawcy - ub. spo~l. i zd.(574/72/EWG)"},
    {"0427", "Os. wyk. umow~e nie na miejscu u umowodawcy - ub. spo~l. i zd.(574/72/EWG)"},
    {"0428", "Os. wyk. umow~e na miejscu u umowodawcy - tylko ub. spo~l. (574/72/EWG)"},
    {"0429", "Os. wyk. umow~e nie na miejscu u umowodawcy - tylko ub. spo~l. (574/72/EWG)"},
    {"0112", "Os. pobieraj~aca ~swiadczenie szkoleniowe po ustaniu zatrudnienia"},
    {"0941", "Os. pobieraj~aca zas. lub ~swiadcz. przedemeryt. mieszkaj~aca poza Polsk~a ale w UE"},
    {"2501", "Emerty lub rencista zamieszka~lt poza Polsk~a ale w UE, kt~ory sk~l. zdrow. p~laci sam."},
    {"2511", "Emerty lub rencista zamieszka~lt poza Polsk~a ale w UE, kt~ory sk~l. zdrow. p~laci pa~nstwo."},
    {"0561", "Os. nipe~lnospr. 1-szy raz pozarol.dzia~l. Sk~ladki na ub. spo~l. to kwota >= 30% min.wyn."},
    {"0570", "Os. prowadz~aca pozaroln. dzia~l. gosp. Sk~ladki na ub. spo~l. to kwota >= 30% min.wyn."},
    {"0512", "Os. prowadz~aca pozaroln. dzia~l. gosp. Renta, sk~l. na ub. spo~l. to kwota >= 60% min.wyn."},
    {"0562", "Os. nipe~lnospr. 1-szy raz pozarol.dzia~l. Sk~ladki na ub. spo~l. to kwota >= 60% min.wyn."},
    {"0563", "Os. nipe~lnospr. 1-szy raz pozarol.dzia~l. Renta. Sk~ladki na ub. spo~l. to kwota >= 60% min.wyn."},
    {"0572", "Os. prowadz~aca pozaroln. dzia~l. gosp. Renta, sk~l. na ub. spo~l. to kwota >= 30% min.wyn."},
};
constexpr std::string_view kTitles = "tytub";  // alias
// Title names are padded with spaces or cut to this width before they are stored.
constexpr std::size_t kTitleNameWidth = 72;
constexpr std::string_view kCounters = "Wskaz0";
constexpr std::string_view kCountersFile = "Wskaz0.dbf";
// The counter field that holds the last title id given out.
constexpr std::string_view kTitleCounter = "TYTUB";

// The Warsaw district communes of "BazGmin.dbf", stored as plain text.
struct Commune {
  std::string_view code;
  std::string_view name;
};
constexpr Commune kWarsawDistricts[] = {
    {"1431058", "Warszawa-Mokotow"},
    {"1431068", "Warszawa-Ochota"},
    {"1431078", "Warszawa-Praga Poludnie"},
    {"1431088", "Warszawa-Praga Polnoc"},
    {"1431098", "Warszawa-Srodmiescie"},
    {"1431108", "Warszawa-Wola"},
    {"1431118", "Warszawa-Zoliborz"},
};
constexpr std::string_view kCommunes = "BazGmin";
constexpr std::string_view kCommunesFile = "BazGmin.dbf";
constexpr std::string_view kCommuneIndex = "BazGmin";
constexpr std::string_view kCommuneKey = "Upper(Gmina)";
constexpr std::string_view kCommuneWait = "Poprawiam s~lownik gmin";

// The table open under `alias`; a caller that did not open it is a fault
// of the program.
table::Table& byAlias(std::string_view alias) {
  // A table that is not open under `alias` is reported through platform::unhandled, with the
  // table's file name.
  table::Table* t = table::aliasTable(alias);
  if (!t) {
    platform::unhandled({platform::FailureKind::Other, "zbi~or nie jest otwarty pod nazw~a " + std::string(alias),
                         std::string(alias) + ".dbf"});
  }
  return *t;
}

// The commune table opened in its work area under the wait box; the body
// runs only when the table is there and open. Afterwards the table and the
// wait box are closed and the caller's work area is current again.
template <class Body>
void withCommunes(Body body) {
  // Makes the caller's work area current again when the function returns, on every path.
  const table::AreaGuard remembered;
  table::selectArea(screen::kCommuneArea);
  // The wait box opens before the existence check, so it is closed below on both paths.
  const int wait = screen::czekaj(text::polek(kCommuneWait));
  if (platform::fs::isFile(kCommunesFile) && screen::otworz(kCommunes, "", screen::kExclusive, screen::kRetrySeconds)) {
    table::Table& communes = table::current();
    communes.replaceLinks();  // nothing written through a link (dbf.h)
    body(communes);
    // The index is rebuilt after the body, so changed names and appended records are in it before
    // the table is closed.
    communes.buildIndex(kCommuneIndex, kCommuneKey);
    table::closeArea(screen::kCommuneArea);
  }
  screen::wselect(wait);
  screen::wclose();
}

}  // namespace

void dodajstalezdarz() {
  table::Table& events = byAlias(kEvents);
  for (const Event& e : kFixedEvents) {
    // Seeks on the controlling index on IdZdarz; an id that is found is left as it is, so the
    // names of existing events are never overwritten.
    if (events.seek(static_cast<double>(e.id))) continue;
    events.appendBlank();
    events.setNumber("IDZDARZ", e.id);
    events.setText("NAZWA", text::inkodp(e.name));
    events.unlockRecord();
  }
}

void dodajnowekody() {
  // Looked up before the work area changes; byAlias finds the table by its alias whatever area is
  // current.
  table::Table& titles = byAlias(kTitles);
  const table::AreaGuard remembered;
  table::selectArea(screen::kCounterArea);
  if (!platform::fs::isFile(kCountersFile) ||
      !screen::otworz(kCounters, "", screen::kExclusive, screen::kRetrySeconds))
    return;
  table::Table& counters = table::current();
  counters.replaceLinks();
  // Without its counter record the table cannot give ids: adding records
  // anyway would give every one the same id, so nothing is added.
  if (!counters.eof()) {
    for (const Title& t : kNewTitles) {
      // Seeks with the plain code because the controlling index is on the decoded code, while the
      // stored KOD is encoded by inkodp.
      if (titles.seek(t.code)) continue;
      counters.lockRecord();  // held exclusively: granted at once
      // One increment per added title, committed at once: with a counter of 40 and two missing
      // codes, the titles get 41 and 42 and the counter ends at 42.
      const double id = counters.number(kTitleCounter) + 1;
      counters.setNumber(kTitleCounter, id);
      counters.unlockRecord();
      counters.commit();

      // Tilde notation is resolved first, then the text is put into the text code, then it is
      // fitted to 72 columns.
      std::string name = text::inkodp(text::polek(t.name));
      name.resize(kTitleNameWidth, ' ');
      titles.appendBlank();
      titles.setNumber("WSKAZNIK", id);
      titles.setText("KOD", text::inkodp(t.code));
      titles.setText("NAZWA", name);
      titles.unlockRecord();
    }
  }
  // Reached both when titles were added and when the counter record was missing; a refused open
  // returned earlier with nothing to close.
  table::closeArea(screen::kCounterArea);
}

void robbiglitg() {
  withCommunes([](table::Table& communes) {
    for (communes.goTop(); !communes.eof(); communes.skip()) {
      std::string name = communes.text("GMINA");
      // Only an ASCII a-z first letter is raised; empty names and names that start with any other
      // character are left as they are.
      if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') {
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
        communes.setText("GMINA", name);
      }
    }
  });
}

void dodgminywwy() {
  withCommunes([](table::Table& communes) {
    // One flag per district, set by a full scan before anything is appended, so the scan never
    // sees the records added here.
    bool present[std::size(kWarsawDistricts)] = {};
    for (communes.goTop(); !communes.eof(); communes.skip()) {
      const std::string code = communes.text("KOD");
      for (std::size_t i = 0; i < std::size(kWarsawDistricts); ++i) {
        // Prefix match: a stored KOD of 14310581 counts as district 1431058, and only the first
        // district that matches is marked.
        if (code.starts_with(kWarsawDistricts[i].code)) {
          present[i] = true;
          break;
        }
      }
    }
    for (std::size_t i = 0; i < std::size(kWarsawDistricts); ++i) {
      if (present[i]) continue;
      communes.appendBlank();
      // Stored as plain text without inkodp, unlike the names of the other dictionaries here.
      communes.setText("KOD", kWarsawDistricts[i].code);
      communes.setText("GMINA", kWarsawDistricts[i].name);
      communes.commit();
    }
  });
}

}  // namespace transfer

#include "transfer/office_transfer.h"

#include <filesystem>
#include <string>

#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/memvar/memfile.h"
#include "platform/runtime/strings.h"
#include "platform/table/dbf.h"
#include "platform/table/workarea.h"
#include "screen/alert.h"
#include "screen/failure_codes.h"
#include "screen/guarded.h"
#include "screen/open.h"
#include "screen/work_areas.h"
#include "text/run_variables.h"
#include "text/tilde.h"
#include "transfer/dictionary.h"
#include "transfer/firm_session.h"

namespace transfer {

namespace table = platform::table;
namespace memvar = platform::memvar;
namespace runtime = platform::runtime;
using screen::leave;

namespace {

constexpr std::string_view kFirstWait = "Przenosz~e pliki konfiguracyjne";
constexpr std::string_view kUtility = "sulmo.exe";
constexpr std::string_view kSettings = "polli.mem";

// The firm list.
constexpr std::string_view kFirms = "bazza";
constexpr std::string_view kFirmsMissing = "Brak zbioru BAZZA.DBF";

// The banks.
constexpr std::string_view kBanks = "banki";
constexpr std::string_view kBanksMissing = "Brak zbioru BANKI.DBF";

struct OfficeIndex {
  std::string_view file;
  std::string_view key;
};

constexpr OfficeIndex kFirmIndexes[] = {{"bazza", "nr"}, {"nazzak", "upper(nazwa)"}};
constexpr OfficeIndex kBankIndexes[] = {{"kbanki", "duzep(konto)"}, {"banki", "duzep(nazwa)"}};

// How a table's new copy is brought over.
enum class Rule {
  Refill,        // emptied, then every record of the old copy, which must exist
  RefillIfOld,   // emptied, then the old copy's records when it exists
  Pack,          // the new copy's deleted records removed
  Ensure,        // the basic parameters 33 to 36 added when missing
};

// Records added once the table's index files are built.
enum class Addition { None, FixedEvents, NewTitles };

struct OfficeTable {
  std::string_view wait;        // wait box opened before the table ("": the open one stays)
  std::string_view name;
  int area;
  Rule rule;
  std::string_view follows;     // index file kept open through the refill, when present
  OfficeIndex indexes[2];       // built after the rule, in this order ({}: none)
  Addition addition;
  std::string_view missing;     // message when the new copy is missing
};

constexpr OfficeTable kOfficeTables[] = {
    {"", "konf", 2, Rule::Refill, "konf", {}, Addition::None, "Brak zbioru KONF.DBF"},
    {"", "port", 2, Rule::Refill, "port", {}, Addition::None, "Brak zbioru PORT.DBF"},
    {"", "ster_dru", 3, Rule::Refill, "", {{"ster_dru", "upper(nazwa)"}}, Addition::None, "Brak zbioru STER_DRU.DBF"},
    {"", "wskaz0", 3, Rule::Refill, "", {}, Addition::None, "Brak zbioru WSKAZ0.DBF"},
    {"", "w_druk", 3, Rule::Refill, "", {}, Addition::None, "Brak zbioru W_DRUK.DBF"},
    {"Przenosz~e urz~edy skarbowe", "bazskarb", 4, Rule::Refill, "", {{"nskarb", "wskaznik"}, {"bazskarb", "duzep(nazwa)"}}, Addition::None, "Brak zbioru BAZSKARB.DBF"},
    {"Przenosz~e baze wojew~odztw", "BazWojew", 4, Rule::RefillIfOld, "", {{"BazWojew", "Upper(Wojew)"}}, Addition::None, "Brak zbioru BAZWOJEW.DBF"},
    {"Przenosz~e baze gmin", "BazGmin", 4, Rule::RefillIfOld, "", {{"BazGmin", "Upper(Gmina)"}}, Addition::None, "Brak zbioru BAZGMIN.DBF"},
    {"Przenosz~e baze praw dost~epu", "Prawa", 4, Rule::RefillIfOld, "", {{"Prawa", "DuzeP(Nazwisko)+DuzeP(Imie)"}}, Addition::None, "Brak zbioru PRAWA.DBF"},
    {"Przenosz~e baze zdarze~n", "PZdarzen", 4, Rule::RefillIfOld, "", {{"PZdNazwa", "Nazwa"}, {"PZdId", "IdZdarz"}}, Addition::FixedEvents, "Brak zbioru PZDARZEN.DBF"},
    {"Przenosz~e s~lownik rodza~ow um~ow", "RodzUmow", 4, Rule::RefillIfOld, "", {{"RodzUmId", "IdRodzUm"}, {"RodzUmNz", "DuzeP(Nazwa)"}}, Addition::None, "Brak zbioru RODZUMOW.DBF"},
    {"Przenosz~e ZUS-y", "bazzus", 15, Rule::Refill, "", {{"bazzus", "kod"}}, Addition::None, "Brak zbioru BAZZUS.DBF"},
    {"Przenosz~e zestawienia", "zestaw", 15, Rule::Refill, "", {{"zestaw", "duzep(nazwa)"}}, Addition::None, "Brak zbioru ZESTAW.DBF"},
    {"", "warz", 15, Rule::Refill, "", {{"warz", "str(zestaw,4) + str(wskaznik,4)"}}, Addition::None, "Brak zbioru WARZ.DBF"},
    {"", "polaz", 15, Rule::Refill, "", {{"polaz", "str(zestaw,4) + str(wskaznik,4)"}}, Addition::None, "Brak zbioru POLAZ.DBF"},
    {"", "warunki", 15, Rule::Pack, "", {{"warunki", "wskaznik"}, {"warunkin", "upper(nazwa)"}}, Addition::None, "Brak zbioru WARUNKI.DBF"},
    {"", "pola", 15, Rule::Pack, "", {{"pola", "wskaznik"}, {"polan", "upper(nazwa)"}}, Addition::None, "Brak zbioru POLA.DBF"},
    {"Przenosz~e dokumenty", "dokum", 15, Rule::RefillIfOld, "", {{"dokum", "duzep(nazwa)"}}, Addition::None, "Brak zbioru DOKUM.DBF"},
    {"Przenosz~e kasy chorych", "kasych", 15, Rule::RefillIfOld, "", {{"wkasych", "wskaznik"}, {"kasych", "duzep(nazwa)"}}, Addition::None, "Brak zbioru KASYCH.DBF"},
    {"Przenosz~e zawody", "zawody", 15, Rule::RefillIfOld, "", {{"wzawody", "wskaznik"}, {"zawody", "duzep(nazwa)"}}, Addition::None, "Brak zbioru ZAWODY.DBF"},
    {"Przenosz~e s~lownik szczeg. warunk~ow pracy", "praszcze", 15, Rule::RefillIfOld, "", {{"wpraszcz", "wskaznik"}, {"praszcze", "duzep(nazwa)"}}, Addition::None, "Brak zbioru PRASZCZE.DBF"},
    {"Przenosz~e s~lownik tytu~ow ubezpiecze~n", "tytub", 15, Rule::RefillIfOld, "", {{"wtytub", "wskaznik"}, {"tytub", "outkodp(kod)"}}, Addition::NewTitles, "Brak zbioru TYTUB.DBF"},
    {"Przenosz~e s~lownik niezdol. do pracy", "niezdol", 15, Rule::RefillIfOld, "", {{"wniezdol", "wskaznik"}, {"niezdol", "duzep(nazwa)"}}, Addition::None, "Brak zbioru NIEZDOL.DBF"},
    {"Uaktualniam s~lownik podstawowych wska~xnik~ow.", "p_liczby", 15, Rule::Ensure, "", {}, Addition::None, "Brak zbioru P_LICZBY.DBF"},
};

// The work areas of the list, closed by the recovery.
constexpr int kListAreas[] = {2, 3, 4, 15};

// The basic parameters (field NR of "p_liczby") the new version needs.
constexpr double kBasicParameters[] = {33, 34, 35, 36};

constexpr std::string_view kDeclarationYears[] = {"03", "04", "05", "06"};
constexpr std::string_view kFirmDirPrefix = "DOR";
constexpr std::string_view kDeclarationsDir = "SELIMO";

bool isNewCopyThere(std::string_view name) { return platform::fs::isFile(std::string(name) + ".dbf"); }

// Whether the previous installation holds an old copy of the table. An old
// copy that is the new copy itself cannot be carried over (-3): the refill
// would empty it first.
bool hasOldCopy(const std::string& prev, std::string_view name) {
  const std::string old = prev + std::string(name) + ".dbf";
  if (!platform::fs::isFile(old)) return false;
  if (platform::fs::sameFile(old, std::string(name) + ".dbf")) leave(screen::kFailPreviousVersion);
  return true;
}

// The checks of a table, made before anything of it is written: an old
// copy that must exist and does not means the previous version's data
// cannot be carried over (-3); a missing new copy means the installation
// is incomplete (the table's message box, then -2).
void requireOldCopy(const std::string& prev, std::string_view name) {
  if (!hasOldCopy(prev, name)) leave(screen::kFailPreviousVersion);
}

void requireNewCopy(std::string_view name, std::string_view missing) {
  if (isNewCopyThere(name)) return;
  screen::walert(text::polek(missing));
  leave(screen::kFailInstallation);
}

// Empties the table and appends the old copy's records; the caller has
// proven the old copy.
void refill(table::Table& t, const std::string& prev, std::string_view name) {
  t.refillFrom(prev + std::string(name));
}

// Builds the index files in order, then attaches the earlier ones again
// beside the last one built, which stays the controlling order.
void buildIndexes(table::Table& t, std::span<const OfficeIndex> indexes) {
  std::vector<std::string> earlier;
  for (const OfficeIndex& i : indexes) {
    if (i.file.empty()) continue;
    t.buildIndex(i.file, i.key);
    earlier.emplace_back(i.file);
  }
  if (earlier.size() > 1) {
    earlier.pop_back();
    t.attachIndexes(earlier);
  }
}

void ensureBasicParameters(table::Table& t) {
  for (double nr : kBasicParameters) {
    if (t.locate([nr](const table::Table& r) { return r.number("NR") == nr; })) continue;
    t.appendBlank();
    t.setNumber("NR", nr);
    t.unlockRecord();
  }
}

// The first steps: the utility and the settings file with the previous
// installation's code pages.
void takeSettings(const std::string& prev) {
  // An old file that is missing or empty would leave no settings at all, so
  // it is tested before the utility and the settings are overwritten.
  const std::string old = prev + std::string(kSettings);
  std::error_code ec;
  const auto size = std::filesystem::file_size(platform::fs::resolve(old), ec);
  if (ec || size == 0) leave(screen::kFailPreviousVersion);

  constexpr auto kOwnFile = platform::fs::BesideFile::Link::Replaced;
  platform::fs::copyFile(prev + std::string(kUtility), kUtility, kOwnFile);  // a missing utility is skipped
  const auto copied = platform::fs::copyFile(old, kSettings, kOwnFile);
  if (!copied || *copied == 0) leave(screen::kFailPreviousVersion);

  memvar::restore(kSettings, true);
  text::vars::setNpollitFromPol1();
}

// Opens `name` exclusively in `area` with the whole table locked, fills it
// with the previous installation's records and builds its two index files,
// which stay attached.
table::Table& takeOver(int area, std::string_view name, const OfficeIndex (&indexes)[2], const std::string& prev) {
  table::selectArea(area);
  if (!screen::otworz(name, "", screen::kExclusive, screen::kRetrySeconds)) leave(screen::kFailExit);
  if (!screen::blokzb(screen::kRetrySeconds)) leave(screen::kFailExit);
  table::Table& t = table::current();
  t.replaceLinks();  // nothing written through a link (dbf.h)
  refill(t, prev, name);
  for (const OfficeIndex& i : indexes) t.buildIndex(i.file, i.key);
  t.closeIndexes();
  t.attachIndexes({std::string(indexes[0].file), std::string(indexes[1].file)});
  return t;
}

// The firm list, then the banks. Both are proven before the firm list is
// emptied: the banks are refilled right after it.
void takeFirms(const std::string& prev) {
  requireOldCopy(prev, kFirms);
  requireNewCopy(kFirms, kFirmsMissing);
  requireOldCopy(prev, kBanks);
  requireNewCopy(kBanks, kBanksMissing);
  table::Table& firms = takeOver(screen::kFirmListArea, kFirms, kFirmIndexes, prev);
  for (firms.goTop(); !firms.eof(); firms.skip()) {
    firms.setNumber("ULGAPOD", 2);
    firms.setText("PITBRUTTO", "N");
    firms.setNumber("WTYPDOKTOZ", runtime::rtrim(firms.text("WNRDOW")).empty() ? 0 : 1);
  }
}

void takeBanks(const std::string& prev) {
  takeOver(screen::kBankArea, kBanks, kBankIndexes, prev);
  table::selectArea(screen::kFirmListArea);
  table::closeArea(screen::kFirmListArea);
}

void takeTable(const OfficeTable& row, const std::string& prev) {
  table::selectArea(row.area);
  requireNewCopy(row.name, row.missing);
  if (row.rule == Rule::Refill) requireOldCopy(prev, row.name);
  const bool oldThere = row.rule == Rule::RefillIfOld && hasOldCopy(prev, row.name);
  if (!screen::otworz(row.name, "", screen::kExclusive, screen::kRetrySeconds)) leave(screen::kFailExit);
  table::Table& t = table::current();
  t.replaceLinks();
  if (!row.follows.empty() && platform::fs::isFile(std::string(row.follows) + ".ntx")) t.attachIndex(row.follows);

  switch (row.rule) {
    case Rule::Refill:
      refill(t, prev, row.name);
      break;
    case Rule::RefillIfOld:
      // Emptied only once the old copy, when there is one, is proven.
      if (oldThere) t.refillFrom(prev + std::string(row.name));
      else t.zap();
      break;
    case Rule::Pack:
      t.pack();
      break;
    case Rule::Ensure:
      ensureBasicParameters(t);
      break;
  }
  buildIndexes(t, row.indexes);

  switch (row.addition) {
    case Addition::None: break;
    case Addition::FixedEvents: dodajstalezdarz(); break;
    case Addition::NewTitles: dodajnowekody(); break;
  }
  table::closeArea(row.area);
}

// Lists the previous installation's directory, subdirectories included.
// An empty prefix lists the working directory.
std::vector<platform::fs::DirEntry> previousEntries() {
  return platform::fs::listDirectory(text::vars::katbaz1() + "*.*", true);
}

bool isPlainDirectory(const platform::fs::DirEntry& e) { return e.attributes == "D"; }

}  // namespace

bool instwsp() {
  WaitBox wait;
  try {
    const std::string prev = text::vars::katbaz1();
    wait.open(text::polek(kFirstWait));
    // Every table would be emptied and refilled from itself.
    if (text::vars::katbaz1IsHere()) leave(screen::kFailPreviousVersion);
    takeSettings(prev);
    takeFirms(prev);
    takeBanks(prev);
    for (const OfficeTable& row : kOfficeTables) {
      if (!row.wait.empty()) wait.open(text::polek(row.wait));
      takeTable(row, prev);
    }
    wait.close();
    robbiglitg();
    dodgminywwy();
    return true;
  } catch (const screen::GuardedExit& e) {
    for (int area : kListAreas)
      if (table::areaUsed(area)) table::closeArea(area);
    wait.close();
    screen::showFailure(e.code);
    return false;
  }
}

bool sprbiuro() {
  for (const platform::fs::DirEntry& e : previousEntries()) {
    if (isPlainDirectory(e) && runtime::upper(e.name.substr(0, kFirmDirPrefix.size())) == kFirmDirPrefix) return true;
  }
  return false;
}

bool sprdeklar(std::span<const std::string_view> suffixes, std::string& found) {
  const std::vector<platform::fs::DirEntry> entries = previousEntries();
  for (std::string_view suffix : suffixes) {
    const std::string wanted = std::string(kDeclarationsDir) + std::string(suffix);
    for (const platform::fs::DirEntry& e : entries) {
      if (isPlainDirectory(e) && runtime::upper(runtime::alltrim(e.name)) == wanted) {
        found = std::string(suffix);
        return true;
      }
    }
  }
  return false;
}

std::span<const std::string_view> declarationYears() { return kDeclarationYears; }

}  // namespace transfer

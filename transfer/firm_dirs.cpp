#include "transfer/firm_dirs.h"

#include <cerrno>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "maintenance/help.h"
#include "platform/failure/failure.h"
#include "platform/fs/beside.h"
#include "platform/fs/durable.h"
#include "platform/fs/files.h"
#include "platform/fs/io.h"
#include "platform/fs/path.h"
#include "platform/runtime/number.h"
#include "platform/runtime/strings.h"
#include "platform/table/dbf.h"
#include "platform/table/workarea.h"
#include "screen/alert.h"
#include "screen/failure_codes.h"
#include "screen/guarded.h"
#include "screen/layout.h"
#include "screen/open.h"
#include "screen/window.h"
#include "screen/work_areas.h"
#include "text/teksty.h"
#include "text/tekstyp.h"
#include "text/run_variables.h"
#include "text/tilde.h"
#include "transfer/directory_box.h"
#include "transfer/file_copy.h"
#include "transfer/firm_session.h"
#include "transfer/header_line.h"
#include "transfer/przenfir.h"

namespace transfer {

namespace table = platform::table;
namespace runtime = platform::runtime;
namespace io = platform::fs::io;
using screen::leave;

namespace {

constexpr int kRecoveryAreas[] = {2, 13};
constexpr std::string_view kFirms = "bazza";
constexpr std::string_view kFirmsFile = "bazza.dbf";
constexpr std::string_view kFirmNumber = "NR";
constexpr std::string_view kFirmIndexes[] = {"bazza", "nazzak"};  // the first controls

constexpr std::string_view kDirPrefix = "dorv";
constexpr std::string_view kDirsWait = "Zak~ladam podkatalogi";
constexpr std::string_view kFirmWait = "Zak~ladam zak~lad ";
constexpr std::string_view kHeaderText = "ZAK~LAD nr ";

// The directory question: its TEKSTYP text and its help topic.
constexpr int kCannotCreate = 436;  // TEKSTYP "Nie mog~e za~lo~zy~c katalogu"
constexpr int kDirHelpTopic = 9006;
constexpr int kGaveUp = -4;         // failure code: no message

constexpr TemplateCopy kTemplates[] = {
    {"BAZA.DBF", ""}, {"GRS_SLOW.DBF", ""}, {"K_WYDRUK.DBF", ""}, {"MIESIACE.DBF", ""},
    {"PIT11.DBF", ""}, {"PIT4.DBF", ""}, {"PIT8a.DBF", ""}, {"PIT8B.DBF", ""},
    {"PIT40.DBF", ""}, {"PIT8c.DBF", ""}, {"RP7.DBF", ""}, {"DatyRP7.DBF", ""},
    {"SklRP7.DBF", ""}, {"WzRP7.dbf", ""}, {"SwiadPrc.DBF", ""}, {"SwiadPrc.DBT", ""},
    {"UmowyPrc.DBF", ""}, {"UmowyPrc.DBT", ""}, {"P_LICZBY.DBF", ""}, {"SKLADPLA.DBF", ""},
    {"SKPL0701.DBF", ""}, {"STA_SLOW.DBF", ""}, {"STRU0701.DBF", ""}, {"STRUKTUR.DBF", ""},
    {"WSKAZNIK.DBF", ""}, {"WYPZUS.DBF", ""}, {"WZSWIAD.DBF", ""}, {"WZUMPRA.DBF", ""},
    {"WZUMZLE.DBF", ""}, {"WZUMdzie.DBF", ""}, {"WZzasw.DBF", ""}, {"ZAL.DBF", ""},
    {"ZUSIRB.DBF", ""}, {"zlecone.DBF", ""}, {"dziela.DBF", ""}, {"operacje.DBF", ""},
    {"wyroby.DBF", ""}, {"WZSWIAD.DBT", ""}, {"WZUMPRA.DBT", ""}, {"ldodat.dbf", ""},
    {"zwolnien.dbf", ""}, {"wypzwol.dbf", ""}, {"rodziny.dbf", ""}, {"temzlec.dbf", ""},
    {"temzlec.dbf", "temdziel.dbf"},
    {"DatyZatr.dbf", ""}, {"PZdarzDt.dbf", ""}, {"Kontrole.dbf", ""}, {"Kontrole.dbt", ""},
    {"ParKonZl.dbf", ""}, {"ParKonZl.dbt", ""}, {"ParKonDz.dbf", ""}, {"ParKonDz.dbt", ""},
    {"IFT1.dbf", ""}, {"WypZlec.dbf", ""}, {"WypDziel.dbf", ""}, {"GodzPrac.dbf", ""},
    {"SysPracy.dbf", ""}, {"PIT4R.dbf", ""}, {"PIT8AR.dbf", ""}, {"RRP.dbf", ""},
};
static_assert(std::size(kTemplates) == 61);

// The firm number without blanks, as the directory name carries it.
std::string firmNumberText(double number) {
  const double whole = std::trunc(number);
  if (std::fabs(whole) < 1e15) return std::to_string(static_cast<long long>(whole));
  return runtime::alltrim(runtime::str(whole, 24));  // digits, or "*"s: never a separator
}

// What the operator answered when a firm directory could not be made.
enum class Answer { Next, GiveUp };

Answer askAboutDirectory(const std::string& dir) {
  const text::TextTable& t = text::TEKSTY();
  const std::string question = text::polek(text::TEKSTYP().text(kCannotCreate)) + ";" + dir;
  const std::vector<std::string> buttons = {text::polek(t.text(text::kTekstyNext)), text::polek(t.text(text::kTekstyExit)),
                                            t.text(text::kTekstyHelp)};
  for (;;) {
    switch (screen::walert(question, buttons)) {
      case 1:
        return Answer::Next;
      case 3: {
        screen::Layout& layout = screen::layout();
        const int topic = layout.nrHelpu;
        layout.nrHelpu = kDirHelpTopic;
        maintenance::help1();
        layout.nrHelpu = topic;
        break;  // the same question again
      }
      default:  // Exit, or Esc
        return Answer::GiveUp;
    }
  }
}

// A new firm directory is made whole or not at all. It is filled under a
// hidden name beside its own ("." + name + ".new") and renamed to its own
// name once every office template is in it, so the payroll program and the
// next run never see a firm directory with part of its tables. A run ended
// meanwhile leaves only the hidden directory: the next run empties it (the
// office templates may have changed since, or gone), fills it again and
// puts it in place.
std::string buildingName(const std::string& dir) { return platform::fs::besideFileFor(dir); }

// Gives the filled directory its own name, once its names are on disk, and
// flushes the office directory's new name. False when the name cannot be
// taken (something of that name is there, say): the filled directory is
// then removed.
bool putInPlace(const std::string& building, const std::string& dir) {
  namespace durable = platform::fs::durable;
  const std::string from = platform::fs::resolve(building);
  const std::string to = platform::fs::resolve(dir);
  durable::syncDirectory(from);
  bool renamed = io::renameNoReplace(from, to);
  // A file system that cannot refuse an existing target: the name was free
  // a moment ago, and the firm list is held exclusively meanwhile.
  if (!renamed && (errno == EINVAL || errno == ENOSYS)) renamed = !platform::fs::exists(dir) && io::rename(from, to);
  if (!renamed) {
    platform::fs::deleteMatching(building + "\\*.*");
    platform::fs::removeDirectory(building);
    return false;
  }
  durable::syncDirectory(durable::directoryOf(to));
  return true;
}

// Makes the firm directory `dir` with the office templates in it; false
// when it cannot be made.
bool makeFirmDirectory(const std::string& dir, double number) {
  const std::string building = buildingName(dir);
  if (platform::fs::makeDirectory(building) != 0) {
    // A link under the hidden name was not made by a run: it loses the
    // name, and what it leads to is never emptied.
    if (platform::fs::isLink(building)) {
      if (!io::unlink(platform::fs::resolve(building)) || platform::fs::makeDirectory(building) != 0) return false;
    } else {
      if (!platform::fs::isDirectory(building)) return false;
      platform::fs::deleteMatching(building + "\\*.*");
    }
  }
  WaitBox filling;
  filling.open(text::polek(kFirmWait) + firmNumberText(number));
  bazybiur("", building + "\\");
  const bool placed = putInPlace(building, dir);
  filling.close();
  return placed;
}

// A firm whose directory, new or old, is a directory the transfer writes
// or reads for something else, or one it must not write: the directory,
// how it stands to the other one, and the firm's failure code.
struct SharedDirectory {
  std::string dir;
  Relation relation;
  std::string other;
  int code;
};

// The firms of the second pass that must not be carried, by firm directory
// name, found before any firm is: a firm's new directory (written) and its
// old one (read) are known by what they are on the file system, so that a
// link, a second mount or another spelling cannot make two firms one. A
// firm is not carried when its new directory is the office directory, the
// previous installation's, its own old one or another firm's new or old
// one, or when its old directory is the office directory, the previous
// installation's or another firm's new or old one. The code is -3 (its data
// cannot be carried over) when its old directory is involved, -2 (its
// directory cannot be set up) otherwise.
// Both firms of a shared directory are refused, so neither is changed.
// Firms listed twice under one number are one firm.
// A new directory, written into, must also be no firm directory of either
// installation that no firm of the list names, and lie nowhere in the
// previous installation (-2 for both).
std::map<std::string, SharedDirectory> sharedDirectories(const std::vector<std::string>& firms) {
  struct Place {
    platform::fs::FileIdentity id;
    std::string name;   // as the box shows it
    std::string owner;  // the firm directory it belongs to; empty for the offices
    bool old;
  };
  std::vector<Place> places;
  auto add = [&](const std::string& name, const std::string& shown, const std::string& owner, bool old) {
    if (std::optional<platform::fs::FileIdentity> id = platform::fs::identityOf(name))
      places.push_back({*id, shown, owner, old});
  };
  const std::string katbaz1 = text::vars::katbaz1();
  add("", platform::fs::currentDirectory(), "", false);
  add(katbaz1, katbaz1, "", true);
  for (const std::string& dir : firms) {
    add(dir, dir, dir, false);
    add(katbaz1 + dir, katbaz1 + dir, dir, true);
  }
  // The firm directories of both installations that no firm of the list
  // names, under any spelling of "dorv" and whatever their entries lead to.
  std::set<std::string> named;
  for (const std::string& dir : firms) named.insert(runtime::lower(dir));
  std::vector<Place> unnamed;
  for (const std::string& prefix : {std::string(), katbaz1})
    for (const platform::fs::NamedDirectory& d :
         platform::fs::directoriesMatching(prefix + std::string(kDirPrefix) + "*"))
      if (!named.contains(runtime::lower(d.name))) unnamed.push_back({d.id, prefix + d.name, "", !prefix.empty()});

  std::map<std::string, SharedDirectory> shared;
  for (const Place& p : places) {
    if (p.owner.empty() || shared.contains(p.owner)) continue;
    for (const Place& q : places) {
      if (&p == &q || p.id != q.id || (q.owner == p.owner && q.old == p.old)) continue;
      // The firm's old directory involved (its new one is its old one, or
      // its old one is another's): its data cannot be carried over.
      const bool ownOld = p.old || q.owner == p.owner;
      shared[p.owner] = {p.name, Relation::Same, q.name,
                         ownOld ? screen::kFailPreviousVersion : screen::kFailInstallation};
      break;
    }
  }
  for (const Place& p : places) {
    if (p.owner.empty() || p.old || shared.contains(p.owner)) continue;
    for (const Place& q : unnamed) {
      if (p.id != q.id) continue;
      shared[p.owner] = {p.name, Relation::Same, q.name, screen::kFailInstallation};
      break;
    }
    if (!shared.contains(p.owner) && text::vars::inKatbaz1(p.name))
      shared[p.owner] = {p.name, Relation::Inside, katbaz1, screen::kFailInstallation};
  }
  return shared;
}

// The result of a firm that cannot be carried: a box naming both
// directories, then the message of its failure code.
void refuseFirm(const SharedDirectory& s) {
  directoryBox(s.dir, s.relation, s.other);
  screen::showFailure(s.code);
}

table::Table& firmList() {
  table::Table* firms = table::areaTable(screen::kFirmListArea);
  if (!firms) {
    platform::unhandled({platform::FailureKind::Other, "lista firm zosta~la zamkni~eta podczas przenoszenia",
                         std::string(kFirmsFile)});
  }
  return *firms;
}

}  // namespace

std::string firmDirectory(double number) { return std::string(kDirPrefix) + firmNumberText(number); }

std::span<const TemplateCopy> officeTemplates() { return kTemplates; }

void bazybiur(std::string_view source, std::string_view target) {
  for (const TemplateCopy& c : kTemplates) {
    const std::string from = std::string(source) + std::string(c.source);
    if (!platform::fs::isFile(from)) continue;
    copyOrAsk(from, std::string(target) + std::string(c.target.empty() ? c.source : c.target));
  }
}

bool inst1biur() { return inst1biur(przenfir); }

bool inst1biur(const FirmTransfer& transferFirm) {
  const int remembered = screen::wselect();
  WaitBox wait;
  bool result = false;
  try {
    wait.open(text::polek(kDirsWait));
    // Every firm's tables would be emptied and refilled from themselves.
    if (text::vars::katbaz1IsHere()) leave(screen::kFailPreviousVersion);
    if (!platform::fs::isFile(text::vars::katbaz1() + std::string(kFirmsFile))) leave(screen::kFailPreviousVersion);
    if (!platform::fs::isFile(kFirmsFile)) leave(screen::kFailInstallation);
    table::selectArea(screen::kFirmListArea);
    if (!screen::otworz(kFirms, "", screen::kExclusive, screen::kRetrySeconds)) leave(screen::kFailExit);
    if (!screen::blokzb(screen::kRetrySeconds)) leave(screen::kFailExit);
    table::Table& firms = table::current();
    firms.attachIndexes({std::string(kFirmIndexes[0]), std::string(kFirmIndexes[1])});
    wait.close();

    // First pass: a directory for every firm.
    const double first = firms.number(kFirmNumber);
    double last = first;
    bool gaveUp = false;
    for (; !firms.eof(); firms.skip()) {
      last = firms.number(kFirmNumber);
      const std::string dir = firmDirectory(last);
      if (platform::fs::exists(dir)) continue;
      if (!makeFirmDirectory(dir, last) && askAboutDirectory(dir) == Answer::GiveUp) {
        gaveUp = true;
        break;
      }
    }
    if (gaveUp) leave(kGaveUp);

    // Before any firm is carried: the firms whose directories are not
    // their own.
    std::vector<std::string> dirs;
    for (firms.seek(first); !firms.eof() && firms.number(kFirmNumber) <= last; firms.skip())
      if (const std::string d = firmDirectory(firms.number(kFirmNumber)); dirs.empty() || dirs.back() != d)
        dirs.push_back(d);
    const std::map<std::string, SharedDirectory> shared = sharedDirectories(dirs);

    // Second pass: each firm's tables, from the first firm to the last one
    // the first pass handled.
    firms.seek(first);
    for (;;) {
      table::Table& list = firmList();
      if (list.eof() || list.number(kFirmNumber) > last) break;
      const double number = list.number(kFirmNumber);
      const std::string dir = firmDirectory(number);
      nagl(text::polek(kHeaderText) + firmNumberText(number));
      screen::wselect(screen::layout().oknoNagl);
      if (auto refused = shared.find(dir); refused != shared.end())
        refuseFirm(refused->second);
      else
        transferFirm(dir + "\\");
      screen::wselect(screen::layout().oknoNagl);
      nagl();  // the header line as it was before this firm
      screen::wselect(remembered);
      table::selectArea(screen::kFirmListArea);
      firmList().skip();
    }
    result = true;
  } catch (const screen::GuardedExit& e) {
    result = false;
    for (int area : kRecoveryAreas)
      if (table::areaUsed(area)) table::closeArea(area);
    wait.close();
    screen::showFailure(e.code);
  }
  table::closeArea(screen::kFirmListArea);
  table::closeArea(screen::kBankArea);
  return result;
}

}  // namespace transfer

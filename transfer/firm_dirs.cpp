#include "transfer/firm_dirs.h"

#include <cerrno>
#include <cmath>
#include <map>
#include <optional>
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
#include "transfer/file_copy.h"
#include "transfer/firm_session.h"
#include "transfer/header_line.h"
#include "transfer/own_places.h"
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

// What became of a firm directory to be made.
enum class Made { Yes, No, Refused };

// Makes the firm directory `dir` with the office templates in it. No when
// it cannot be made. A hidden directory left by an ended run is emptied
// only when it is a plain directory of the office itself (places); a link
// under its name was not made by a run: it loses the name, and what it
// leads to is never emptied. Anything else there (a mount point, a
// directory that is another one) cannot lose the name: Refused, with
// `refusal` saying why.
Made makeFirmDirectory(const std::string& dir, double number, const OwnPlaces& places, Refusal& refusal) {
  const std::string building = buildingName(dir);
  if (platform::fs::makeDirectory(building) != 0) {
    if (platform::fs::isLink(building)) {
      if (!io::unlink(platform::fs::resolve(building)) || platform::fs::makeDirectory(building) != 0) return Made::No;
    } else if (std::optional<Refusal> r = places.notOwn(building, building)) {
      refusal = *r;
      return Made::Refused;
    } else {
      if (!platform::fs::isDirectory(building)) return Made::No;
      platform::fs::deleteMatching(building + "\\*.*");
    }
  }
  WaitBox filling;
  filling.open(text::polek(kFirmWait) + firmNumberText(number));
  bazybiur("", building + "\\");
  const bool placed = putInPlace(building, dir);
  filling.close();
  return placed ? Made::Yes : Made::No;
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

namespace {

// INST1BIUR with the firm transfer given the places it may write.
using PlacedTransfer = std::function<void(const std::string& ckat, const OwnPlaces& places)>;

bool firmsOver(const PlacedTransfer& transferFirm) {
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

    // First pass: a directory for every firm. A firm whose hidden
    // directory cannot be its own is not carried.
    const double first = firms.number(kFirmNumber);
    double last = first;
    bool gaveUp = false;
    std::map<std::string, Refusal> refused;
    const OwnPlaces before = OwnPlaces::collect();
    for (; !firms.eof(); firms.skip()) {
      last = firms.number(kFirmNumber);
      const std::string dir = firmDirectory(last);
      if (platform::fs::exists(dir)) continue;
      Refusal refusal;
      const Made made = makeFirmDirectory(dir, last, before, refusal);
      if (made == Made::Refused) refused.emplace(dir, refusal);
      if (made == Made::No && askAboutDirectory(dir) == Answer::GiveUp) {
        gaveUp = true;
        break;
      }
    }
    if (gaveUp) leave(kGaveUp);

    // Before any firm is carried: the places the transfer may write, and
    // the firms whose directories are not their own.
    std::vector<std::string> dirs;
    for (firms.seek(first); !firms.eof() && firms.number(kFirmNumber) <= last; firms.skip())
      if (const std::string d = firmDirectory(firms.number(kFirmNumber)); dirs.empty() || dirs.back() != d)
        dirs.push_back(d);
    const OwnPlaces places = OwnPlaces::collect();
    refused.merge(places.firmRefusals(dirs));  // a refusal of the first pass stays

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
      if (auto r = refused.find(dir); r != refused.end())
        refuseFirm(r->second);
      else
        transferFirm(dir + "\\", places);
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

}  // namespace

bool inst1biur() {
  return firmsOver([](const std::string& ckat, const OwnPlaces& places) { przenfir(ckat, places); });
}

bool inst1biur(const FirmTransfer& transferFirm) {
  return firmsOver([&](const std::string& ckat, const OwnPlaces&) { transferFirm(ckat); });
}

}  // namespace transfer

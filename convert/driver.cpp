#include "convert/driver.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "convert/conversion_run.h"
#include "convert/driver_names.h"
#include "convert/fault_hook.h"
#include "convert/journal.h"
#include "convert/leftovers.h"
#include "convert/table_conversion.h"
#include "platform/fs/path.h"
#include "platform/memvar/memfile.h"
#include "platform/table/dbf.h"
#include "platform/fs/durable.h"
#include "platform/table/workarea.h"
#include "screen/alert.h"
#include "screen/failure_codes.h"
#include "screen/guarded.h"
#include "screen/open.h"
#include "screen/window.h"
#include "screen/work_areas.h"
#include "text/run_variables.h"
#include "text/tilde.h"

namespace convert {

namespace memvar = platform::memvar;
namespace table = platform::table;
using testing::Point;

namespace {


// Shown once, after every other message, when some table was left
// unconverted: the journal stays and the next run converts what is left.
constexpr std::string_view kIncompleteText =
    "Konwersja baz nie zosta~la zako~nczona.;"
    "Usu~n przyczyn~e b~l~edu i uruchom program ponownie;"
    "Nie usuwaj konwersja.jrn, konwersja.tmp ani zbior~ow *.new";

// Added to the text of every failure reported while the conversion runs:
// the operator who ends the run there must not clean up what the next run
// needs to finish it.
constexpr std::string_view kUnfinishedNote =
    ". Konwersja baz nie zosta~la zako~nczona: nie usuwaj konwersja.jrn, katalogu konwersja.tmp ani "
    "zbior~ow *.new obok tabel, usu~n przyczyn~e b~l~edu i uruchom program ponownie";

std::string spareDirectory() { return platform::fs::resolve(kSpareDirectory); }

// While the conversion runs, a failure reported anywhere in it first
// records in the journal that the run stopped at the table it was
// converting (so that the operator's repair of that table is not taken for
// a conversion), then goes to the failure box with the note above.
class StopNote {
 public:
  explicit StopNote(ConversionRun& run) : run_(run) {
    previous_ = platform::setFailureHandler(
        [this](const platform::Failure& f, platform::FailureOptions o) { return note(f, o); });
  }
  ~StopNote() { platform::setFailureHandler(std::move(previous_)); }
  StopNote(const StopNote&) = delete;
  StopNote& operator=(const StopNote&) = delete;

 private:
  platform::FailureAnswer note(const platform::Failure& f, platform::FailureOptions o) {
    // A failure of the journal's own write while it records the stop is
    // not recorded again.
    if (!inside_ && !run_.current().empty() && run_.journal()) {
      inside_ = true;
      run_.journal()->recordStopped(run_.current(), platform::failureKindName(f.kind));
      inside_ = false;
    }
    platform::Failure noted = f;
    noted.what += kUnfinishedNote;
    if (!previous_) throw platform::FailureError(noted);
    return previous_(noted, o);
  }

  ConversionRun& run_;
  platform::FailureHandler previous_;
  bool inside_ = false;
};

}  // namespace

void konwzaklady(ConversionRun& run) {
  try {
    if (!platform::fs::isFile(kFirmListFile)) screen::leave(screen::kFailInstallation);
    table::selectArea(screen::kFirmListArea);
    if (!screen::otworz(kFirmList, kFirmList, screen::kExclusive, screen::kRetrySeconds)) {
      run.stoppedAt(kFirmList, "not opened");
      screen::leave(screen::kFailExit);
    }
    if (!screen::blokzb(screen::kRetrySeconds)) {
      run.stoppedAt(kFirmList, "not locked");
      screen::leave(screen::kFailExit);
    }
    std::vector<std::string> indexes(firmListIndexes().begin(), firmListIndexes().end());
    table::current().attachIndexes(indexes);  // "bazza" (firm number) controls
    // A firm number in two records is one firm directory, converted once.
    std::set<std::string> visited;
    for (table::Table& firms = table::current(); !firms.eof(); firms.skip()) {
      const std::string prefix = firmPrefix(static_cast<long long>(firms.number(kFirmListNumberField)));
      if (run.converts(prefix) && visited.insert(prefix).second) konwfir(run, prefix);
      // konwfir leaves the firm list's area current again.
    }
  } catch (const screen::GuardedExit& e) {
    screen::showFailure(e.code);
    run.leave(kEveryFirm);
  }
  if (table::areaUsed(screen::kFirmListArea)) table::closeArea(screen::kFirmListArea);
}

void konwmaz2lat() {
  const bool unfinished = Journal::exists();
  memvar::restore(kPolliFile, true);
  const std::vector<ListedTable> listed = checkLeftovers();
  const bool mazovia = text::vars::pol1() == kMazovia;
  if (!mazovia && !unfinished) return;

  // The conversion runs under the text-code selector of Mazovia (NPOLLIT =
  // POL1 = 1), as the run that began it did, also when it takes up an
  // unfinished conversion after "polli.mem" recorded code page 852: keys
  // that call outkodp then come out the same.
  // An NPOLLIT that held no number is left at Mazovia afterwards.
  const bool hadNpollit = text::vars::npollitIsSet();
  const double previousNpollit = text::vars::npollit();
  const bool otherSelector = previousNpollit != kMazovia;
  if (otherSelector) text::vars::setNpollit(kMazovia);

  // The files replaced tables leave are used again for the next new files.
  // The run ends at the return: a group it holds then (only when a failure
  // ends the run) is forgotten, the spares dropped.
  ConversionRun run(Journal::open(listed), spareDirectory());
  run.knowOnlyNames(listed);
  // "polli.mem" says code page 852 only after a run got to its end: the
  // next one converts only what that run left.
  if (!mazovia) run.convertOnlyLeft();

  // Until the journal goes, every failure says that the conversion is
  // unfinished.
  StopNote stops(run);

  const int wait = screen::czekaj(text::polek(kWaitText));
  if (run.converts(kOfficePart)) konwwspolne(run);
  konwzaklady(run);
  replaceConverted(run);
  // The index files are written without flushes of their own: all of them
  // reach the disk here, before the end entry tells the next run to look
  // only at what this one left. Each disk the run wrote on is flushed once:
  // a firm directory may be a link to another disk.
  std::vector<std::string> written{"."};
  written.insert(written.end(), run.written().begin(), run.written().end());
  platform::fs::durable::syncFileSystems(written);
  // Before "polli.mem" says code page 852: a journal that lacks this entry
  // under such a "polli.mem" is an older copy.
  run.journal()->recordEnd(run.left());
  reach(Point::TablesFinished);

  text::vars::setPol1(kCp852);
  text::vars::setPol2(kCp852);
  // Should "polli.mem" stay unwritten (the operator gave up its save), the
  // journal must stay too: without it the next run would find POL1 = 1 and
  // convert every table a second time.
  const bool saved = memvar::save(kPolliSaveName, kPolliMask);
  reach(Point::PolliSaved);

  if (run.complete() && saved) {
    // Nothing may outlast the journal: once it is gone, no run looks at
    // what this one leaves.
    run.removeSpares();
    reach(Point::SparesRemoved);
    run.journal()->remove();
    reach(Point::JournalRemoved);
  } else {
    screen::walert(text::polek(kIncompleteText));
  }
  if (otherSelector && hadNpollit) text::vars::setNpollit(previousNpollit);

  screen::wselect(wait);
  screen::wclose();
}

}  // namespace convert

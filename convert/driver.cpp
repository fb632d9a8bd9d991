#include "convert/driver.h"

#include <memory>
#include <string>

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
#include "platform/table/spare_files.h"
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
    "Usu~n przyczyn~e b~l~edu i uruchom program ponownie";

std::string spareDirectory() { return platform::fs::resolve(kSpareDirectory); }

}  // namespace

void konwzaklady(ConversionRun& run) {
  try {
    if (!platform::fs::isFile(kFirmListFile)) screen::leave(screen::kFailInstallation);
    table::selectArea(screen::kFirmListArea);
    if (!screen::otworz(kFirmList, kFirmList, screen::kExclusive, screen::kRetrySeconds)) screen::leave(screen::kFailExit);
    if (!screen::blokzb(screen::kRetrySeconds)) screen::leave(screen::kFailExit);
    std::vector<std::string> indexes(firmListIndexes().begin(), firmListIndexes().end());
    table::current().attachIndexes(indexes);  // "bazza" (firm number) controls
    for (table::Table& firms = table::current(); !firms.eof(); firms.skip()) {
      konwfir(run, firmPrefix(static_cast<long long>(firms.number(kFirmListNumberField))));
      // konwfir leaves the firm list's area current again.
    }
  } catch (const screen::GuardedExit& e) {
    screen::showFailure(e.code);
    run.markIncomplete();
  }
  if (table::areaUsed(screen::kFirmListArea)) table::closeArea(screen::kFirmListArea);
}

void konwmaz2lat() {
  const bool unfinished = Journal::exists();
  if (!unfinished && platform::fs::isDirectory(kSpareDirectory)) table::SpareFiles::remove(spareDirectory());

  memvar::restore(kPolliFile, true);
  checkLeftovers();
  if (text::vars::pol1() != kMazovia && !unfinished) return;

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
  ConversionRun run(Journal::open(), spareDirectory());

  const int wait = screen::czekaj(text::polek(kWaitText));
  konwwspolne(run);
  konwzaklady(run);
  replaceConverted(run);
  run.journal()->settle();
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
    // The index files are written without flushes of their own: all of
    // them reach the disk here, before the journal stops protecting them.
    platform::fs::durable::syncFileSystem(".");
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

#include "convert/driver.h"

#include <memory>
#include <string>

#include "convert/driver_names.h"
#include "convert/failure_codes.h"
#include "convert/fault_hook.h"
#include "convert/guarded.h"
#include "convert/journal.h"
#include "convert/run_state.h"
#include "convert/table_conversion.h"
#include "platform/fs/path.h"
#include "platform/memvar/memfile.h"
#include "platform/memvar/store.h"
#include "platform/table/dbf.h"
#include "platform/fs/durable.h"
#include "platform/table/rewrite.h"
#include "platform/table/workarea.h"
#include "screen/alert.h"
#include "screen/open.h"
#include "screen/window.h"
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

// Where the files that replaced tables leave behind wait to be used again
// (platform/table/rewrite.h); removed at the end of the run, before the
// journal. Found without a journal, it is what a run ended in between the
// two left behind.
constexpr std::string_view kSpareDirectory = "konwersja.tmp";

std::string spareDirectory() { return platform::fs::resolve(kSpareDirectory); }

}  // namespace

void konwzaklady() {
  try {
    if (!platform::fs::isFile(kFirmListFile)) leave(kFailInstallation);
    table::selectArea(kFirmListArea);
    if (!screen::otworz(kFirmList, kFirmList, screen::kExclusive, screen::kRetrySeconds)) leave(kFailExit);
    if (!screen::blokzb(screen::kRetrySeconds)) leave(kFailExit);
    std::vector<std::string> indexes(firmListIndexes().begin(), firmListIndexes().end());
    table::current().attachIndexes(indexes);  // "bazza" (firm number) controls
    for (table::Table& firms = table::current(); !firms.eof(); firms.skip()) {
      konwfir(firmPrefix(static_cast<long long>(firms.number(kFirmListNumberField))));
      // konwfir leaves the firm list's area current again.
    }
  } catch (const GuardedExit& e) {
    showFailure(e.code);
    run::markIncomplete();
  }
  if (table::areaUsed(kFirmListArea)) table::closeArea(kFirmListArea);
}

void konwmaz2lat() {
  const bool unfinished = Journal::exists();
  if (!unfinished && platform::fs::isDirectory(kSpareDirectory)) table::TableRewrite::removeSpares(spareDirectory());

  memvar::restore(kPolliFile, true);
  if (memvar::numberOr("POL1", 0) != kMazovia && !unfinished) return;

  // The conversion runs under the text-code selector of Mazovia (NPOLLIT =
  // POL1 = 1), as the run that began it did, also when it takes up an
  // unfinished conversion after "polli.mem" recorded code page 852: keys
  // that call outkodp then come out the same.
  const memvar::Value* npollit = memvar::find("NPOLLIT");
  const bool otherSelector = npollit && !(npollit->isNumber() && npollit->number() == kMazovia);
  const memvar::Value previousNpollit = npollit ? *npollit : memvar::Value();
  if (!npollit || otherSelector) memvar::assign("NPOLLIT", memvar::Value::integer(kMazovia));

  std::unique_ptr<Journal> journal = Journal::open();
  run::begin(journal.get());
  // The files replaced tables leave are used again for the next new files.
  table::TableRewrite::keepSpares(spareDirectory());
  struct EndRun {
    ~EndRun() {
      dropConverted();  // only left when a failure ends the run
      table::TableRewrite::dropSpares();
      run::end();
    }
  } endRun;

  const int wait = screen::czekaj(text::polek(kWaitText));
  konwwspolne();
  konwzaklady();
  replaceConverted();
  journal->settle();
  reach(Point::TablesFinished);

  memvar::assign("POL1", memvar::Value::integer(kCp852));
  memvar::assign("POL2", memvar::Value::integer(kCp852));
  // Should "polli.mem" stay unwritten (the operator gave up its save), the
  // journal must stay too: without it the next run would find POL1 = 1 and
  // convert every table a second time.
  const bool saved = memvar::save(kPolliSaveName, kPolliMask);
  reach(Point::PolliSaved);

  if (run::complete() && saved) {
    // Nothing may outlast the journal: once it is gone, no run looks at
    // what this one leaves.
    table::TableRewrite::removeSpares(spareDirectory());
    reach(Point::SparesRemoved);
    // The index files are written without flushes of their own: all of
    // them reach the disk here, before the journal stops protecting them.
    platform::fs::durable::syncFileSystem(".");
    journal->remove();
    reach(Point::JournalRemoved);
  } else {
    screen::walert(text::polek(kIncompleteText));
  }
  if (otherSelector) memvar::assign("NPOLLIT", previousNpollit);

  screen::wselect(wait);
  screen::wclose();
}

}  // namespace convert

#include "start/program.h"

#include <exception>

#include "convert/leftovers.h"
#include "platform/console/codepage.h"
#include "platform/console/console.h"
#include "platform/failure/failure.h"
#include "platform/fs/dir_lock.h"
#include "platform/fs/io.h"
#include "platform/fs/path.h"
#include "platform/memvar/memfile.h"
#include "platform/table/dbf.h"
#include "platform/table/workarea.h"
#include "screen/alert.h"
#include "screen/failure_box.h"
#include "start/start.h"
#include "start/startup_table.h"
#include "text/run_variables.h"
#include "text/teksty.h"
#include "text/tekstyp.h"
#include "text/key_functions.h"
#include "text/tilde.h"

namespace start {

namespace console = platform::console;
namespace memvar = platform::memvar;
namespace table = platform::table;

namespace {

constexpr std::string_view kPolliFile = "polli.mem";
constexpr std::string_view kPolli = "polli";
constexpr int kScreenPageWithoutSelector = 2;  // code page 852

// The screen selector as the display reads it at every redraw.
int screenSelector() { return text::vars::pol1() == 1 ? 1 : kScreenPageWithoutSelector; }

}  // namespace

std::string tooFewOpenFilesText(size_t limit) {
  return "Limit otwartych zbior~ow (ulimit -n) wynosi " + std::to_string(limit) +
         ",;a program potrzebuje co najmniej " + std::to_string(kFewestOpenFiles) +
         ".;Zwi~eksz limit i uruchom program ponownie";
}

int mainRoutine() {
  // No routine scope of its own: what "polli.mem" brings in is public and
  // lives for the whole run.
  text::dektekst();
  text::tekstyp();

  // A run short of descriptors would stop at the same table at every rerun:
  // refused before anything of the directory is read.
  if (const size_t limit = platform::fs::io::raiseOpenFileLimit(); limit < kFewestOpenFiles) {
    screen::alert(text::polon(tooFewOpenFilesText(limit), kScreenPageWithoutSelector));
    return kExitTooFewOpenFiles;
  }

  // Taken before any file of the installation is read, held until the run
  // ends (the process's end lets it go however it ends). Two copies at work
  // at once would both find "polli.mem" or the journal saying what is left
  // to convert, and convert texts twice. Where the file system keeps no
  // such locks the run goes on unheld, as the table locks do.
  const platform::fs::DirectoryLock held = platform::fs::DirectoryLock::take(".");
  if (held.outcome() == platform::fs::DirectoryLock::Outcome::HeldElsewhere) {
    screen::alert(text::polon(kAlreadyRunningText, kScreenPageWithoutSelector));
    return kExitAlreadyRunning;
  }
  if (!platform::fs::isFile(kPolliFile)) {
    screen::alert(kWrongDirectoryText);
    return 0;
  }
  // A copy killed while it rewrote a file left the new one beside it; under
  // the lock nobody else is writing it. Only in an installation: the files
  // of another directory are not ours.
  convert::removeLeftBehind();
  memvar::restore(kPolli, true);
  if (!text::vars::pol1IsSet()) {
    screen::alert(text::polon(kNoCodePageText, kScreenPageWithoutSelector));
    return 0;
  }
  text::vars::setNpollitFromPol1();

  const StartupTable steps = astarty();
  const MenuTable menu = menuprog();
  start(menu, steps);

  table::closeAll();
  table::selectArea(1);
  return 0;
}

int runProcess() {
  screen::installFailureBox();
  console::setCodePageSource(screenSelector);
  text::registerKeyFunctions();
  console::open();
  int code = 0;
  try {
    code = mainRoutine();
  } catch (const table::SharingConflict& c) {
    // A table another user holds where no caller asks to retry.
    platform::unhandled(
        platform::Failure{platform::FailureKind::Open, "zbi~or jest u~zywany przez innego u~zytkownika", c.file()});
  } catch (const std::exception& e) {
    platform::unhandled(platform::Failure{platform::FailureKind::Other, std::string("wyj~atek: ") + e.what(), ""});
  }
  console::close();
  return code;
}

}  // namespace start

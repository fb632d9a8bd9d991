#include "start/program.h"

#include <exception>

#include "platform/console/codepage.h"
#include "platform/console/console.h"
#include "platform/failure/failure.h"
#include "platform/fs/path.h"
#include "platform/memvar/memfile.h"
#include "platform/memvar/store.h"
#include "platform/table/key_expr.h"
#include "platform/table/workarea.h"
#include "screen/alert.h"
#include "screen/failure_box.h"
#include "start/start.h"
#include "start/startup_table.h"
#include "text/teksty.h"
#include "text/tekstyp.h"
#include "text/textcode.h"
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
int screenSelector() { return memvar::numberOr("POL1", 0) == 1 ? 1 : kScreenPageWithoutSelector; }

void registerKeyFunctions() {
  table::setKeyFunction("duzep", [](std::string_view in, char* out) { text::duzeh(in, out); });
  table::setKeyFunction("outkodp", [](std::string_view in, char* out) {
    text::outkodh(in, text::defaultSelector(), out);
  });
}

}  // namespace

void mainRoutine() {
  // No routine scope of its own: what "polli.mem" brings in is public and
  // lives for the whole run.
  text::dektekst();
  text::tekstyp();

  if (!platform::fs::isFile(kPolliFile)) {
    screen::alert(kWrongDirectoryText);
    return;
  }
  memvar::restore(kPolli, true);
  if (!memvar::holdsNumber("POL1")) {
    screen::alert(text::polon(kNoCodePageText, kScreenPageWithoutSelector));
    return;
  }
  memvar::assign("NPOLLIT", memvar::get("POL1"));

  const StartupTable steps = astarty();
  const MenuTable menu = menuprog();
  start(menu, steps);

  table::closeAll();
  table::selectArea(1);
}

int runProcess() {
  screen::installFailureBox();
  console::setCodePageSource(screenSelector);
  registerKeyFunctions();
  console::open();
  try {
    mainRoutine();
  } catch (const std::exception& e) {
    platform::unhandled(platform::Failure{platform::FailureKind::Other, e.what(), ""});
  }
  console::close();
  return 0;
}

}  // namespace start

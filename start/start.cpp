#include "start/start.h"

#include <optional>
#include <string>

#include "convert/driver.h"
#include "convert/leftovers.h"
#include "platform/console/console.h"
#include "platform/fs/path.h"
#include "platform/memvar/memfile.h"
#include "platform/memvar/store.h"
#include "platform/table/workarea.h"
#include "screen/alert.h"
#include "screen/failure_codes.h"
#include "screen/guarded.h"
#include "screen/kolory.h"
#include "screen/layout.h"
#include "screen/open.h"
#include "screen/window.h"
#include "start/version_gate.h"
#include "text/run_variables.h"
#include "text/tilde.h"

namespace start {

namespace console = platform::console;
namespace memvar = platform::memvar;
namespace table = platform::table;
using memvar::Value;

namespace {

constexpr int kCheckColour = 10;  // KOLORY entry of the installation check window

// The help table and its index.
constexpr std::string_view kHelpFile = "help.dbf";
constexpr std::string_view kHelpTable = "help";
constexpr std::string_view kHelpIndex = "help";
constexpr std::string_view kHelpKey = "nr";

// The payroll program's executables; either one will do.
constexpr std::string_view kPayrollPrograms[] = {"dorva1.exe", "dorva32.exe"};

// Packs the help table and builds its index. False, with the table closed,
// when the run must stop: the table is missing (the installation is
// incomplete, which the operator is told) or the operator chose Exit.
bool refreshHelp() {
  if (!platform::fs::isFile(kHelpFile)) {
    screen::showFailure(screen::kFailInstallation);
    return false;
  }
  if (!screen::otworz(kHelpTable, "", screen::kExclusive, screen::kRetrySeconds)) return false;
  table::Table& help = table::current();
  help.pack();
  help.buildIndex(kHelpIndex, kHelpKey);
  table::closeArea();
  return true;
}

// Reads the stored version into CPOPWERSJA: VER1, or VER when VER1 holds
// no text. Without the file CPOPWERSJA keeps its first value false.
void readStoredVersion() {
  const std::string prefix = text::vars::katbaz1();
  if (!platform::fs::isFile(prefix + "wersja.mem")) return;
  memvar::restore(prefix + "wersja", true);
  if (memvar::holdsText("VER1")) {
    text::vars::setCpopwersja(memvar::get("VER1").text());
  } else if (memvar::holdsText("VER")) {
    text::vars::setCpopwersja(memvar::get("VER").text());
  }
}

// The sequence under the wait box. Leaving it early ends the job; only the
// messages named here are shown on the way out.
void updateVersion() {
  // A journal or spare folder that the conversion could not use stops the
  // run here, before the help table or the version changes.
  convert::checkLeftovers(convert::Listing::ByNames);
  if (!refreshHelp()) return;
  if (!sciepop()) return;

  readStoredVersion();
  const std::optional<std::string> version = text::vars::cpopwersja();
  if (!version) {
    screen::walert(text::polek(kNoVersionText));
    return;
  }
  const std::string& stored = *version;
  if (!passesGate(stored)) {
    screen::walert(refusalText(stored));
    return;
  }

  memvar::restore("polli", true);
  if (text::vars::pol1IsSet()) text::vars::setNpollitFromPol1();

  memvar::assign("VER1", Value::text(std::string(DOWER)));
  memvar::save("wersja", "ver?");

  convert::konwmaz2lat();
  screen::wclose();  // the wait box
}

}  // namespace

void start(const MenuTable& menu, const StartupTable& steps) {
  memvar::Routine scope;  // START's privates: an older file's VER
  const std::string colour = console::colour();
  memvar::setPublic("VER0", Value::text(""));
  memvar::setPublic("VER1", Value::logical(false));

  if (metsys(menu, steps, kStartupSteps)) {
    screen::czekaj(text::polek(std::string(kWaitText) + screen::layout().katbaz));
    updateVersion();
    console::clearScreen();
  }
  steps[kShutdownStep - 1]();
  console::setColour(colour);
}

bool sciepop() {
  const int remembered = screen::wselect();
  const int cursor = console::cursorShape();
  console::setCursorShape(0);
  const std::string colour = console::setColour(screen::kolor(kCheckColour));
  screen::wopen(5, 10, 10, 70, true);
  screen::wbox(4);

  bool result = false;
  for (;;) {
    console::setCursorShape(cursor);
    bool present = false;
    for (std::string_view program : kPayrollPrograms) present = present || platform::fs::isFile(program);
    if (present) {
      text::vars::setKatbaz1("");
      result = true;
      break;
    }
    if (screen::walert(text::polek(kNoPayrollText)) == 0) break;
  }

  screen::wclose();
  screen::wselect(remembered);
  console::setColour(colour);
  return result;
}

}  // namespace start

#include "start/steps.h"

#include <string>

#include "platform/console/console.h"
#include "platform/fs/path.h"
#include "platform/table/settings.h"
#include "platform/table/workarea.h"
#include "maintenance/help.h"
#include "screen/alert.h"
#include "screen/kolory.h"
#include "screen/layout.h"
#include "screen/open.h"
#include "screen/palette.h"
#include "screen/window.h"
#include "screen/work_areas.h"
#include "text/run_variables.h"
#include "text/teksty.h"
#include "text/tilde.h"

namespace start {

namespace console = platform::console;
namespace table = platform::table;

namespace {

constexpr int kPortyFromPort = 5;    // PORTY entries 1-5 take fields 2-6 of "port"

// Failure codes of TESTSYSDB's sequence.
constexpr int kTableRefused = -1;  // the operator chose Exit: nothing more shown
constexpr int kTableMissing = -2;

// Builds an index file under the wait box and puts the window back.
void buildIndexWaiting(const ConfigTable& t) {
  const int remembered = screen::wselect();
  screen::czekaj(text::polek(text::TEKSTY().text(text::kTekstyPleaseWait)));
  table::current().buildIndex(t.index, t.key);
  screen::wclose();
  screen::wselect(remembered);
}

// The sequence of TESTSYSDB; 0 when every table passed, else its code.
int testConfigTables() {
  for (const ConfigTable& t : kConfigTables) {
    if (!platform::fs::isFile(std::string(t.table) + ".dbf")) return kTableMissing;
    if (!screen::otworz(t.table, "", screen::kShared, screen::kRetrySeconds)) return kTableRefused;
    if (!platform::fs::isFile(std::string(t.index) + ".ntx")) buildIndexWaiting(t);
    table::closeArea();
  }
  return 0;
}

}  // namespace

bool globalini() {
  // The settings of the run. The date pattern "dd.mm.yyyy" with four-digit
  // years is the only one the table engine and the run know; the status
  // line, menu wrap and output to the screen need nothing here.
  table::settings().hideDeleted = true;
  table::settings().softSeek = true;
  console::setCursorShape(0);

  text::vars::declareEdHelp(true);
  text::vars::declareZbHelp("help");
  std::string katbaz1 = "\\DORVA\\";
  katbaz1.resize(kKatbaz1Width, ' ');
  text::vars::declareKatbaz1(katbaz1);

  screen::Kolory& kolory = screen::KOLORY();
  kolory.fill(std::nullopt);
  for (std::size_t i = 0; i < kDefaultKolory.size(); ++i) kolory[i] = std::string(kDefaultKolory[i]);

  screen::oknaIni();
  // The layout binds F1 to the help window, which lives above the screen
  // library; hand it the routine before the layout is built.
  screen::setHelpRoutine([] { maintenance::help1(); });
  screen::bnIni();
  screen::drukIni();
  return true;
}

bool progini() {
  text::vars::declareCpopwersjaUnknown();
  return true;
}

bool testsysdb() {
  const int before = table::currentArea();
  table::selectArea(screen::kConfigArea);
  const int code = testConfigTables();
  if (code != 0 && table::areaUsed(screen::kConfigArea)) table::closeArea(screen::kConfigArea);
  table::selectArea(before);
  if (code == kTableMissing) screen::alert(text::polek(text::TEKSTY().text(text::kTekstyFilesDamaged)));
  return code == 0;
}

bool user() {
  screen::layout().nrStacji = 1;
  return true;
}

bool paramsys() {
  const int before = table::currentArea();
  table::selectArea(screen::kConfigArea);
  bool result = false;
  if (screen::czytkol(screen::kConfigArea) && screen::otworz("port", "", screen::kShared, screen::kRetrySeconds)) {
    table::Table& port = table::current();
    port.closeIndexes();
    port.attachIndex("port");
    port.seek(static_cast<double>(screen::layout().nrStacji));
    auto& porty = screen::PORTY();
    for (int k = 1; k <= kPortyFromPort; ++k) porty[k - 1] = port.get(k);
    table::closeArea();
    result = true;
  }
  table::selectArea(before);
  if (!ustawkol()) result = false;
  return result;
}

bool ustawkol() {
  table::selectArea(table::currentArea());
  return true;
}

}  // namespace start

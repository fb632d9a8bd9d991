#include "start/startup_table.h"

#include <algorithm>

#include "screen/open.h"
#include "start/steps.h"
#include "text/teksty.h"
#include "text/tilde.h"

namespace start {

namespace {
constexpr int kMenuHelpTopic = 9001;
}  // namespace

StartupTable astarty() {
  return StartupTable{
      [] { return true; },
      globalini,
      progini,
      testsysdb,
      testprogdb,
      user,
      paramsys,
      paramprog,
      [] { return true; },
      [] {
        screen::koniec();
        return true;
      },
  };
}

MenuTable menuprog() {
  MenuRow row;
  row.label = text::polek(text::TEKSTY().text(text::kTekstyExit));
  row.hotLetter = "W";
  row.hotPosition = 1;
  row.description = text::polek("Wyj~scie z modyfikatora");
  row.helpTopic = kMenuHelpTopic;
  row.action = [] { return -1; };
  row.enabled = true;
  return MenuTable{row};
}

bool metsys(const MenuTable& /*menu*/, const StartupTable& steps, int count) {
  const int size = static_cast<int>(steps.size());
  if (count == 0 || count > size) count = size;
  for (int i = 0; i < count; ++i) {
    if (!steps[i]()) return false;
  }
  return true;
}

bool testprogdb() { return true; }
bool paramprog() { return true; }

void init() {}
void gtsys() {}

}  // namespace start

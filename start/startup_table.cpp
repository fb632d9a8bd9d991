/*
 * Builds the ten-step start-up table and the one-row menu table, and runs the steps through
 * METSYS; START passes a count of 9, so the shutdown step at index 9 is left for START to call
 * itself.
 */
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
  // Built whole: assigning short literals to the strings of a made row
  // draws false overlap warnings (-Wrestrict) from optimised builds.
  return MenuTable{MenuRow{
      .label = text::polek(text::TEKSTY().text(text::kTekstyExit)),
      .hotLetter = "W",
      .hotPosition = 1,
      .description = text::polek("Wyj~scie z modyfikatora"),
      .helpTopic = kMenuHelpTopic,
      .action = [] { return -1; },
      .enabled = true,
  }};
}

bool metsys(const MenuTable& /*menu*/, const StartupTable& steps, int count) {
  const int size = static_cast<int>(steps.size());
  // Zero or a count past the table runs every step: with ten steps, 0 or 12 both become 10. A
  // negative count skips the loop and yields true.
  if (count == 0 || count > size) count = size;
  for (int i = 0; i < count; ++i) {
    // Step k sits at index k - 1; the first false stops the remaining steps from running.
    if (!steps[i]()) return false;
  }
  return true;
}

bool testprogdb() { return true; }
bool paramprog() { return true; }

void init() {}
void gtsys() {}

}  // namespace start

// The start-up table, the menu table and their runner.
//
// The start-up table (ASTARTY) holds ten steps without arguments. Steps 1 to
// 9 are the start-up proper: each yields true to let the start-up go on and
// false to end it. Step 10 is the shutdown step (close every table); it is
// held in the table as a step that always yields true, and START runs it
// itself at the end of the run, never through METSYS.
//
// The menu table (AMENU) has one row; it is handed through START to METSYS
// and nothing displays it or reads its fields.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace start {

using Step = std::function<bool()>;
using StartupTable = std::vector<Step>;  // ASTARTY, step k at index k - 1

inline constexpr int kStartupSteps = 9;  // steps METSYS runs in the run
inline constexpr int kShutdownStep = 10;

// One row of the menu table, its seven fields in their order.
struct MenuRow {
  std::string label;        // screen bytes
  std::string hotLetter;
  int hotPosition = 0;      // position of the hot letter in the label, from 1
  std::string description;  // screen bytes
  int helpTopic = 0;
  std::function<int()> action;
  bool enabled = false;
};
using MenuTable = std::vector<MenuRow>;  // AMENU

// The ten steps of the run, in order: true at once, GLOBALINI, PROGINI,
// TESTSYSDB, TESTPROGDB, USER, PARAMSYS, PARAMPROG, true at once, KONIEC.
StartupTable astarty();

// MENUPROG: a new menu table of one row: "Wyjscie" (TEKSTY entry 3 for the
// screen), hot letter "W" at 1, its description, help topic 9001, an action
// yielding -1, enabled.
MenuTable menuprog();

// METSYS: runs steps 1 to `count` (all of them when `count` is 0) in order
// and stops at the first that yields false. True when every step run yielded
// true. `menu` is accepted and not used. A count beyond the table runs the
// whole table; a negative one runs nothing.
bool metsys(const MenuTable& menu, const StartupTable& steps, int count = 0);

// The tool's own start-up steps: it has no tables and no parameters of its
// own, so both yield true.
bool testprogdb();  // TESTPROGDB
bool paramprog();   // PARAMPROG

// INIT and GTSYS: routines that nothing calls.
void init();
void gtsys();

}  // namespace start

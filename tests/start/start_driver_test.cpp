/*
 * Tests start, which runs a startup table whose step 10 runs after the others or straight after a
 * failing step. When step 4 fails, no wait box is left, the screen is not cleared, VER0 is empty
 * and VER1 holds a logical. When every step passes and the program file is present, a help-table
 * message is reported and the run ends on a cleared screen with the cursor at 0,0, the colour as
 * before and no wersja.mem.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memvar/store.h"
#include "screen/window.h"
#include "start/start.h"
#include "tests/start/start_fixture.h"

namespace start {
namespace {

namespace memvar = platform::memvar;
namespace console = platform::console;
using testing::StartTest;

class StartDriverTest : public StartTest {
 protected:
  // Ten steps that record their number; step `failing` (1-9) yields false.
  StartupTable steps(int failing = 0) {
    StartupTable t;
    // Step 10 is last, and the tests expect it to run even after a failure.
    for (int k = 1; k <= 10; ++k)
      t.push_back([this, k, failing] {
        ran.push_back(k);
        // The default failing of 0 matches no step, since numbering starts at 1.
        return k != failing;
      });
    return t;
  }
  std::vector<int> ran;
};

TEST_F(StartDriverTest, AFailingStepGoesStraightToTheShutdownStep) {
  console::write(3, 3, "left on the screen");
  const int windows = screen::O_LICZ();
  start(MenuTable{}, steps(4));
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4, 10}));
  EXPECT_EQ(screen::O_LICZ(), windows);  // no wait box
  EXPECT_NE(console::screenText().find("left on the screen"), std::string::npos);  // not cleared
  EXPECT_EQ(memvar::get("VER0").text(), "");
  EXPECT_TRUE(memvar::get("VER1").isLogical());
}

TEST_F(StartDriverTest, AMissingHelpTableIsReportedAndEndsTheJobOnAClearedScreen) {
  // Without the executable, the program check would show its message and wait for a key.
  writeBytes("dorva1.exe", "MZ");
  console::write(3, 3, "left on the screen");
  const std::string colour = console::colour();
  start(MenuTable{}, steps());
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // Only a fragment of the help-table message is matched.
  EXPECT_EQ(shown("ad w instalacji programu."), 1);
  EXPECT_EQ(console::screenText().find_first_not_of(" \n"), std::string::npos);
  EXPECT_EQ(console::cursorRow(), 0);
  EXPECT_EQ(console::cursorCol(), 0);
  EXPECT_EQ(console::colour(), colour);
  EXPECT_FALSE(exists("wersja.mem"));
}

}  // namespace
}  // namespace start

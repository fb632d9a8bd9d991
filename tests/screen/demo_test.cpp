/*
 * Runs the demo with a code-page source of 1 or 2 that the demo's callback flips, recording row 7
 * at each of the five waits. The Polish sample must read correctly in the first and third records.
 * The screen, window count and shadow setting must end as they started.
 */
#include "screen/demo.h"

#include "platform/console/codepage.h"
#include "tests/screen/screen_fixture.h"

namespace screen::testing {
namespace {

using DemoTest = ScreenTest;

TEST_F(DemoTest, ShowsTheLettersInBothPagesAndLeavesNothingBehind) {
  int selector = 1;
  console::setCodePageSource([&] { return selector; });
  std::vector<std::string> seen;
  onWait = [&] { seen.push_back(console::rowText(7)); };
  keys->pushKeys("x c a Enter Esc");
  runDemo([&] { selector = selector == 1 ? 2 : 1; });
  console::setCodePageSource(nullptr);
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_NE(seen[0].find("Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ"), std::string::npos) << seen[0];
  EXPECT_NE(seen[2].find("Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ"), std::string::npos) << seen[2];
  expectPatternEverywhere();
  EXPECT_EQ(O_LICZ(), 1);
  EXPECT_EQ(K_CIENIA(), "-1");
}

}  // namespace
}  // namespace screen::testing

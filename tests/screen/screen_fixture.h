// A headless console covered with a pattern, so that every save, restore and
// recolouring shows cell by cell.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "screen/kolory.h"
#include "screen/window.h"
#include "tests/support/headless_test.h"

namespace screen::testing {

namespace console = platform::console;

// Letters in a diagonal pattern; attributes with a background of 1 to 6, so
// that no pattern cell has attribute 7 or 112 (the shadows used in tests).
inline console::Cell patternAt(int row, int col) {
  return console::Cell{static_cast<std::uint8_t>('a' + (row + col) % 26),
                       static_cast<std::uint8_t>(16 * (1 + row % 6) + (col % 16))};
}

class ScreenTest : public test_support::HeadlessTest {
 protected:
  void SetUp() override {
    openConsole(Keep::Nothing);
    for (int r = 0; r < console::kRows; ++r)
      for (int c = 0; c < console::kCols; ++c) {
        console::Cell p = patternAt(r, c);
        console::write(r, c, std::string(1, static_cast<char>(p.ch)), p.attr);
      }
    console::setCursor(0, 0);
    oknaIni();
    KOLORY() = Kolory{};
  }
  void TearDown() override { console::close(); }

  // Every cell of the rectangle still shows the pattern.
  static void expectPattern(int top, int left, int bottom, int right) {
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c) ASSERT_EQ(console::cell(r, c), patternAt(r, c)) << r << "," << c;
  }
  static void expectPatternEverywhere() { expectPattern(0, 0, console::kLastRow, console::kLastCol); }
};

}  // namespace screen::testing

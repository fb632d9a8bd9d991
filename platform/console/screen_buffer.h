// The 25 x 80 screen of cells: the truth of what is shown.
//
// A cell is a character byte and an attribute byte (foreground + 16 *
// background). Every write is clipped to the screen. The buffer records
// which rows changed since the backend last drew it, so a terminal redraw
// touches only those.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::console {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
inline constexpr int kLastRow = kRows - 1;
inline constexpr int kLastCol = kCols - 1;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// Cursor shapes: 0 hidden, 1 underline (the usual), 2 lower half,
// 3 full block, 4 upper half. The terminal shows them as well as it can.
struct Cursor {
  int row = 0;
  int col = 0;
  int shape = 1;
  bool operator==(const Cursor&) const = default;
};

class ScreenBuffer {
 public:
  const Cell& at(int row, int col) const { return cells_[row][col]; }
  Cell& at(int row, int col) { return cells_[row][col]; }
  static bool inside(int row, int col) { return row >= 0 && row < kRows && col >= 0 && col < kCols; }

  Cursor cursor;

  // Rows changed since the backend last drew them.
  void touch(int firstRow, int lastRow);
  void touchAll() { touch(0, kLastRow); }
  bool dirty(int row) const { return dirty_[row]; }
  void clean() { dirty_.fill(false); }

  // One row as bytes.
  std::string rowBytes(int row) const;
  // All rows as UTF-8 through the display code page, trailing blanks
  // dropped, each ended by a line end.
  std::string text() const;

 private:
  std::array<std::array<Cell, kCols>, kRows> cells_{};
  std::array<bool, kRows> dirty_{};
};

}  // namespace platform::console

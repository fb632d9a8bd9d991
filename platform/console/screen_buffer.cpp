/*
 * Marks changed rows, clipped to the screen, and renders the cells as raw bytes per row or as
 * UTF-8 text through the display code page.
 */
#include "platform/console/screen_buffer.h"

#include <algorithm>

#include "platform/console/codepage.h"

namespace platform::console {

void ScreenBuffer::touch(int firstRow, int lastRow) {
  firstRow = std::max(firstRow, 0);
  lastRow = std::min(lastRow, kLastRow);
  for (int r = firstRow; r <= lastRow; ++r) dirty_[r] = true;
}

std::string ScreenBuffer::rowBytes(int row) const {
  std::string out(kCols, ' ');
  for (int c = 0; c < kCols; ++c) out[c] = static_cast<char>(cells_[row][c].ch);
  return out;
}

std::string ScreenBuffer::text() const {
  std::string out;
  CodePage page = displayCodePage();
  for (int r = 0; r < kRows; ++r) {
    std::string bytes = rowBytes(r);
    // For an all-blank row, npos + 1 wraps to 0 and the whole row is erased.
    bytes.erase(bytes.find_last_not_of(' ') + 1);
    out += toUtf8(bytes, page);
    out += '\n';
  }
  return out;
}

}  // namespace platform::console

/*
 * Implements the browse grid. The column layout is worked out again from the leftmost shown column
 * on each call. The moves shift the record pointer through the source and keep the cursor row in
 * step with how far the pointer really moved. display walks the pointer from the cursor's record
 * up to the first row, then down through the rows it draws, then back to the cursor's record.
 */
#include "platform/console/browse.h"

#include <algorithm>

#include "platform/console/console.h"

namespace platform::console {

Browse::Browse(int top, int left, int bottom, int right, BrowseSource source)
    : top_(top), left_(left), bottom_(bottom), right_(right), source_(std::move(source)) {}

void Browse::addColumn(BrowseColumn column) { columns_.push_back(std::move(column)); }

// The top row holds the headings, plus one more row when there is a heading separator. Example:
// rows 5 to 19 with a separator leave 13 record rows; a rectangle that is too small gives 0.
int Browse::rowCount() const {
  int headingRows = 1 + (headSep_.empty() ? 0 : 1);
  return std::max(0, bottom_ - top_ + 1 - headingRows);
}

// The leftmost shown column is always taken, even when wider than the rectangle; each later column
// needs its separator and its whole width to end at or before right_. Example: left 10, right 30,
// widths 8, 8, 8 and a one-byte separator give 10-17 and 19-26; the third would end at 35, so the
// result is {1, 2}.
std::vector<int> Browse::visibleColumns() const {
  std::vector<int> out;
  int x = left_;
  for (int i = leftCol_; i < columnCount(); ++i) {
    int need = columns_[i].width + (i > leftCol_ ? static_cast<int>(colSep_.size()) : 0);
    if (i > leftCol_ && x + need - 1 > right_) break;
    out.push_back(i + 1);
    x += need;
  }
  return out;
}

std::vector<int> Browse::columnStarts() const {
  std::vector<int> out;
  int x = left_;
  for (int n : visibleColumns()) {
    if (n - 1 > leftCol_) x += static_cast<int>(colSep_.size());
    out.push_back(x);
    x += columns_[n - 1].width;
  }
  return out;
}

std::string Browse::fit(std::string_view value, int width, bool alignRight) {
  if (width <= 0) return {};
  if (static_cast<int>(value.size()) >= width) return std::string(value.substr(0, width));
  std::string pad(width - value.size(), ' ');
  return alignRight ? pad + std::string(value) : std::string(value) + pad;
}

void Browse::reveal() {
  if (colPos_ < leftCol_) leftCol_ = colPos_;
  while (leftCol_ < colPos_) {
    std::vector<int> shown = visibleColumns();
    if (std::find(shown.begin(), shown.end(), colPos_ + 1) != shown.end()) break;
    ++leftCol_;
  }
}

void Browse::down() {
  hitTop_ = hitBottom_ = false;
  // On an empty source or on the last record nothing moves: hitBottom is set and the cursor row
  // stays put. Otherwise the cursor row goes down until it reaches the last record row, after
  // which the records scroll beneath it.
  if (source_.atEnd() || source_.skip(1) == 0) {
    hitBottom_ = true;
    return;
  }
  rowPos_ = std::min(rowPos_ + 1, std::max(1, rowCount()));
}

void Browse::up() {
  hitTop_ = hitBottom_ = false;
  if (source_.atEnd() || source_.skip(-1) == 0) {
    hitTop_ = true;
    return;
  }
  rowPos_ = std::max(rowPos_ - 1, 1);
}

void Browse::pageDown() {
  hitTop_ = hitBottom_ = false;
  long page = std::max(1, rowCount());
  long n = source_.atEnd() ? 0 : source_.skip(page);
  if (n == 0) {
    hitBottom_ = true;
    return;
  }
  // A full page leaves the cursor row where it was; a short move shifts it by the number of
  // records moved. Example: with 10 rows, the cursor on row 3 and four records moved, the cursor
  // goes to row 7.
  if (n < page) rowPos_ = static_cast<int>(std::min<long>(page, rowPos_ + n));
}

void Browse::pageUp() {
  hitTop_ = hitBottom_ = false;
  long page = std::max(1, rowCount());
  long n = source_.atEnd() ? 0 : -source_.skip(-page);
  if (n == 0) {
    hitTop_ = true;
    return;
  }
  if (n < page) rowPos_ = static_cast<int>(std::max<long>(1, rowPos_ - n));
}

void Browse::goTop() {
  hitTop_ = hitBottom_ = false;
  source_.goTop();
  rowPos_ = 1;
}

void Browse::goBottom() {
  hitTop_ = hitBottom_ = false;
  source_.goBottom();
  if (source_.atEnd()) {
    rowPos_ = 1;
    return;
  }
  // Backs up by at most one screen less one record to count how many records lie above. It then
  // returns to the last record and puts the cursor that many rows down. Example: 13 rows and 5
  // records give back 4 and cursor row 5.
  long back = -source_.skip(-(std::max(1, rowCount()) - 1));
  source_.skip(back);
  rowPos_ = static_cast<int>(back) + 1;
}

void Browse::left() {
  if (colPos_ > 0) --colPos_;
  reveal();
}

void Browse::right() {
  if (colPos_ + 1 < columnCount()) ++colPos_;
  reveal();
}

void Browse::display() {
  const std::uint8_t normal = colourAttr(kStandard);
  const std::uint8_t enhanced = colourAttr(kEnhanced);
  const int width = right_ - left_ + 1;
  if (width <= 0 || bottom_ < top_) return;
  const std::string blank(width, ' ');
  const std::vector<int> shown = visibleColumns();
  const std::vector<int> starts = columnStarts();

  // Builds one screen line of the rectangle from the columns' texts.
  auto line = [&](auto&& cellText, char separatorByte, char sepRest) {
    std::string out = blank;
    for (size_t k = 0; k < shown.size(); ++k) {
      int offset = starts[k] - left_;
      if (k > 0)
        for (size_t s = 0; s < colSep_.size(); ++s)
          out[offset - colSep_.size() + s] = s == 0 ? separatorByte : sepRest;
      std::string text = cellText(columns_[shown[k] - 1]);
      for (size_t j = 0; j < text.size() && offset + static_cast<int>(j) < width; ++j) out[offset + j] = text[j];
    }
    return out;
  };

  int row = top_;
  write(row++, left_, line([](const BrowseColumn& c) { return fit(c.heading, c.width, c.alignRight); }, ' ', ' '), normal);
  if (!headSep_.empty() && row <= bottom_) {
    char across = headSep_.back();
    write(row++, left_,
          line([&](const BrowseColumn& c) { return std::string(std::max(0, c.width), across); }, headSep_.front(),
               across),
          normal);
  }

  const int rows = rowCount();
  if (source_.atEnd()) {
    for (int r = 0; r < rows; ++r) write(row + r, left_, blank, normal);
    rowPos_ = 1;
    return;
  }
  // From the cursor's record back to the record of the first row.
  long back = -source_.skip(-(std::max(1, rowPos_) - 1));
  // When there are fewer records above than rows above the cursor, the cursor moves up to the
  // record's real distance from the first record.
  rowPos_ = static_cast<int>(back) + 1;
  long forward = 0;
  bool more = true;
  for (int r = 0; r < rows; ++r) {
    if (r > 0 && more) {
      // Once the last record is passed, the remaining rows are drawn blank.
      more = source_.skip(1) == 1;
      if (more) ++forward;
    }
    if (!more) {
      write(row + r, left_, blank, normal);
      continue;
    }
    std::string text = line([](const BrowseColumn& c) { return fit(c.value ? c.value() : "", c.width, c.alignRight); },
                            colSep_.empty() ? ' ' : colSep_.front(), colSep_.empty() ? ' ' : colSep_.back());
    // The line builder writes only the separator's first byte followed by its last byte repeated;
    // a separator longer than one byte is written back here byte for byte.
    if (colSep_.size() > 1)  // the separator's own bytes, in order
      for (size_t k = 1; k < shown.size(); ++k)
        text.replace(starts[k] - left_ - colSep_.size(), colSep_.size(), colSep_);
    write(row + r, left_, text, normal);
    if (r + 1 == rowPos_) {
      for (size_t k = 0; k < shown.size(); ++k) {
        if (shown[k] - 1 != colPos_) continue;
        int offset = starts[k] - left_;
        int len = std::min(columns_[colPos_].width, width - offset);
        write(row + r, starts[k], text.substr(offset, len), enhanced);
      }
    }
  }
  // The pointer moved back by `back` records and then forward by `forward`, so this skip puts it
  // on the cursor's record again.
  source_.skip(back - forward);
}

}  // namespace platform::console

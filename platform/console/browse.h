// The table browse: a grid of columns over a sequence of records, shown in
// a screen rectangle and moved through with the records' own operations.
//
// The browse knows nothing of tables. Its source moves a record pointer (go
// to the first or last record, skip forwards or backwards) and each column
// reads its value from wherever that pointer stands; the browse keeps the
// pointer on the record under its cursor between calls.
//
// Layout in the rectangle (top, left, bottom, right, corners inclusive): the
// headings on the top row, the heading separator on the next, one record a
// row below. The heading separator's last byte runs across every column and
// its first byte stands under each column separator, so that the junction
// meets the separator of the rows below. Columns are laid left to right from
// the leftmost shown column, as many as fit whole (the first one is cut when
// it alone is wider than the rectangle); moving the cursor sideways past an
// edge brings further columns into view.
//
// A browse is returned undisplayed: `display()` draws it whole, and the
// moves change only the cursor and the record pointer. The display loop, its
// keys and its colours are the caller's; the cursor cell is drawn in the
// enhanced colour, everything else in the standard colour.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::console {

struct BrowseSource {
  std::function<void()> goTop;
  std::function<void()> goBottom;
  // Moves up to n records (backwards when negative) and returns how many it
  // moved, with the sign of n; it stops on the first or last record.
  std::function<long(long n)> skip;
  // No record stands under the pointer (an empty sequence).
  std::function<bool()> atEnd;
};

struct BrowseColumn {
  std::string heading;
  std::function<std::string()> value;  // the value at the record pointer
  int width = 0;
  bool alignRight = false;  // numbers: right-aligned, heading too; texts: left-aligned
};

class Browse {
 public:
  Browse(int top, int left, int bottom, int right, BrowseSource source);

  void addColumn(BrowseColumn column);
  int columnCount() const { return static_cast<int>(columns_.size()); }
  const BrowseColumn& column(int i) const { return columns_[i]; }  // 0-based

  void setHeadSep(std::string_view bytes) { headSep_ = bytes; }
  void setColSep(std::string_view bytes) { colSep_ = std::string(bytes); }
  const std::string& headSep() const { return headSep_; }
  const std::string& colSep() const { return colSep_; }

  int top() const { return top_; }
  int left() const { return left_; }
  int bottom() const { return bottom_; }
  int right() const { return right_; }
  int rowCount() const;  // rows for records

  // The cursor: its row among the record rows and its column (both from 1,
  // as the old browse counted), and the leftmost column shown.
  int rowPos() const { return rowPos_; }
  int colPos() const { return colPos_ + 1; }
  int leftVisible() const { return leftCol_ + 1; }
  // The columns that fit from the leftmost shown one (numbers from 1), and
  // the screen column each starts at.
  std::vector<int> visibleColumns() const;
  std::vector<int> columnStarts() const;
  // The last move tried to go past the first or the last record.
  bool hitTop() const { return hitTop_; }
  bool hitBottom() const { return hitBottom_; }

  void down();
  void up();
  void pageDown();
  void pageUp();
  void goTop();
  void goBottom();
  void left();
  void right();

  // A cell's text: the value cut or padded to the column's width.
  static std::string fit(std::string_view value, int width, bool alignRight);

  // Draws the whole browse; the record pointer ends where it was.
  void display();

 private:
  void reveal();  // brings the cursor column into view

  int top_, left_, bottom_, right_;
  BrowseSource source_;
  std::vector<BrowseColumn> columns_;
  std::string headSep_;
  std::string colSep_ = " ";
  int rowPos_ = 1;
  int colPos_ = 0;   // 0-based
  int leftCol_ = 0;  // 0-based
  bool hitTop_ = false;
  bool hitBottom_ = false;
};

}  // namespace platform::console

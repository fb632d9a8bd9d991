#include "platform/console/text_editor.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/console/console.h"

namespace platform::console {

namespace {

constexpr std::string_view kTabBlanks = "   ";
constexpr std::string_view kLineEnd = "\r\n";

// Bytes of the line end starting at `i` (0 when there is none).
std::size_t lineEndAt(const std::string& s, std::size_t i) {
  if (i >= s.size()) return 0;
  if (s[i] == '\r') return i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
  return s[i] == '\n' ? 1 : 0;
}

// Bytes of the line end that ends just before `i` (0 when there is none).
std::size_t lineEndBefore(const std::string& s, std::size_t i) {
  if (i == 0) return 0;
  if (s[i - 1] == '\n') return i >= 2 && s[i - 2] == '\r' ? 2 : 1;
  return s[i - 1] == '\r' ? 1 : 0;
}

// One screen row of the wrapped text: bytes [start, start + length) are
// shown; the next row starts at `next`. `lineEnd` marks the last row of a
// line (or of the text), where the cursor may stand just after the shown
// bytes; on a wrapped row it stands at most on the last byte before `next`.
struct Row {
  std::size_t start = 0;
  std::size_t length = 0;
  std::size_t next = 0;
  bool lineEnd = false;
  std::size_t lastCursor() const { return lineEnd ? start + length : next - 1; }
};

std::vector<Row> wrap(const std::string& s, std::size_t width) {
  std::vector<Row> rows;
  std::size_t i = 0;
  for (;;) {
    std::size_t end = i;
    while (end < s.size() && s[end] != '\r' && s[end] != '\n') ++end;
    std::size_t start = i;
    while (end - start > width) {
      // After the last blank at most one byte past the full row, or at the
      // width when the row holds none.
      std::size_t cut = start + width;
      for (std::size_t k = start + width + 1; k > start; --k) {
        if (s[k - 1] == ' ') {
          cut = k;
          break;
        }
      }
      rows.push_back({start, std::min(cut - start, width), cut, false});
      start = cut;
    }
    std::size_t after = end + lineEndAt(s, end);
    rows.push_back({start, end - start, after, true});
    if (end >= s.size()) return rows;
    i = after;
  }
}

class Editor {
 public:
  Editor(std::string_view text, int top, int left, int bottom, int right, bool editable)
      : top_(top), left_(left), height_(bottom - top + 1), width_(right - left + 1), editable_(editable) {
    text_.reserve(text.size());
    for (char c : text) {
      if (c == '\t') {
        text_ += kTabBlanks;
      } else {
        text_ += c;
      }
    }
    rows_ = wrap(text_, width_);
  }

  // Runs until Ctrl+W (true) or Esc (false).
  bool run() {
    for (;;) {
      draw();
      Event e = waitEventServingBindings();
      if (e.kind != Event::Kind::Key) continue;
      switch (e.code) {
        case key::CtrlW: return true;
        case key::Esc: return false;
        case key::Up: moveRows(-1); break;
        case key::Down: moveRows(1); break;
        case key::PgUp: page(-1); break;
        case key::PgDn: page(1); break;
        case key::Left: left(); break;
        case key::Right: right(); break;
        case key::Home: to(rows_[row()].start); break;
        case key::End: to(rows_[row()].lastCursor()); break;
        default: edit(e.code); break;
      }
    }
  }

  const std::string& text() const { return text_; }

 private:
  // The row the cursor stands on: the last one starting at or before it.
  std::size_t row() const {
    auto it = std::upper_bound(rows_.begin(), rows_.end(), cursor_,
                               [](std::size_t at, const Row& r) { return at < r.start; });
    return static_cast<std::size_t>(it - rows_.begin()) - 1;
  }

  void to(std::size_t at) {
    cursor_ = at;
    goal_ = cursor_ - rows_[row()].start;
  }

  // Up or down by `n` rows, keeping the column the vertical moves started in.
  void moveRows(long n) {
    long target = static_cast<long>(row()) + n;
    target = std::clamp(target, 0L, static_cast<long>(rows_.size()) - 1);
    const Row& r = rows_[static_cast<std::size_t>(target)];
    cursor_ = std::min(r.start + goal_, r.lastCursor());
  }

  void page(long direction) {
    long last = std::max(0L, static_cast<long>(rows_.size()) - height_);
    first_ = static_cast<std::size_t>(std::clamp(static_cast<long>(first_) + direction * height_, 0L, last));
    moveRows(direction * height_);
  }

  void left() {
    if (cursor_ == 0) return;
    std::size_t back = lineEndBefore(text_, cursor_);
    to(cursor_ - (back ? back : 1));
  }

  void right() {
    if (cursor_ >= text_.size()) return;
    std::size_t ahead = lineEndAt(text_, cursor_);
    to(cursor_ + (ahead ? ahead : 1));
  }

  void edit(int code) {
    if (!editable_) return;
    if (code == key::Enter) {
      insert(kLineEnd);
    } else if (code == key::Tab) {
      insert(kTabBlanks);
    } else if (code == key::Backspace) {
      if (cursor_ == 0) return;
      std::size_t n = lineEndBefore(text_, cursor_);
      if (n == 0) n = 1;
      text_.erase(cursor_ - n, n);
      rows_ = wrap(text_, width_);
      to(cursor_ - n);
    } else if (code >= 32 && code <= 255 && code != 127) {
      insert(std::string(1, static_cast<char>(code)));
    }
  }

  void insert(std::string_view bytes) {
    text_.insert(cursor_, bytes);
    rows_ = wrap(text_, width_);
    to(cursor_ + bytes.size());
  }

  void draw() {
    std::size_t r = row();
    if (r < first_) first_ = r;
    if (r >= first_ + static_cast<std::size_t>(height_)) first_ = r - height_ + 1;
    std::string line;
    for (int k = 0; k < height_; ++k) {
      line.assign(static_cast<std::size_t>(width_), ' ');
      std::size_t at = first_ + static_cast<std::size_t>(k);
      if (at < rows_.size()) line.replace(0, rows_[at].length, text_, rows_[at].start, rows_[at].length);
      write(top_ + k, left_, line);
    }
    std::size_t col = std::min(cursor_ - rows_[r].start, static_cast<std::size_t>(width_ - 1));
    setCursor(top_ + static_cast<int>(r - first_), left_ + static_cast<int>(col));
  }

  int top_, left_, height_, width_;
  bool editable_;
  std::string text_;
  std::vector<Row> rows_;
  std::size_t cursor_ = 0;  // byte offset; never inside a line end
  std::size_t goal_ = 0;    // column kept by vertical moves
  std::size_t first_ = 0;   // first row shown
};

}  // namespace

std::string editText(std::string_view text, int top, int left, int bottom, int right, bool editable) {
  if (bottom < top || right < left) return std::string(text);
  Editor editor(text, top, left, bottom, right, editable);
  return editor.run() ? editor.text() : std::string(text);
}

}  // namespace platform::console

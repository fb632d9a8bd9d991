/*
 * Draws a modal message box on the console and returns the button chosen. alertLayout first works
 * out every line, button and coordinate; alert then saves the screen under the box with BoxGuard,
 * draws from the layout and loops on console events until a button, Esc or a first letter decides.
 * walert wraps alert in a frame window of the window stack, and czekaj opens a window that
 * outlives the call.
 */
#include "screen/alert.h"

#include <algorithm>
#include <cmath>

#include "platform/console/colour.h"
#include "platform/console/console.h"
#include "screen/kolory.h"
#include "screen/window.h"

namespace screen {

namespace console = platform::console;

namespace {

constexpr std::size_t kWrapWidth = 58;
constexpr const char* kBoxColour = "W+/R";
constexpr const char* kSelectedColour = "W+/B";
// Without colours both of the above are drawn reverse and bright, and the
// selected button would look like the others; it is then drawn bright and
// underlined on the terminal's own background instead (terminal.h).
constexpr const char* kSelectedWithoutColours = "B+/N";
constexpr const char* kDefaultButton = "Ok";

// INT(x + 0.5) as the layout rules write it: rounding half up, truncating
// towards zero below 0.
int roundHalf(double x) { return static_cast<int>(std::trunc(x + 0.5)); }

// Each ";" ends a piece: an empty text gives one empty piece, and a trailing ";" gives an empty
// last line.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (;;) {
    std::size_t semi = text.find(';');
    pieces.push_back(text.substr(0, semi));
    if (semi == std::string_view::npos) return pieces;
    text.remove_prefix(semi + 1);
  }
}

std::string rtrim(std::string_view s) {
  std::size_t end = s.find_last_not_of(' ');
  return std::string(s.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// Cuts a line longer than 58 at the last blank or tab up to position 58
// (the blank is dropped), or at 58 when there is none; the rest is cut again.
void wrapInto(std::string_view line, std::vector<std::string>& out) {
  while (line.size() > kWrapWidth) {
    std::size_t cut = std::string_view::npos;  // 0-based index of the blank
    // Searches down from index 57; a blank at index 40 puts 40 bytes on this line and starts the
    // rest at index 41.
    for (std::size_t i = kWrapWidth; i-- > 0;) {
      if (line[i] == ' ' || line[i] == '\t') {
        cut = i;
        break;
      }
    }
    if (cut == std::string_view::npos) {
      out.push_back(rtrim(line.substr(0, kWrapWidth)));
      line.remove_prefix(kWrapWidth);
    } else {
      out.push_back(rtrim(line.substr(0, cut)));
      line.remove_prefix(cut + 1);
    }
  }
  // The final piece of 58 bytes or fewer goes in as it is, trailing blanks kept.
  out.emplace_back(line);
}

bool blankOnly(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

int asciiUpper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Puts the screen, the cursor and the colour back however the box ends.
class BoxGuard {
 public:
  // The region is saved when the guard is built, before anything is drawn; the destructor puts it
  // back first, then the colour, cursor position and shape.
  BoxGuard(int top, int left, int bottom, int right)
      : top_(top), left_(left), bottom_(bottom), right_(right),
        saved_(console::saveRegion(top, left, bottom, right)),
        row_(console::cursorRow()), col_(console::cursorCol()),
        shape_(console::cursorShape()), colour_(console::colour()) {}
  ~BoxGuard() {
    console::restoreRegion(top_, left_, bottom_, right_, saved_);
    console::setColour(colour_);
    console::setCursor(row_, col_);
    console::setCursorShape(shape_);
  }
  BoxGuard(const BoxGuard&) = delete;
  BoxGuard& operator=(const BoxGuard&) = delete;

 private:
  int top_, left_, bottom_, right_;
  std::vector<std::uint8_t> saved_;
  int row_, col_, shape_;
  std::string colour_;
};

void drawButtons(const AlertLayout& box, int selected, std::uint8_t normal, std::uint8_t chosen) {
  for (std::size_t i = 0; i < box.buttons.size(); ++i) {
    console::write(box.buttonRow, box.buttonColumns[i], " " + box.buttons[i] + " ",
                   static_cast<int>(i) + 1 == selected ? chosen : normal);
  }
}

}  // namespace

AlertLayout alertLayout(std::string_view text, const std::vector<std::string>& buttons) {
  AlertLayout box;
  for (std::string_view piece : splitLines(text)) wrapInto(piece, box.lines);
  for (const std::string& b : buttons) {
    if (!blankOnly(b)) box.buttons.push_back(b);
  }
  if (box.buttons.empty()) box.buttons.emplace_back(kDefaultButton);

  int n = static_cast<int>(box.lines.size());
  int longest = 0;
  for (const std::string& line : box.lines) longest = std::max(longest, static_cast<int>(line.size()));
  int sum = 0;
  for (const std::string& b : box.buttons) sum += static_cast<int>(b.size()) + 4;
  // Example: one line "Abc" and no buttons: buttons {"Ok"}, sum 6, inner max(3 + 2 + 4, 8) = 9,
  // top roundHalf(9.5) = 10, left 34, buttonRow 13, and Ok at column 34 + 1 + 2 = 37.
  box.inner = std::max(longest + 2 + (n == 1 ? 4 : 0), sum + 2);
  box.top = roundHalf((24.0 - (n + 4)) / 2);
  box.left = roundHalf((79.0 - (box.inner + 2)) / 2);
  box.buttonRow = box.top + n + 2;
  int col = box.left + (box.inner - sum) / 2 + 2;
  for (const std::string& b : box.buttons) {
    box.buttonColumns.push_back(col);
    col += static_cast<int>(b.size()) + 4;
  }
  return box;
}

int alert(std::string_view text, const std::vector<std::string>& buttons) {
  const AlertLayout box = alertLayout(text, buttons);
  const int n = static_cast<int>(box.lines.size());
  // Rows: frame at top, text from top + 1 to top + n, one blank row, buttons at top + n + 2, frame
  // at top + n + 3.
  const int bottom = box.top + n + 3;
  const int right = box.left + box.inner + 1;
  const std::uint8_t normal = *console::parseColourPair(kBoxColour);
  const std::uint8_t chosen = *console::parseColourPair(
      console::backend().showsColours() ? kSelectedColour : kSelectedWithoutColours);

  // Keys typed while the run was busy are not an answer to this box. They
  // go before the box is drawn: every write shows at once, and a key
  // pressed as soon as the box shows is an answer.
  console::discardTypeahead();

  // Built after the typeahead is dropped and before clearing, so it saves what lay under the box.
  BoxGuard guard(box.top, box.left, bottom, right);
  console::setColour(kBoxColour);
  console::clear(box.top, box.left, bottom, right);
  console::frame(box.top, box.left, bottom, right, console::kSingleFrame);
  for (int k = 1; k <= n; ++k) {
    const std::string& line = box.lines[k - 1];
    int len = static_cast<int>(line.size());
    // Each line is centred in the inner width: length 3 in inner 9 starts at left + 1 + 3.
    console::write(box.top + k, box.left + 1 + roundHalf((box.inner - len) / 2.0), line);
  }
  int selected = 1;
  const int count = static_cast<int>(box.buttons.size());
  drawButtons(box, selected, normal, chosen);
  console::setCursorShape(0);

  for (;;) {
    console::Event e = console::waitEvent();
    if (e.isClick()) {
      if (e.row != box.buttonRow) continue;
      for (int i = 0; i < count; ++i) {
        int first = box.buttonColumns[i];
        // A button's hit span includes the blank drawn on each side, size + 2 columns in all.
        int last = first + static_cast<int>(box.buttons[i].size()) + 1;
        if (e.col >= first && e.col <= last) return i + 1;
      }
      continue;
    }
    switch (e.code) {
      case console::key::Enter:
      case console::key::Space:
        return selected;
      case console::key::Esc:
        return 0;
      case console::key::Left:
      case console::key::ShiftTab:
        if (count > 1) {
          // Left from the first button wraps to the last; Right from the last wraps to the first.
          selected = selected == 1 ? count : selected - 1;
          drawButtons(box, selected, normal, chosen);
        }
        continue;
      case console::key::Right:
      case console::key::Tab:
        if (count > 1) {
          selected = selected == count ? 1 : selected + 1;
          drawButtons(box, selected, normal, chosen);
        }
        continue;
      default:
        break;
    }
    // Codes outside one byte are ignored; a byte matching a button's first letter,
    // case-insensitively for a to z only, picks the first such button.
    if (e.code < 0 || e.code > 255) continue;
    int letter = asciiUpper(e.code);
    for (int i = 0; i < count; ++i) {
      if (asciiUpper(static_cast<unsigned char>(box.buttons[i][0])) == letter) return i + 1;
    }
  }
}

int walert(std::string_view text, const std::vector<std::string>& buttons) {
  const int remembered = wselect();
  int n = 0;
  int longest = 0;
  for (std::string_view piece : splitLines(text)) {
    ++n;
    longest = std::max(longest, static_cast<int>(piece.size()));
  }
  // The frame is sized from the unwrapped pieces and from button widths plus 3, not from
  // alertLayout, and placed by integer division.
  int height = n + 3;
  if (!buttons.empty()) {
    int sum = 0;
    for (const std::string& b : buttons) sum += static_cast<int>(b.size()) + 3;
    longest = std::max(longest, sum);
  }
  int width = longest + 5;
  int top = (24 - height) / 2;
  int left = (79 - width) / 2;

  // The frame window is closed however the box ends.
  struct FrameWindow {
    int remembered;
    FrameWindow(int top, int left, int bottom, int right, int r) : remembered(r) { wopen(top, left, bottom, right); }
    // Runs on every way out of alert, closing the frame window and selecting the window that was
    // current before.
    ~FrameWindow() {
      wclose();
      wselect(remembered);
    }
  } frameWindow(top, left, top + height, left + width, remembered);
  return alert(text, buttons);
}

int czekaj(std::string_view text) {
  int len = static_cast<int>(text.size());
  // Example: a 20-byte text gives columns 27 to 53, three columns beyond the text on each side.
  int left = (80 - len) / 2 - 3;
  int right = (80 + len) / 2 + 3;
  // The colour holds only while the window is opened and framed, then the caller's colour returns;
  // the window stays open and current.
  std::string previous = console::setColour(kolor(5));
  int number = wopen(10, left, 14, right, true);
  wbox(1);
  console::write(OX() + 1, OY() + 2, text);
  console::setColour(previous);
  return number;
}

}  // namespace screen

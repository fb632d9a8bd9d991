/*
 * Implements the dialog framework and the firm-range dialog built on it. konfnow fills a Dialog
 * with konfgl as its runner and a menu routine bound to menpoz, and konfgl opens the framed window
 * and loops through display, menu bar and handler until the handler stops returning -1. While
 * menpoz runs, the file-level `running` points at its RunningMenu, which is how skokpozm finds the
 * table and position it moves; a nested menpoz saves the outer pointer and puts it back. obKmod
 * wires strsu, rozkstr, modwsu and mKmod into that loop.
 */
#include "transfer/dialog.h"

#include <algorithm>
#include <string>

#include "maintenance/help.h"
#include "platform/console/console.h"
#include "platform/console/entry_fields.h"
#include "platform/runtime/number.h"
#include "platform/runtime/strings.h"
#include "screen/kolory.h"
#include "screen/layout.h"
#include "screen/window.h"
#include "text/teksty.h"
#include "text/tilde.h"

namespace transfer {

namespace console = platform::console;
namespace runtime = platform::runtime;

namespace {

// KOLORY entries.
constexpr int kDialogColour = 10;
constexpr int kSelectedColour = 13;
constexpr int kLabelColour = 14;
constexpr int kMessageColour = 15;
constexpr int kHotColour = 23;

constexpr int kDoubleFrame = 4;  // WBOX type
constexpr char kSeparator = '\xC4';
// Any other handler result ends konfgl's loop and becomes its return value.
constexpr int kRepeat = -1;     // handler: the dialog goes round again
constexpr int kEditChoice = 2;  // ROZKSTR: the button that edits the data

// The message line (OKNO_MES): row 22, columns 2-77; a message is centred
// in 76 columns.
constexpr int kMessageRow = 22;
constexpr int kMessageCol = 2;
constexpr int kMessageWidth = 76;

constexpr int kShowCursor = 1;
constexpr int kHideCursor = 0;

// The range dialog.
constexpr int kRangeTop = 10, kRangeLeft = 29, kRangeBottom = 16, kRangeRight = 52;
constexpr std::string_view kRangeTitle = "Zak~ady";  // tilde notation, as the program has it
constexpr std::string_view kFirstLabel = "Pierwszy:";
constexpr std::string_view kLastLabel = "Ostatni:";
constexpr int kLabelCol = 1;    // from OY
constexpr int kNumberCol = 12;  // from OY
constexpr std::string_view kNumberPicture = "9999";
constexpr int kNumberWidth = 4;

// The range dialog's buttons: a label of its own, or (slot > 0) a TEKSTY
// text between "[ " and " ]".
struct ButtonRow {
  int column;
  std::string_view label;
  int tekstySlot;
  char hotLetter;
  int hotPosition;
  int helpTopic;
};
// Column 11 places the second button after the first, whose nine-character label "[ Dalej ]" takes
// columns 1 to 9.
constexpr ButtonRow kRangeButtons[] = {
    { 1, "[ Dalej ]", 0,            'D', 3, 1024},
    {11, "",          text::kTekstyChanges, 'a', 6, 1023},
};

// Centres `text` in `width` columns, with the odd space going to the right, and cuts text that is
// too long to `width`. Example: "ab" in 5 gives before = (5 - 2) / 2 = 1, so " ab  ".
std::string padc(std::string_view text, int width) {
  if (static_cast<int>(text.size()) >= width) return std::string(text.substr(0, width));
  const int before = (width - static_cast<int>(text.size())) / 2;
  std::string out(before, ' ');
  out += text;
  out.resize(width, ' ');
  return out;
}

// Leaves `colour` set; callers that need the old colour back save and restore it themselves, as
// konfgl and menpoz do.
void writeIn(std::string_view colour, int row, int col, std::string_view text) {
  console::setColour(colour);
  console::write(row, col, text);
}

// The menu bar that MENPOZ is running, for SKOKPOZM.
struct RunningMenu {
  const MenuTable* table = nullptr;
  int position = 1;
};
// The innermost running menu bar; it is null outside menpoz, which makes skokpozm do nothing.
RunningMenu* running = nullptr;

// The hot letter goes at the label's column plus hotPosition - 1, written over the label: "[ Dalej
// ]" at column 1 with hotPosition 3 puts 'D' at OY + 3, over the label's own 'D'.
void drawButton(const MenuButton& b, std::string_view labelColour, std::string_view hotColour, int row) {
  const int col = screen::OY() + b.column;
  writeIn(labelColour, screen::OX() + row, col, b.label);
  writeIn(hotColour, screen::OX() + row, col + b.hotPosition - 1, std::string(1, b.hotLetter));
}

// The whole label is in the selected colour, so the selected button shows no hot-letter colour; a
// button without a message leaves the message line as it was.
void drawSelected(const MenuButton& b, std::string_view selectedColour, int row) {
  writeIn(selectedColour, screen::OX() + row, screen::OY() + b.column, b.label);
  if (b.message) writeIn(screen::kolor(kMessageColour), kMessageRow, kMessageCol, padc(*b.message, kMessageWidth));
}

// Only ASCII a-z is raised; every other code comes back unchanged.
int upperCode(int code) { return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code; }

// The first button whose hot letter is the key's character (both upper
// cased), from 1; 0 when none.
int hotButton(const MenuTable& table, int code) {
  // Codes outside 0-255 match no button.
  if (code < 0 || code > 255) return 0;
  for (std::size_t i = 0; i < table.size(); ++i)
    if (upperCode(static_cast<unsigned char>(table[i].hotLetter)) == upperCode(code)) return static_cast<int>(i) + 1;
  return 0;
}

}  // namespace

Dialog konfnow(int top, int left, int bottom, int right) {
  Dialog d;
  d.run = konfgl;
  // The row is fixed here from the height at creation, so changing top or bottom later does not
  // move the bar.
  d.menu = [menuRow = bottom - top - 2](const MenuTable& table, int position) {
    return menpoz(table, position, screen::kolor(kLabelColour), screen::kolor(kSelectedColour),
                  screen::kolor(kHotColour), menuRow);
  };
  d.top = top;
  d.left = left;
  d.bottom = bottom;
  d.right = right;
  d.position = 1;
  return d;
}

int konfgl(Dialog& d) {
  const int remembered = screen::wselect();
  const std::string colour = console::setColour(screen::kolor(kDialogColour));
  const int window = screen::wopen(d.top, d.left, d.bottom, d.right, true);
  screen::wbox(kDoubleFrame);
  // The separator spans the interior, right - left - 1 columns; the clamp at 0 gives a window too
  // narrow for it no line instead of a negative length.
  console::write(d.bottom - 2, d.left + 1, std::string(std::max(d.right - d.left - 1, 0), kSeparator));

  int result = 0;
  d.current = d.data ? d.data() : std::any();
  // Without data the loop is skipped and the result stays 0, but the window is still opened and
  // closed.
  if (d.current.has_value()) {
    const text::TextTable& t = text::TEKSTY();
    const maintenance::KeyHelp keyHelp = {
        {"\x1B\x1A", t.text(text::kTekstyPoint)},
        {"Enter", text::polek(t.text(text::kTekstyChoice))},
    };
    int position = d.position;
    do {
      d.display(d.current);
      // opisdol returns the key help it replaced, so this help shows only while the menu bar waits
      // and is put back before the handler runs.
      const maintenance::KeyHelp previous = maintenance::opisdol(keyHelp);
      position = d.menu(d.menuTable, position);
      maintenance::opisdol(previous);
      // Stored so the next round, and a later run of the same dialog, start on the button last
      // chosen.
      d.position = position;
      result = d.handler(position, d);
    } while (result == kRepeat);
  }

  // Undone in reverse order: colour first, then the dialog window is selected so that wclose
  // closes it, then the window current before is selected again.
  console::setColour(colour);
  screen::wselect(window);
  screen::wclose();
  screen::wselect(remembered);
  return result;
}

int menpoz(const MenuTable& table, int position, std::string_view labelColour,
           std::string_view selectedColour, std::string_view hotColour, int row) {
  // An empty bar returns 0 before cursor, help topic or colour are touched.
  if (table.empty()) return 0;
  const int shape = console::setCursorShape(kHideCursor);
  const int helpTopic = screen::layout().nrHelpu;
  const std::string colour = console::colour();

  // Clamped into range: position 5 on a two-button bar starts on button 2, and position 0 starts
  // on button 1.
  RunningMenu menu{&table, std::clamp(position, 1, static_cast<int>(table.size()))};
  RunningMenu* outer = running;
  // The outer pointer is put back on exit, so a menu bar run from inside another leaves the outer
  // one's position for skokpozm.
  running = &menu;

  for (const MenuButton& b : table) drawButton(b, labelColour, hotColour, row);
  drawSelected(table[menu.position - 1], selectedColour, row);

  // -1 means nothing chosen yet; every way out sets 0 or a button number.
  int result = -1;
  while (result < 0) {
    // NR_HELPU follows the selected button on each pass, including after Right, Left or Tab.
    screen::layout().nrHelpu = table[menu.position - 1].helpTopic;
    const console::Event e = console::waitEvent();
    if (e.kind != console::Event::Kind::Key) continue;
    const int code = e.code;
    // Esc, Down and Enter are tested before hot letters, so these keys keep their meaning whatever
    // letters the buttons carry.
    if (code == console::key::Esc) {
      result = 0;
    } else if (code == console::key::Down || code == console::key::Enter) {
      result = menu.position;
    } else if (const int hot = hotButton(table, code)) {
      // The highlight moves first, so the chosen button is drawn as selected when the bar ends.
      skokpozm(hot - menu.position, labelColour, selectedColour, hotColour, row);
      result = hot;
    } else if (code == console::key::Right || code == console::key::Tab) {
      skokpozm(1, labelColour, selectedColour, hotColour, row);
    } else if (code == console::key::Left) {
      skokpozm(-1, labelColour, selectedColour, hotColour, row);
    }
  }

  running = outer;
  console::setColour(colour);
  screen::layout().nrHelpu = helpTopic;
  console::setCursorShape(shape);
  return result;
}

void skokpozm(int step, std::string_view labelColour, std::string_view selectedColour,
              std::string_view hotColour, int row) {
  if (!running) return;
  const MenuTable& table = *running->table;
  const int count = static_cast<int>(table.size());
  drawButton(table[running->position - 1], labelColour, hotColour, row);
  // Wraps by one turn only: with 2 buttons, 2 + 1 = 3 becomes 1 and 1 - 1 = 0 becomes 2. The
  // callers here pass ±1 or hot - position, which always lands in 1..count.
  int position = running->position + step;
  if (position > count) position = 1;
  if (position < 1) position = count;
  running->position = position;
  drawSelected(table[position - 1], selectedColour, row);
}

Pair strsu(Pair pair) {
  const maintenance::KeyHelp previous =
      maintenance::opisdol({{"PgDn", text::polek(text::TEKSTY().text(text::kTekstyExit))}});
  const int shape = console::setCursorShape(kHideCursor);
  for (;;) {
    console::addEntryField(screen::OX() + 1, screen::OY() + kNumberCol, pair[0], kNumberPicture);
    console::addEntryField(screen::OX() + 2, screen::OY() + kNumberCol, pair[1], kNumberPicture);
    console::showEntryFields();
    // The cursor is shown only while the fields are being read and is hidden again between reads.
    console::setCursorShape(kShowCursor);
    const int ending = console::readEntryFields();
    console::setCursorShape(kHideCursor);
    if (ending == console::key::Esc || ending == console::key::PgUp || ending == console::key::PgDn ||
        ending == console::key::CtrlW) {
      break;
    }
  }
  maintenance::opisdol(previous);
  console::setCursorShape(shape);
  return pair;
}

int rozkstr(int choice, Dialog& d) {
  // Any other choice, including 0 from Esc and 1 from Dalej, ends the dialog with that number.
  if (choice != kEditChoice) return choice;
  d.current = d.edit(d.current);
  return kRepeat;
}

Dialog obKmod(double first, double last) {
  Dialog d = konfnow(kRangeTop, kRangeLeft, kRangeBottom, kRangeRight);
  // konfgl calls this at the start of every run, so each run of the dialog starts again from the
  // first and last it was built with.
  d.data = [first, last] { return std::any(Pair{first, last}); };
  // std::any_cast throws std::bad_any_cast unless current holds a Pair, which the data routine
  // above always gives.
  d.edit = [](std::any data) { return std::any(strsu(std::any_cast<Pair>(data))); };
  d.handler = rozkstr;
  d.display = [](const std::any& data) { modwsu(std::any_cast<const Pair&>(data)); };
  d.menuTable = mKmod();
  return d;
}

void modwsu(const Pair& pair) {
  const int ox = screen::OX(), oy = screen::OY();
  console::write(ox, oy + kLabelCol, text::polek(kRangeTitle) + ":");
  console::write(ox + 1, oy + kLabelCol, kFirstLabel);
  console::write(ox + 2, oy + kLabelCol, kLastLabel);
  console::write(ox + 1, oy + kNumberCol, runtime::str(pair[0], kNumberWidth));
  console::write(ox + 2, oy + kNumberCol, runtime::str(pair[1], kNumberWidth));
}

MenuTable mKmod() {
  MenuTable table;
  for (const ButtonRow& r : kRangeButtons) {
    // A TEKSTY slot of 0 means the row's own label is used as it stands.
    std::string label = r.tekstySlot ? "[ " + text::TEKSTY().text(r.tekstySlot) + " ]" : std::string(r.label);
    table.push_back({r.column, std::move(label), r.hotLetter, r.hotPosition, std::nullopt, r.helpTopic});
  }
  return table;
}

}  // namespace transfer

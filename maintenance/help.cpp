#include "maintenance/help.h"

#include <exception>

#include "platform/console/console.h"
#include "platform/console/text_editor.h"
#include "platform/fs/path.h"
#include "platform/table/workarea.h"
#include "screen/alert.h"
#include "screen/kolory.h"
#include "screen/layout.h"
#include "screen/open.h"
#include "screen/window.h"
#include "text/run_variables.h"
#include "text/teksty.h"
#include "text/tilde.h"

namespace maintenance {

namespace console = platform::console;
namespace table = platform::table;

namespace {

// The help window and the editor's region inside its frame.
constexpr int kTop = 5, kLeft = 10, kBottom = 19, kRight = 70;
constexpr int kTitleWidth = 60;

// Keys that would open help again (or its neighbours) from inside it.
constexpr int kHelpKeys[] = {console::key::F1, console::key::F4, console::key::ShiftF1};

// Failure codes of the guarded sequence.
constexpr int kShown = 1, kGaveUp = 0, kIndexMissing = -1, kTableMissing = -2;

std::string teksty(int slot) { return text::polek(text::TEKSTY().text(slot)); }

// A text with nothing but blanks, tabs and line ends counts as empty.
bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// What the help window changes outside its own window, put back however it
// ends: colour, shadow colour, cursor, key bindings and work areas.
class Surroundings {
 public:
  explicit Surroundings(int helpArea) : helpArea_(helpArea) {
    colour_ = console::setColour(screen::kolor(3));
    shadow_ = screen::wsetshadow();
    row_ = console::cursorRow();
    col_ = console::cursorCol();
    for (int i = 0; i < kKeys; ++i) {
      bindings_[i] = console::keyBinding(kHelpKeys[i]);
      console::removeKeyBinding(kHelpKeys[i]);
    }
    screen::wsetshadow(screen::kolor(9));
    shape_ = console::setCursorShape(0);
    table::selectArea(helpArea_);
  }

  // A failure while closing is reported as usual, except while another
  // failure is already on its way out.
  ~Surroundings() noexcept(false) {
    try {
      if (opened_) table::closeArea(helpArea_);
    } catch (...) {
      if (std::uncaught_exceptions() == 0) {
        restoreConsole();
        throw;
      }
    }
    restoreConsole();
  }
  Surroundings(const Surroundings&) = delete;
  Surroundings& operator=(const Surroundings&) = delete;

  // The help table is open in the help area and must be closed at the end.
  void opened() { opened_ = true; }

 private:
  static constexpr int kKeys = sizeof kHelpKeys / sizeof kHelpKeys[0];

  void restoreConsole() {
    console::setCursorShape(shape_);
    console::setColour(colour_);
    screen::wsetshadow(shadow_);
    for (int i = 0; i < kKeys; ++i) console::setKeyBinding(kHelpKeys[i], bindings_[i]);
    console::setCursor(row_, col_);
  }

  table::AreaGuard area_;  // the caller's, current again once the help area is closed
  int helpArea_;
  bool opened_ = false;
  std::string colour_;
  std::string shadow_;
  int row_ = 0, col_ = 0;
  console::KeyRoutine bindings_[kKeys];
  int shape_ = 0;
};

// The framed help window with its title and key-help line; closing it puts
// back the key-help line and the window that was current.
class HelpWindow {
 public:
  HelpWindow() : remembered_(screen::wselect()) {
    screen::wopen(kTop, kLeft, kBottom, kRight, true);
    screen::wbox(1);
    tytokna(teksty(text::kTekstyHelp), kTitleWidth);
    keyHelpBefore_ = opisdol({{"PgUp PgDn", teksty(text::kTekstyBrowse)}, {"Esc", teksty(text::kTekstyExit)}});
    console::setColour(screen::kolor(3));
  }
  ~HelpWindow() {
    opisdol(keyHelpBefore_);
    screen::wclose();
    screen::wselect(remembered_);
  }
  HelpWindow(const HelpWindow&) = delete;
  HelpWindow& operator=(const HelpWindow&) = delete;

 private:
  int remembered_;
  KeyHelp keyHelpBefore_;
};

int showHelp(Surroundings& surroundings) {
  const std::string name = text::vars::zbHelp();
  if (!platform::fs::isFile(name + ".dbf")) return kTableMissing;
  if (!platform::fs::isFile(name + ".ntx")) return kIndexMissing;

  const bool editing = text::vars::edHelp();
  const int mode = editing ? screen::kShared : screen::kSharedReadOnly;
  if (!screen::otworz(name, name, mode, screen::kRetrySeconds)) return kGaveUp;
  surroundings.opened();
  if (editing) console::setCursorShape(1);

  table::Table& help = table::current();
  help.attachIndex(name);
  help.seek(static_cast<double>(screen::layout().nrHelpu));
  if (!help.found() || (!editing && blank(help.text("TRESC")))) {
    screen::walert(teksty(text::kTekstyNoHelpForTopic));
    return kGaveUp;
  }
  if (!blokrek(screen::kRetrySeconds)) return kGaveUp;

  HelpWindow window;
  const std::string stored = help.text("TRESC");
  std::string result = console::editText(editing ? stored : text::polek(stored), kTop + 1, kLeft + 1, kBottom - 1,
                                         kRight - 1, editing);
  // Esc gives the stored text back; writing it again would only grow the
  // memo file.
  if (editing && result != stored) help.setText("TRESC", result);
  return kShown;
}

}  // namespace

void help1(int area) {
  Surroundings surroundings(area);
  switch (showHelp(surroundings)) {
    case kIndexMissing: screen::walert(teksty(text::kTekstyErrorInFiles)); break;
    case kTableMissing: screen::walert(teksty(text::kTekstyNoHelpTable)); break;
    default: break;
  }
}

bool blokrek(int seconds) {
  return screen::retryOrAsk(seconds, [] { return table::current().lockRecord(); });
}

KeyHelp opisdol(const KeyHelp& pairs) {
  KeyHelp shown = pairs;  // `pairs` may be the list now shown
  const int row = console::cursorRow(), col = console::cursorCol();
  const int remembered = screen::wselect();
  screen::wselect(screen::layout().oknoOpdol);
  const std::string colour = console::setColour(screen::kolor(7));

  KeyHelp before = std::move(screen::layout().trescDol);
  screen::layout().trescDol = shown;

  console::clear(24, 0, 24, 79);
  int c = 1;
  for (const auto& [keyName, description] : shown) {
    console::setColour(screen::kolor(7));
    console::write(24, c, keyName);
    c += static_cast<int>(keyName.size());
    console::setColour(screen::kolor(6));
    console::write(24, c, "-");
    c += 1;
    console::write(24, c, description);
    c += static_cast<int>(description.size()) + 1;
  }

  console::setColour(colour);
  screen::wselect(remembered);
  console::setCursor(row, col);
  return before;
}

void tytokna(std::string_view title, int width) {
  if (title.empty()) return;
  const int offset = (width - static_cast<int>(title.size())) / 2;
  console::write(screen::OX() - 1, screen::OY() + offset, title);
}

}  // namespace maintenance

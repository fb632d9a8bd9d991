/*
 * Runs an interactive check of the console: opens a shadowed, framed window, draws the sample text
 * in the display code page, then reports each event until Esc. The selected window, shadow setting
 * and colour are saved at the start and put back at the end.
 */
#include "screen/demo.h"

#include <string>

#include "platform/console/codepage.h"
#include "platform/console/console.h"
#include "screen/alert.h"
#include "screen/window.h"

namespace screen {

namespace console = platform::console;

namespace {

// "Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ" in each page.
constexpr const char* kMazovia = "Za\xA7\xA2\x92\x8D g\x91\x9El\x86 ja\xA6\xA4 \x8F\x95\x90\x9C\xA5\xA3\x98\xA0\xA1";
constexpr const char* k852 = "Za\xBE\xA2\x88\x86 g\xA9\x98l\xA5 ja\xAB\xE4 \xA4\x8F\xA8\x9D\xE3\xE0\x97\x8D\xBD";

// The three rows are rewritten whole, so after a code-page switch the new letters replace the old.
void drawBox() {
  bool mazovia = console::displayCodePage() == console::CodePage::Mazovia;
  console::write(OX(), OY() + 1, mazovia ? kMazovia : k852);
  console::write(OX() + 1, OY() + 1, mazovia ? "Mazovia (c: 852)    " : "852 (c: Mazovia)    ");
  console::write(OX() + 2, OY() + 1, "\x1B \x1A  a: message  Esc: end");
}

}  // namespace

void runDemo(const std::function<void()>& switchCodePage) {
  const int remembered = wselect();
  std::string shadow = wsetshadow("7/0");
  std::string colour = console::setColour("15/1");
  int window = wopen(6, 20, 12, 60, true);
  wbox(4);
  drawBox();
  for (;;) {
    console::Event e = console::waitEvent();
    if (e.isKey(console::key::Esc)) break;
    std::string what = e.isClick() ? "click " + std::to_string(e.row) + "," + std::to_string(e.col)
                                   : "key " + std::to_string(e.code);
    // Twenty trailing blanks cover what a longer earlier report left on the row.
    console::write(OX() + 4, OY() + 1, what + std::string(20, ' '));
    if (e.isKey('c') && switchCodePage) {
      switchCodePage();
      drawBox();
    } else if (e.isKey('a')) {
      int choice = walert(std::string("Brak dost\xA9pu do zbioru"), {"Powt\xA2rz", "Wyj\x98" "cie"});
      console::write(OX() + 4, OY() + 1, "choice " + std::to_string(choice) + std::string(20, ' '));
    }
  }
  // The demo window is selected again before closing, so wclose closes it and not whichever window
  // is current.
  wselect(window);
  wclose();
  wselect(remembered);
  console::setColour(colour);
  wsetshadow(shadow);
}

}  // namespace screen

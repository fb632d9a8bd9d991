// The alert box, and the two boxes built on it and on the window stack: the
// message box WALERT and the wait box CZEKAJ.
//
// Texts are bytes as the screen shows them: callers convert tilde notation
// (text::polek) first. A ";" in a text ends a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace screen {

// The geometry of an alert box, worked out before it is drawn.
struct AlertLayout {
  std::vector<std::string> lines;    // after cutting at ";" and wrapping at 58
  std::vector<std::string> buttons;  // blank ones dropped; {"Ok"} when none left
  int top = 0;                       // rows top .. top + n + 3
  int left = 0;                      // columns left .. left + inner + 1
  int inner = 0;                     // inner width I
  int buttonRow = 0;
  std::vector<int> buttonColumns;    // first displayed column of each button
};

AlertLayout alertLayout(std::string_view text, const std::vector<std::string>& buttons);

// The plain alert box: draws the box over a saved screen in "W+/R" (the
// selected button in "W+/B"; on a terminal without colours in "B+/N",
// which it shows bright and underlined), waits for a choice without serving key
// bindings, and restores the screen, the cursor (shape and position) and
// the colour. Keys typed on a terminal before the box appeared are
// discarded: only a key pressed while the box is up answers it. Returns the
// chosen button (from 1), or 0 for Esc.
int alert(std::string_view text, const std::vector<std::string>& buttons = {});

// WALERT: the alert box inside a frame window of the window stack, so that
// the box gets the standard shadow and the screen under both is restored.
int walert(std::string_view text, const std::vector<std::string>& buttons = {});

// CZEKAJ: opens the wait box (rows 10-14, centred on the text, KOLORY entry
// 5, single frame) and returns its window number; it stays open and current
// until the caller selects it and closes it.
int czekaj(std::string_view text);

}  // namespace screen

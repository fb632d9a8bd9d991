// The window stack: rectangular windows over saved screens.
//
// Opening a window saves the screen under it (and under its shadow band),
// optionally clears it and casts a shadow; framing draws a border and moves
// the usable area one cell inside; selecting changes the window that output
// is placed in (the origin `OX`, `OY`), without redrawing anything; closing
// restores the saved screen. A window number is a position in the stack, so
// closing a window moves those above it down by one.
//
// Invariants: O_LICZ == TAB_OKNA.size(); 1 <= O_NR <= O_LICZ; OX/OY are the
// current window's top/left, plus 1 each when it is framed. Window 1 is the
// whole screen and is never closed.
//
// Callers are trusted to open windows on the screen, frame a window once
// right after opening it, and close windows in the reverse order of opening;
// the console clips whatever falls off the screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace screen {

// One row of TAB_OKNA.
struct Window {
  int top = 0;  // absolute, inclusive
  int left = 0;
  int bottom = 0;
  int right = 0;
  std::vector<std::uint8_t> saved;  // the console's copy of the area under it
  bool shadow = false;  // opened with a shadow colour: the saved area is one row
                        // taller and two columns wider
  bool framed = false;
};

// OKNAINI: creates the stack with window 1 (0, 0, 24, 79, nothing saved,
// shadow flag true, not framed), O_NR = O_LICZ = 1, OX = OY = 0 and the
// shadow colour "-1". Also done on first use.
void oknaIni();

// WOPEN: opens a window with the given absolute corners and returns its
// number, which becomes current. With `clear`, the area is blanked in the
// standard colour and the cursor put at its top-left corner.
int wopen(int top, int left, int bottom, int right, bool clear = false);

// WBOX: frames the current window (types 1, 2 single line; 4 double; any
// other type draws nothing but still counts as framed). -1, with nothing
// changed, for a window of fewer than 3 rows or columns; else O_NR.
int wbox(int type);

// WSELECT: returns O_NR; with a number in the stack, that window becomes
// current (a number outside it changes nothing).
int wselect();
int wselect(int number);

// WCLOSE: closes the current window, restores the screen under it and makes
// the topmost remaining window current; returns its number. Window 1 alone
// is not closed.
int wclose();

// WSETSHADOW: the shadow colour in force; with a colour ("7/0", or "-1" for
// none), that becomes the shadow colour of windows opened from then on.
std::string wsetshadow();
std::string wsetshadow(std::string_view colour);

// WLASTCOL / WLASTROW: the current window's last usable column and row
// (absolute; one less when framed).
int wlastcol();
int wlastrow();

// CIEN: casts the shadow of a window: the row below it (columns left+2 to
// right+2) and the band to its right (rows top+1 to bottom+1, columns
// right+1 to right+2), recoloured with the shadow attribute. Nothing is cast
// for a window that reaches the last screen row or column.
void cien(int number);

// ZMIENATRYB: every cell of the rectangle keeps its character and gets the
// shadow attribute.
void zmienatryb(int top, int left, int bottom, int right);

// ATRKOLC: the attribute of a colour "fg/bg" in numbers only; text that does
// not begin with a digit counts as 0.
int atrkolc(std::string_view colour);

// The globals of the stack.
const std::vector<Window>& TAB_OKNA();
int O_NR();
int O_LICZ();
int OX();
int OY();
const std::string& K_CIENIA();

}  // namespace screen

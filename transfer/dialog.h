// A small dialog framework: a framed window with a data area, a separator
// line and a horizontal menu bar of buttons, and the one dialog built on it,
// which asks for the first and last number of a range of firms.
//
// Running a dialog draws its data, lets the operator pick a button and hands
// the choice to the dialog's handler, which ends the dialog (a result of 0
// or more) or changes the data and lets the dialog go round again (-1).
#pragma once

#include <any>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace transfer {

// One button of a menu bar.
struct MenuButton {
  int column;                          // of the label, relative to OY
  std::string label;
  char hotLetter;                      // chooses the button, in either case
  int hotPosition;                     // of the hot letter within the label, from 1
  std::optional<std::string> message;  // shown on the message line while selected
  int helpTopic;                       // NR_HELPU while selected
};
using MenuTable = std::vector<MenuButton>;

// The dialog object of KONFNOW. The numbers are the object's slots.
struct Dialog {
  std::function<int(Dialog&)> run;                        //  1 KONFGL
  std::function<std::any()> data;                         //  2 first data; empty: none
  std::function<std::any(std::any)> edit;                 //  4 edits the data
  std::function<int(const MenuTable&, int)> menu;         //  5 runs the menu bar
  MenuTable menuTable;                                    //  6
  int top = 0, left = 0, bottom = 0, right = 0;           //  7-10 window, absolute
  std::any current;                                       // 11 the data
  int position = 1;                                       // 12 menu position
  std::function<int(int, Dialog&)> handler;               // 13 choice -> result or -1
  std::function<void(const std::any&)> display;           // 14 draws the data
};

// KONFNOW: a dialog object for the window (top, left, bottom, right) with
// its run routine, its menu routine (the menu bar in KOLORY entries 14, 13
// and 23 on the window's row bottom - 1) and menu position 1.
Dialog konfnow(int top, int left, int bottom, int right);

// KONFGL: runs the dialog in a cleared, double-framed window (KOLORY entry
// 10) with a separator (0xC4) on row bottom - 2. Returns the handler's
// result, or 0 when the data routine gives none. Window and colour are left
// as found.
int konfgl(Dialog& dialog);

// MENPOZ: runs the menu bar on row OX + `row`, starting on button
// `position`, and returns the chosen button (from 1) or 0 for Esc. Colours
// are colour strings. Keys: Enter or Down choose the selected button; its
// hot letter chooses a button at once; Right and Tab select the next
// button, Left the previous one (wrapping); Esc gives 0; other keys are
// ignored. Key bindings are not served. The cursor shape, NR_HELPU and the
// colour are left as found.
int menpoz(const MenuTable& table, int position, std::string_view labelColour,
           std::string_view selectedColour, std::string_view hotColour, int row = 0);

// SKOKPOZM: moves the highlight of the running menu bar by `step` buttons;
// past the last button it goes to the first, before the first to the last.
// Does nothing while no menu bar runs.
void skokpozm(int step, std::string_view labelColour, std::string_view selectedColour,
              std::string_view hotColour, int row);

// A pair of numbers: the first and last firm of a range.
using Pair = std::array<double, 2>;

// STRSU: edits the pair in two entry fields ("9999") at rows OX + 1 and
// OX + 2, column OY + 12, reading them again until the read ends with Esc,
// PgUp, PgDn or Ctrl+W. The key-help line and the cursor shape are left as
// found.
Pair strsu(Pair pair);

// ROZKSTR: the handler of a dialog whose button 2 edits the data: for 2 the
// data is edited and the dialog goes round again (-1); any other choice is
// the result.
int rozkstr(int choice, Dialog& dialog);

// OB_KMOD: the firm-range dialog (rows 10-16, columns 29-52) on the pair
// {first, last}; "Dalej" ends it with 1, Esc with 0, and the numbers are
// then in its `current` (a Pair).
Dialog obKmod(double first, double last);
// MODWSU: draws the range dialog's data.
void modwsu(const Pair& pair);
// M_KMOD: the range dialog's buttons "[ Dalej ]" and "[ Zmiany ]".
MenuTable mKmod();

}  // namespace transfer

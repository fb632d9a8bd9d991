// The terminal console for people, drawn with the wide-character curses
// library.
//
// The 25 x 80 screen is drawn from the terminal's top-left corner whatever
// its size, each byte through the display code page (codepage.h), in the 16
// colours (bright ones as bold where the terminal has only 8). A terminal
// without colours (TERM=vt100) shows attributes instead: a cell with a
// background other than black reverse, a bright foreground bold, and blue
// on black underlined. The glyphs reach the terminal as UTF-8 whatever the
// locale (locale.h). Keys are read raw (no signals from Ctrl+C, no flow
// control from Ctrl+S, no CR to LF) and decoded by KeyDecoder; mouse clicks
// are reported. The terminal is put back on close, at process exit and on
// the fatal signals.
//
// The screen is never shown clipped. A terminal smaller than 80 x 25 gets a
// plain notice instead: at the opening, the operator enlarges it or presses
// Esc, which ends the process (exit code 1) before anything was done; later,
// a wait for a key shows the notice until the terminal is large enough
// again. A terminal that cannot place the cursor (TERM=dumb), one whose type
// is unknown, and a system where no UTF-8 character type can be had cannot
// show the screen at all: the process ends at the opening, saying so on
// standard error, with exit code 1.
//
// Keys typed while no box waits are discarded when one starts to wait
// (Backend::discardTypeahead).
#pragma once

#include <memory>

#include "platform/console/backend.h"

namespace platform::console {

// The terminal backend, once the terminal holds the whole screen. Does not
// return when the terminal cannot draw the screen or the operator gave up
// enlarging it (see above).
std::unique_ptr<Backend> openTerminal();

}  // namespace platform::console

// The terminal console for people, drawn with the wide-character curses
// library.
//
// The 25 x 80 screen is drawn from the terminal's top-left corner whatever
// its size, each byte through the display code page (codepage.h), in the 16
// colours (bright ones as bold where the terminal has only 8). Keys are read
// raw (no signals from Ctrl+C, no flow control from Ctrl+S, no CR to LF) and
// decoded by KeyDecoder; mouse clicks are reported. The terminal is put back
// on close, at process exit and on the fatal signals.
#pragma once

#include <memory>

#include "platform/console/backend.h"

namespace platform::console {

// The terminal backend, or null when the terminal cannot be set up (for
// instance without a known terminal type).
std::unique_ptr<Backend> openTerminal();

}  // namespace platform::console

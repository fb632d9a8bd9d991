// The text console: a 25 x 80 screen of cells, the cursor, the colour
// setting, and the keyboard with its key bindings.
//
// There is one console per process. Output goes to the screen buffer first
// (screen_buffer.h) and is then shown by the backend; the buffer is what
// reads, saves and logs see. Every position is absolute (row 0-24, column
// 0-79) and every write is clipped to the screen. Until a backend is opened,
// the console is headless with no input (headless.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/backend.h"
#include "platform/console/clock.h"
#include "platform/console/colour.h"
#include "platform/console/keys.h"
#include "platform/console/screen_buffer.h"

namespace platform::console {

// ---- Opening and closing

// Opens the terminal when standard input and output are both terminals,
// otherwise the headless console on standard input and output. A terminal
// that cannot show the 25 x 80 screen ends the process here (terminal.h),
// so nothing has been changed yet.
void open();
// Starts a fresh console on `backend`: blank screen (attribute 7), cursor at
// 0,0 with shape 1, colour "7/0,0/7,0/0,0/0,0/7", no bindings, no last key.
void install(std::unique_ptr<Backend> backend);
// Puts the terminal back (or writes the last screen, headless). Safe to call
// more than once and on every way out.
void close();
// Hands the terminal to another program for `run`, then takes it back and
// redraws the screen.
void runOutside(const std::function<void()>& run);

// ---- The screen

// Writes bytes from (row, col) in the standard colour, or in `attr`; the
// cursor moves past the text.
void write(int row, int col, std::string_view text);
void write(int row, int col, std::string_view text, std::uint8_t attr);
// Blanks a rectangle in the standard colour (corners inclusive).
void clear(int top, int left, int bottom, int right);
// Blanks the whole screen in the standard colour and homes the cursor.
void clearScreen();

// Frame bytes: top-left, horizontal, top-right, vertical, bottom-right,
// bottom-left.
struct FrameBytes {
  std::uint8_t topLeft, horizontal, topRight, vertical, bottomRight, bottomLeft;
};
inline constexpr FrameBytes kSingleFrame{0xDA, 0xC4, 0xBF, 0xB3, 0xD9, 0xC0};
inline constexpr FrameBytes kDoubleFrame{0xC9, 0xCD, 0xBB, 0xBA, 0xBC, 0xC8};
// Draws a frame on the rectangle's outer cells in the standard colour; the
// inside is not touched.
void frame(int top, int left, int bottom, int right, const FrameBytes& bytes);

// Region copies: two bytes per cell (character, attribute), row by row, left
// to right. Each corner is first clamped to the screen (below 0 counts as 0,
// beyond the last row or column as that one); restoring clamps the same way,
// so a copy always fits back where it came from.
std::vector<std::uint8_t> saveRegion(int top, int left, int bottom, int right);
void restoreRegion(int top, int left, int bottom, int right, const std::vector<std::uint8_t>& bytes);

Cell cell(int row, int col);
// One row as bytes, and as UTF-8 through the display code page.
std::string rowBytes(int row);
std::string rowText(int row);
// All rows as UTF-8, trailing blanks dropped, one line each.
std::string screenText();

// ---- The cursor

void setCursor(int row, int col);
int cursorRow();
int cursorCol();
// 0 hides the cursor; see Cursor in screen_buffer.h. Returns the previous shape.
int setCursorShape(int shape);
int cursorShape();

// ---- The colour setting

// The current colour string (numeric, all five positions).
std::string colour();
// Applies a colour string (empty positions keep their colour) and returns
// the previous string, which restores it exactly.
std::string setColour(std::string_view colourString);
std::uint8_t colourAttr(ColourSlot slot);

// ---- The keyboard

// Forgets keys the operator typed before now (see Backend); a box calls it
// when it starts to wait for its answer.
void discardTypeahead();
// Waits for a key or click without a time limit.
Event waitEvent();
// Waits at most `ms`; nullopt when nothing came.
std::optional<Event> waitEventFor(Millis ms);
// Waits like waitEvent, but runs the routine bound to a key (and goes on
// waiting) instead of returning it. Only readers that serve key bindings
// use this; the alert box does not.
Event waitEventServingBindings();
// The code of the last key read by any reader (key::LeftClick for a click,
// 0 before the first).
int lastKey();

using KeyRoutine = std::function<void()>;
// Binds a routine to a key code and returns the previous binding (empty if
// none); binding an empty routine removes the binding.
KeyRoutine setKeyBinding(int code, KeyRoutine routine);
KeyRoutine keyBinding(int code);
void removeKeyBinding(int code);

// The backend in use (opening the default headless one if none).
Backend& backend();

}  // namespace platform::console

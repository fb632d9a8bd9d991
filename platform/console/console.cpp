/*
 * Keeps the single console's state in one function-local object: the backend, the screen buffer,
 * colours, last key and key bindings. Drawing calls change cells in the buffer, mark the rows they
 * touched and then ask the backend to show the buffer. Reads go through the backend and record the
 * key code. Access to the state first goes through backend(), which installs a headless backend on
 * first use. install() resets everything except the backend it is given.
 */
#include "platform/console/console.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <utility>

#include "platform/console/codepage.h"
#include "platform/console/headless.h"
#include "platform/console/terminal.h"

namespace platform::console {

namespace {

struct State {
  // A console still open at process exit is closed, so that the terminal is
  // put back and a headless run still writes its last screen.
  ~State() {
    if (backend) backend->close(screen);
  }
  std::unique_ptr<Backend> backend;
  ScreenBuffer screen;
  Colours colours;
  int lastKey = 0;
  std::map<int, KeyRoutine> bindings;
};

State& state() {
  static State s;
  return s;
}

ScreenBuffer& screen() {
  backend();  // a console exists before anything is drawn
  return state().screen;
}

void show() { backend().show(state().screen); }

int clampRow(int r) { return std::clamp(r, 0, kLastRow); }
int clampCol(int c) { return std::clamp(c, 0, kLastCol); }

void put(ScreenBuffer& s, int row, int col, std::uint8_t ch, std::uint8_t attr) {
  // Cells off the screen are dropped one by one, so a write or frame that runs past an edge is
  // clipped rather than wrapped.
  if (ScreenBuffer::inside(row, col)) s.at(row, col) = Cell{ch, attr};
}

void fill(int top, int left, int bottom, int right, std::uint8_t attr) {
  ScreenBuffer& s = screen();
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kLastRow);
  right = std::min(right, kLastCol);
  // A rectangle wholly off the screen, or with top below bottom, draws nothing and shows nothing.
  if (top > bottom || left > right) return;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) s.at(r, c) = Cell{' ', attr};
  s.touch(top, bottom);
  show();
}

Event remember(Event e) {
  state().lastKey = e.code;
  return e;
}

}  // namespace

Backend& backend() {
  State& s = state();
  if (!s.backend) install(std::make_unique<HeadlessBackend>(HeadlessOptions{}));
  return *s.backend;
}

void install(std::unique_ptr<Backend> b) {
  // Closing first lets the old backend finish with the screen it was showing, before that screen
  // is reset.
  close();
  State& s = state();
  s.screen = ScreenBuffer{};
  s.colours = Colours{};
  s.lastKey = 0;
  s.bindings.clear();
  s.backend = std::move(b);
  // Every row is marked before the first show, since the new backend has shown nothing yet.
  s.screen.touchAll();
  s.backend->show(s.screen);
}

void open() {
  // Both streams must be terminals. With either one redirected, the headless backend reads
  // standard input and echoes to standard output.
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    install(openTerminal());
    return;
  }
  HeadlessOptions options;
  options.input = &std::cin;
  options.echo = &std::cout;
  install(std::make_unique<HeadlessBackend>(options));
}

void close() {
  State& s = state();
  if (!s.backend) return;
  s.backend->close(s.screen);
  s.backend.reset();
}

void runOutside(const std::function<void()>& run) {
  backend().suspend();
  run();
  backend().resume(state().screen);
}

void write(int row, int col, std::string_view text) { write(row, col, text, colourAttr(kStandard)); }

void write(int row, int col, std::string_view text, std::uint8_t attr) {
  ScreenBuffer& s = screen();
  for (std::size_t i = 0; i < text.size(); ++i)
    put(s, row, col + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), attr);
  // Only an on-screen row is marked. The cursor is clamped, so writing "abc" at row 3, column 78
  // leaves it at column 79.
  if (row >= 0 && row < kRows) s.touch(row, row);
  s.cursor.row = clampRow(row);
  s.cursor.col = clampCol(col + static_cast<int>(text.size()));
  show();
}

void clear(int top, int left, int bottom, int right) {
  fill(top, left, bottom, right, colourAttr(kStandard));
}

void clearScreen() {
  screen().cursor.row = 0;
  screen().cursor.col = 0;
  fill(0, 0, kLastRow, kLastCol, colourAttr(kStandard));
}

void frame(int top, int left, int bottom, int right, const FrameBytes& b) {
  ScreenBuffer& s = screen();
  std::uint8_t attr = colourAttr(kStandard);
  // The edge runs stop short of the corners, which are put last; a frame partly off the screen
  // keeps its visible cells.
  for (int c = left + 1; c < right; ++c) {
    put(s, top, c, b.horizontal, attr);
    put(s, bottom, c, b.horizontal, attr);
  }
  for (int r = top + 1; r < bottom; ++r) {
    put(s, r, left, b.vertical, attr);
    put(s, r, right, b.vertical, attr);
  }
  put(s, top, left, b.topLeft, attr);
  put(s, top, right, b.topRight, attr);
  put(s, bottom, right, b.bottomRight, attr);
  put(s, bottom, left, b.bottomLeft, attr);
  s.touch(top, bottom);
  show();
}

std::vector<std::uint8_t> saveRegion(int top, int left, int bottom, int right) {
  ScreenBuffer& s = screen();
  top = clampRow(top);
  bottom = clampRow(bottom);
  left = clampCol(left);
  right = clampCol(right);
  std::vector<std::uint8_t> bytes;
  if (top > bottom || left > right) return bytes;
  // Two bytes per cell: 3 rows by 10 columns reserves 60.
  bytes.reserve(2 * (bottom - top + 1) * (right - left + 1));
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      bytes.push_back(s.at(r, c).ch);
      bytes.push_back(s.at(r, c).attr);
    }
  }
  return bytes;
}

void restoreRegion(int top, int left, int bottom, int right, const std::vector<std::uint8_t>& bytes) {
  ScreenBuffer& s = screen();
  top = clampRow(top);
  bottom = clampRow(bottom);
  left = clampCol(left);
  right = clampCol(right);
  if (top > bottom || left > right) return;
  std::size_t i = 0;
  for (int r = top; r <= bottom; ++r) {
    // A short copy stops when its bytes run out and leaves the remaining cells as they were; bytes
    // beyond the region are ignored.
    for (int c = left; c <= right && i + 1 < bytes.size(); ++c, i += 2) {
      s.at(r, c) = Cell{bytes[i], bytes[i + 1]};
    }
  }
  s.touch(top, bottom);
  show();
}

Cell cell(int row, int col) {
  // Positions off the screen give a default Cell without creating a backend.
  if (!ScreenBuffer::inside(row, col)) return Cell{};
  return screen().at(row, col);
}

std::string rowBytes(int row) {
  if (row < 0 || row >= kRows) return std::string();
  return screen().rowBytes(row);
}

std::string rowText(int row) { return toUtf8(rowBytes(row), displayCodePage()); }

std::string screenText() { return screen().text(); }

void setCursor(int row, int col) {
  ScreenBuffer& s = screen();
  s.cursor.row = clampRow(row);
  s.cursor.col = clampCol(col);
  show();
}

int cursorRow() { return screen().cursor.row; }
int cursorCol() { return screen().cursor.col; }

int setCursorShape(int shape) {
  ScreenBuffer& s = screen();
  int previous = s.cursor.shape;
  s.cursor.shape = std::clamp(shape, 0, 4);
  show();
  return previous;
}

int cursorShape() { return screen().cursor.shape; }

std::string colour() {
  backend();
  return formatColours(state().colours);
}

std::string setColour(std::string_view colourString) {
  // The previous string is numeric and parses back to the same bytes, so passing it to setColour
  // restores the colours exactly.
  std::string previous = colour();
  applyColourString(colourString, state().colours);
  return previous;
}

std::uint8_t colourAttr(ColourSlot slot) {
  backend();
  return state().colours.attr[slot];
}

void discardTypeahead() { backend().discardTypeahead(); }

Event waitEvent() { return remember(*backend().read(state().screen, -1)); }

std::optional<Event> waitEventFor(Millis ms) {
  // A negative limit is passed as 0, and only a returned event updates lastKey.
  std::optional<Event> e = backend().read(state().screen, std::max<Millis>(ms, 0));
  if (e) remember(*e);
  return e;
}

Event waitEventServingBindings() {
  for (;;) {
    Event e = waitEvent();
    if (e.kind == Event::Kind::Key) {
      auto it = state().bindings.find(e.code);
      if (it != state().bindings.end()) {
        KeyRoutine routine = it->second;  // the routine may change the table
        routine();
        // After the routine the wait starts again, so the bound key is never returned, though
        // waitEvent has already made it lastKey.
        continue;
      }
    }
    return e;
  }
}

int lastKey() { return state().lastKey; }

KeyRoutine setKeyBinding(int code, KeyRoutine routine) {
  KeyRoutine previous = keyBinding(code);
  // An empty routine erases the entry, so keyBinding then gives an empty routine, as for a key
  // never bound.
  if (routine) {
    state().bindings[code] = std::move(routine);
  } else {
    state().bindings.erase(code);
  }
  return previous;
}

KeyRoutine keyBinding(int code) {
  auto it = state().bindings.find(code);
  return it == state().bindings.end() ? KeyRoutine{} : it->second;
}

void removeKeyBinding(int code) { state().bindings.erase(code); }

}  // namespace platform::console

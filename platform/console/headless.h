// The headless console: the screen lives only in memory, keys come from a
// script or from a text stream.
//
// It is used by the tests and, automatically, when standard input or output
// is not a terminal. Keys are taken first from the script (push...), then
// from the input stream, which holds key tokens separated by blanks or line
// ends, as parseKeyToken (keys.h) reads them:
//
//   Enter Esc Space Up Down Left Right Tab Shift+Tab PgUp PgDn Home End
//   Ctrl+Home Ctrl+W F1 F4 Shift+F1 Backspace   (any letter case)
//   y  5  ł           one character: that key (letters through the screen's code page)
//   key:27            a key code
//   click:13,30       a left click on row 13, column 30 (0-based)
//
// for example `printf 'Right Enter\n' | modyfikator`. Unknown tokens are
// reported on standard error and skipped.
//
// When a wait without a time limit finds no key left, the input has ended:
// the wait answers Esc, so that a run from a script or from /dev/null ends
// instead of hanging. After `escapesBeforeNoAnswer` such answers in a row,
// the next wait reports the failure "no answer" once (through
// platform::unhandled, which ends the run with the failure box) and the
// waits after that answer Esc again. A wait with a time limit takes only a
// scripted key, or lets its time pass on the clock (clock.h).
//
// With an echo stream, the screen's text (UTF-8) is written to it before each
// wait without a time limit and when the console closes, so that whoever ran
// the program from a script can read what it said.
#pragma once

#include <deque>
#include <functional>
#include <istream>
#include <ostream>
#include <string_view>

#include "platform/console/backend.h"

namespace platform::console {

struct HeadlessOptions {
  std::istream* input = nullptr;
  std::ostream* echo = nullptr;
  int escapesBeforeNoAnswer = 5;
  // Called at every wait before the event is taken, so that a test can look
  // at the screen while a box is up.
  std::function<void()> onWait;
};

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(HeadlessOptions options) : options_(options) {}

  void push(Event e) { script_.push_back(e); }
  void pushKey(int code) { push(Event::keyOf(code)); }
  void pushClick(int row, int col) { push(Event::clickAt(row, col)); }
  // Tokens as in the input stream ("Right Enter y click:13,30").
  void pushKeys(std::string_view tokens);
  std::size_t scripted() const { return script_.size(); }
  // Waits without a time limit so far.
  int waits() const { return waits_; }

  void show(ScreenBuffer&) override {}
  std::optional<Event> read(ScreenBuffer& screen, Millis ms) override;
  void close(ScreenBuffer& screen) override;

 private:
  std::optional<Event> fromInput();
  void echo(const ScreenBuffer& screen, const char* heading);

  HeadlessOptions options_;
  std::deque<Event> script_;
  int waits_ = 0;
  int endedWaits_ = 0;
  bool reported_ = false;
};

// Starts a fresh headless console (console.h `install`) and returns its
// backend for scripting keys.
HeadlessBackend& openHeadless(HeadlessOptions options = {});

// One token of the input format; nullopt for an unknown one.
std::optional<Event> parseInputToken(std::string_view token);

}  // namespace platform::console

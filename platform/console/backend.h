// What the console needs from a place to show the screen and read keys.
//
// Two backends exist: the terminal (for people) and the headless one (for
// tests and for runs whose standard input or output is not a terminal).
#pragma once

#include <optional>

#include "platform/console/clock.h"
#include "platform/console/keys.h"
#include "platform/console/screen_buffer.h"

namespace platform::console {

class Backend {
 public:
  virtual ~Backend() = default;
  // The screen changed (its dirty rows, or the cursor): show it.
  virtual void show(ScreenBuffer& screen) = 0;
  // The next event. With a limit (ms >= 0), nullopt when none came in time;
  // without one (ms < 0), it waits as long as it takes.
  virtual std::optional<Event> read(ScreenBuffer& screen, Millis ms) = 0;
  // A question is about to wait: forget keys typed before it appeared, so
  // that a key pressed while the run was busy does not answer it. Only the
  // terminal does; scripted keys (headless) are meant for later questions.
  virtual void discardTypeahead() {}
  // Whether colours can be told apart. A terminal without them shows only
  // a few attributes (terminal.h), so a screen that marks something by its
  // colour alone picks a colour that those attributes show. The headless
  // console writes text only and keeps the ordinary colours.
  virtual bool showsColours() const { return true; }
  // Hands the terminal to another program and takes it back.
  virtual void suspend() {}
  virtual void resume(ScreenBuffer& screen) { screen.touchAll(); show(screen); }
  // The console ends: put the terminal back as it was.
  virtual void close(ScreenBuffer& screen) = 0;
};

}  // namespace platform::console

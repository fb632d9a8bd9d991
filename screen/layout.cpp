/*
 * Builds the standard layout by opening its four windows in a fixed order, then binds F1 to
 * whatever help routine is set.
 */
#include "screen/layout.h"

#include "platform/console/console.h"
#include "platform/console/entry_fields.h"
#include "screen/kolory.h"
#include "screen/window.h"
#include "text/teksty.h"

namespace screen {

namespace console = platform::console;

namespace {
std::function<void()>& helpRoutine() {
  static std::function<void()> routine;
  return routine;
}
}  // namespace

Layout& layout() {
  static Layout l;
  return l;
}

void setHelpRoutine(std::function<void()> routine) { helpRoutine() = std::move(routine); }

void bnIni() {
  Layout& l = layout();
  l = Layout{};
  wsetshadow("-1");
  console::clearScreen();
  console::clearEntryFields();
  // On a stack holding only window 1, these get numbers 2 to 5; with the shadow off, none casts a
  // shadow.
  l.oknoOpdol = wopen(24, 0, 24, 79);
  l.oknoNagl = wopen(1, 0, 1, 79);
  l.oknoGl = wopen(2, 0, 23, 79, true);
  console::setColour(kolor(8));
  l.oknoMes = wopen(22, 2, 22, 77);
  wsetshadow(kolor(9));
  text::dektekst();
  console::setKeyBinding(console::key::F1, [] {
    // The routine is read when the key is pressed, so one set after bnIni still takes effect.
    if (helpRoutine()) helpRoutine()();
  });
}

}  // namespace screen

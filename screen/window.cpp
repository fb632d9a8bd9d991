/*
 * Keeps the window stack as a static created on first use, whose row 1 is the whole screen.
 * Opening pushes a row holding the area saved under it and makes that row current. Closing
 * restores the area and erases the row. Framing and selecting only move the origin.
 */
#include "screen/window.h"

#include <cctype>

#include "platform/console/console.h"

namespace screen {

namespace console = platform::console;

namespace {

struct Stack {
  std::vector<Window> tabOkna;
  int oNr = 1;
  int ox = 0;
  int oy = 0;
  std::string kCienia = "-1";
};

Stack& stack() {
  static Stack s;
  // Every access passes here, so window 1 exists even before oknaIni; nothing is saved for it
  // because it is never closed.
  if (s.tabOkna.empty()) s.tabOkna.push_back(Window{0, 0, console::kLastRow, console::kLastCol, {}, true, false});
  return s;
}

Window& current() { return stack().tabOkna[stack().oNr - 1]; }

void setOrigin() {
  const Window& w = current();
  stack().ox = w.top + (w.framed ? 1 : 0);
  stack().oy = w.left + (w.framed ? 1 : 0);
}

// Only "-1", with surrounding spaces ignored, means no shadow; an empty colour still casts one.
bool noShadow(std::string_view colour) {
  while (!colour.empty() && colour.front() == ' ') colour.remove_prefix(1);
  while (!colour.empty() && colour.back() == ' ') colour.remove_suffix(1);
  return colour == "-1";
}

// Adds up digits until a non-digit and stops once the value passes 255, so "3000" gives 300 and
// "x7" gives 0.
int leadingNumber(std::string_view s) {
  int n = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    n = n * 10 + (c - '0');
    if (n > 255) break;
  }
  return n;
}

}  // namespace

void oknaIni() {
  stack() = Stack{};
  // The reset leaves the vector empty; this call puts window 1 back.
  stack();
}

int wopen(int top, int left, int bottom, int right, bool clear) {
  Stack& s = stack();
  // The flag follows the shadow colour at opening and fixes the size of both the saved and the
  // restored area.
  Window w{top, left, bottom, right, {}, !noShadow(s.kCienia), false};
  w.saved = w.shadow ? console::saveRegion(top, left, bottom + 1, right + 2)
                     : console::saveRegion(top, left, bottom, right);
  s.tabOkna.push_back(std::move(w));
  s.oNr = static_cast<int>(s.tabOkna.size());
  s.ox = top;
  s.oy = left;
  if (clear) {
    console::clear(top, left, bottom, right);
    console::setCursor(top, left);
  }
  // The shadow is cast after the area is saved, so closing restores the recoloured cells too.
  if (s.tabOkna.back().shadow) cien(s.oNr);
  return s.oNr;
}

int wbox(int type) {
  Window& w = current();
  // A window on rows 5 to 6, for example, fails here and keeps its origin and frame flag.
  if (w.bottom - w.top < 2 || w.right - w.left < 2) return -1;
  ++stack().ox;
  ++stack().oy;
  if (type == 1 || type == 2) {
    console::frame(w.top, w.left, w.bottom, w.right, console::kSingleFrame);
  } else if (type == 4) {
    console::frame(w.top, w.left, w.bottom, w.right, console::kDoubleFrame);
  }
  w.framed = true;
  return stack().oNr;
}

int wselect() { return stack().oNr; }

int wselect(int number) {
  Stack& s = stack();
  int previous = s.oNr;
  if (number >= 1 && number <= static_cast<int>(s.tabOkna.size())) {
    s.oNr = number;
    setOrigin();
  }
  return previous;
}

int wclose() {
  Stack& s = stack();
  if (s.tabOkna.size() <= 1) return s.oNr;
  const Window& w = current();
  if (w.shadow) {
    console::restoreRegion(w.top, w.left, w.bottom + 1, w.right + 2, w.saved);
  } else {
    console::restoreRegion(w.top, w.left, w.bottom, w.right, w.saved);
  }
  // The row at the current position is erased and the last row becomes current, so closing a lower
  // window renumbers those above it.
  s.tabOkna.erase(s.tabOkna.begin() + (s.oNr - 1));
  s.oNr = static_cast<int>(s.tabOkna.size());
  setOrigin();
  return s.oNr;
}

std::string wsetshadow() { return stack().kCienia; }

std::string wsetshadow(std::string_view colour) {
  std::string previous = stack().kCienia;
  stack().kCienia = std::string(colour);
  return previous;
}

int wlastcol() { return current().right - (current().framed ? 1 : 0); }
int wlastrow() { return current().bottom - (current().framed ? 1 : 0); }

void cien(int number) {
  const Window& w = stack().tabOkna[number - 1];
  // A window with right 79 or bottom 24 gets no shadow, since the shadow would fall off the
  // screen.
  if (w.right >= console::kLastCol || w.bottom >= console::kLastRow) return;
  zmienatryb(w.bottom + 1, w.left + 2, w.bottom + 1, w.right + 2);
  zmienatryb(w.top + 1, w.right + 1, w.bottom + 1, w.right + 2);
}

void zmienatryb(int top, int left, int bottom, int right) {
  auto attr = static_cast<std::uint8_t>(atrkolc(stack().kCienia));
  std::vector<std::uint8_t> area = console::saveRegion(top, left, bottom, right);
  // Region bytes alternate character and attribute, so only the odd offsets are overwritten.
  for (std::size_t i = 1; i < area.size(); i += 2) area[i] = attr;
  console::restoreRegion(top, left, bottom, right, area);
}

int atrkolc(std::string_view colour) {
  std::size_t slash = colour.find('/');
  int fg = leadingNumber(colour.substr(0, slash));
  // Without a slash the background is 0; for example, "7/1" gives 7 + 16 = 23 and "14" gives 14.
  int bg = slash == std::string_view::npos ? 0 : leadingNumber(colour.substr(slash + 1));
  return fg + 16 * bg;
}

const std::vector<Window>& TAB_OKNA() { return stack().tabOkna; }
int O_NR() { return stack().oNr; }
int O_LICZ() { return static_cast<int>(stack().tabOkna.size()); }
int OX() { return stack().ox; }
int OY() { return stack().oy; }
const std::string& K_CIENIA() { return stack().kCienia; }

}  // namespace screen

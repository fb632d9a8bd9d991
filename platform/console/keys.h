// Key codes and keyboard events.
//
// Keys are reported with the codes of the old console keyboard: printable
// bytes as themselves, control keys as their control codes (which is why
// Left and Ctrl+S are both 19), function keys as small or negative numbers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::console {

namespace key {
inline constexpr int Home = 1;
inline constexpr int PgDn = 3;
inline constexpr int Right = 4;
inline constexpr int Up = 5;
inline constexpr int End = 6;
inline constexpr int Backspace = 8;
inline constexpr int Tab = 9;
inline constexpr int Enter = 13;
inline constexpr int PgUp = 18;
inline constexpr int Left = 19;
inline constexpr int CtrlW = 23;
inline constexpr int Down = 24;
inline constexpr int Esc = 27;
inline constexpr int F1 = 28;
inline constexpr int CtrlHome = 29;
inline constexpr int Space = 32;
inline constexpr int ShiftTab = 271;
inline constexpr int F4 = -3;
inline constexpr int ShiftF1 = -10;
// The code that "the last key" holds after a left mouse click.
inline constexpr int LeftClick = 1002;
}  // namespace key

// What a reader gets: a key, or a left mouse click on a screen cell.
struct Event {
  enum class Kind { Key, Click };
  Kind kind = Kind::Key;
  int code = 0;  // the key code; key::LeftClick for a click
  int row = 0;   // the clicked cell
  int col = 0;

  static Event keyOf(int code) { return Event{Kind::Key, code, 0, 0}; }
  static Event clickAt(int row, int col) { return Event{Kind::Click, key::LeftClick, row, col}; }
  bool isKey(int c) const { return kind == Kind::Key && code == c; }
  bool isClick() const { return kind == Kind::Click; }
  bool operator==(const Event&) const = default;
};

// Key names as the headless input spells them, case-insensitive:
//   Enter Esc Space Up Down Left Right Tab Shift+Tab PgUp PgDn Home End
//   Ctrl+Home Ctrl+W F1 F4 Shift+F1 Backspace
// A token of one byte is that byte ("y", "5"); "key:N" is the code N;
// "click:R,C" is a left click on row R, column C (0-based).
std::optional<Event> parseKeyToken(std::string_view token);

}  // namespace platform::console

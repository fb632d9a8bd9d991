// The character type the terminal screen is drawn in.
//
// The screen's glyphs (Polish letters, frame lines) reach the terminal as
// UTF-8, and the curses library encodes them through the process's
// character type (LC_CTYPE). The environment's own is used when it is
// UTF-8; otherwise (LANG=C, LANG=POSIX, a locale that is not installed) the
// plain C locale's UTF-8 variant is taken instead, so that no glyph is
// drawn as a blank. Only the character type changes; nothing else of the
// program depends on the locale.
#pragma once

#include <initializer_list>

namespace platform::console {

// The UTF-8 character types tried, in order, when the environment's is not
// UTF-8.
inline constexpr std::initializer_list<const char*> kUtf8Fallbacks = {"C.UTF-8", "C.utf8"};

// Makes the character type UTF-8: the environment's, or the first of
// `fallbacks` that can be had. False when none is UTF-8 (the character type
// is then left as the environment set it).
bool useUtf8CharacterType(std::initializer_list<const char*> fallbacks = kUtf8Fallbacks);

}  // namespace platform::console

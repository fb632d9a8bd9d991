// Colour strings: the console's colour setting.
//
// A colour string holds up to five comma-separated pairs, in the order
// standard, enhanced, border, background, unselected. A pair is
// "foreground/background", each a number 0-15 ("7/0") or letters
// (N black, B blue, G green, BG cyan, R red, RB magenta, GR brown, W white;
// "+" after the foreground makes it bright, "*" after either makes the
// background bright): "W+/R" is 15/4. A missing background is black. An empty
// or blank position keeps the colour that position had, so "7/0, 0/7,,,7/0"
// leaves border and background as they were.
//
// An attribute byte is foreground + 16 * background.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::console {

enum ColourSlot { kStandard = 0, kEnhanced = 1, kBorder = 2, kBackground = 3, kUnselected = 4 };

struct Colours {
  std::array<std::uint8_t, 5> attr{0x07, 0x70, 0x00, 0x00, 0x70};
  bool operator==(const Colours&) const = default;
};

constexpr std::uint8_t attribute(int foreground, int background) {
  return static_cast<std::uint8_t>((foreground & 15) + 16 * (background & 15));
}

// One pair; nullopt for an empty or blank text.
std::optional<std::uint8_t> parseColourPair(std::string_view pair);

// Applies a colour string to `colours`, position by position.
void applyColourString(std::string_view text, Colours& colours);

// The numeric string of all five positions ("7/0,0/7,0/0,0/0,0/7"); applying
// it gives back the same colours.
std::string formatColours(const Colours& colours);

}  // namespace platform::console

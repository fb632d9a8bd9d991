// Name masks of the save and restore of ".mem" files.
//
// A mask whose first character is "*" matches every name. Any other mask
// must match the whole name, letters compared without regard to case: "?"
// matches zero or one character, "*" any run of characters (none
// included), and every other character itself (so "." a full stop).
// "ver?" matches VER, VER0 and VER1; "pol???" every name of three to six
// characters beginning with POL.
#pragma once

#include <string_view>

namespace platform::memvar {

bool matchesMask(std::string_view mask, std::string_view name);

}  // namespace platform::memvar

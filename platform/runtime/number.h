// Numbers shown as text and read back from text.
#pragma once

#include <string>
#include <string_view>

namespace platform::runtime {

// `x` rounded to `decimals` places (0 or more), halves away from zero, as
// the number was meant in decimal: 1.005 rounds to 1.01 although its binary
// value lies a little below 1.005. The decimal meant is the one that 15
// significant digits give; the result is the double nearest to the rounded
// decimal.
double roundHalfAway(double x, int decimals);

// `n` rounded to `decimals` places as roundHalfAway does and right-aligned
// in `width` characters; a number that does not fit gives `width` "*".
std::string str(double n, int width, int decimals = 0);

// The number at the start of `text`: leading blanks, an optional sign,
// digits and an optional fraction after a full stop. 0 when the text does
// not begin with a number.
double val(std::string_view text);

}  // namespace platform::runtime

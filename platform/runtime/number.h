// Numbers shown as text and read back from text.
#pragma once

#include <string>
#include <string_view>

namespace platform::runtime {

// `n` rounded to `decimals` places (halves away from zero) and right-aligned
// in `width` characters; a number that does not fit gives `width` "*".
std::string str(double n, int width, int decimals = 0);

// The number at the start of `text`: leading blanks, an optional sign,
// digits and an optional fraction after a full stop. 0 when the text does
// not begin with a number.
double val(std::string_view text);

}  // namespace platform::runtime

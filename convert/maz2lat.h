// MAZ2LAT: a stored text trimmed, with its Polish letters moved from the
// Mazovia code page to code page 852.
//
// The trim removes blanks at the end, and blanks, tabs, carriage returns and
// line feeds at the start (the payroll program's own rule for these fields;
// tabs, CR and LF at the end are kept). Each of the 18 Polish letters is
// then replaced, looking only at the input byte, so a letter already in
// code page 852 whose byte is also a Mazovia letter changes again: the
// conversion must run once per text.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace convert {

std::string maz2lat(std::string_view text);

// The same into a caller's buffer, for the record pass: writes the result
// to the start of `out` and returns its length, which is never more than
// text.size(). `out` must hold at least text.size() bytes; it may be the
// very bytes of `text` (the conversion works in place).
std::size_t maz2lat(std::string_view text, std::span<char> out);

}  // namespace convert

// The header line and the month and year texts of the transfer.
//
// The header line is row 1 of the standard screen layout (window OKNO_NAGL).
// NAGL writes a text there, keeping what the row showed before in TRESC_NAGL
// (one level: each text overwrites what was kept), and puts that back when
// called without a text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace transfer {

// NAGL with a text: saves row 1, clears it in KOLORY entry 6 and writes the
// text centred (from column INT((79 - length) / 2)); returns the text.
// NAGL without a text: writes the saved row back (nothing when none was
// saved) and forgets it; returns nothing. The current window and colour are
// left as found.
std::optional<std::string> nagl(std::optional<std::string_view> text = std::nullopt);

// T_MIES: the Polish name of a month ("01" to "12", or without the leading
// zero) converted for the screen (POLEK) or, with `forPrinter`, for the
// printer (POLDR). A blank month text, or a number outside 1 to 12, gives "".
std::string tMies(std::string_view month, bool forPrinter = false);

// ROK: a two-digit year as four digits: below 50 "20" and the year (without
// blanks, "0" in front up to two digits); otherwise "19" and the year as
// passed.
std::string rok(std::string_view year);

}  // namespace transfer

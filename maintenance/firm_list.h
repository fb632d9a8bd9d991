// The office's list of client firms on screen: a browse over the firm list
// and the one-line address of a firm.
#pragma once

#include <string>
#include <string_view>

#include "platform/console/browse.h"

namespace maintenance {

// TB_BIURO: a browse in the rectangle (gRog, lRog) to (dRog, pRog) over the
// firm list open in the current work area, moving in that table's
// controlling order. Columns, left to right: layout 1 "Nr firmy" (NR, 8),
// "Nazwa firmy" (NAZWA, 56), "Adres firmy" (56); layout 2 the same with
// the first two swapped; any other layout without the number. Values are
// shown as stored, with no decoding. Heading separator 0xD1 0xCD, column
// separator 0xB3. Returned undisplayed; it keeps reading the work area it
// was built on, so that area must still hold the firm list when it is used.
platform::console::Browse tbBiuro(int gRog, int lRog, int dRog, int pRog, int nuklad = 0);

// ADRES_K: the address as one line: the postal code as passed, a blank, the
// trimmed post office and ", "; then the trimmed town and ", " when the
// town is not empty and differs from the post office (trimmed, upper-cased,
// compared exactly) or when the street is empty; then the trimmed street, a
// blank, the trimmed house number and, when there is a flat number, "/" and
// the trimmed flat number.
std::string adresK(std::string_view miejscowosc, std::string_view ulica, std::string_view dom,
                   std::string_view mieszk, std::string_view poczta, std::string_view kod);

}  // namespace maintenance

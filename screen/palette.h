// The workstation's colour palette and printer table.
//
// Each workstation of an office may have its own colours: the table "konf"
// gives the workstation's palette number (fields WSKAZNIK, PALETA; index
// "konf" on "wskaznik"), the table "kolory" holds the palettes (field 1
// WSKAZNIK, the palette number, index "kolory" on "wskaznik"; fields 2 to
// 25 the 24 colour strings). The printer table PORTY is filled from the
// workstation's record of "port" by the start-up; nothing prints from it.
#pragma once

#include <array>
#include <optional>

#include "platform/table/value.h"

namespace screen {

inline constexpr int kPortyEntries = 6;

// PORTY: entry 1 the printer name, entries 2 to 5 printer settings, entry 6
// without a value (index 0 is entry 1).
using Porty = std::array<std::optional<platform::table::Value>, kPortyEntries>;
Porty& PORTY();

// DRUK_INI: PORTY with its first values: "STAR LC-15", four texts of forty
// blanks, and nothing.
void drukIni();

// CZYTKOL: loads the palette of workstation NR_STACJI into KOLORY, using
// `area` for the tables; the work area current before is current again
// afterwards. Seeks are soft: a missing number gives the next higher one,
// and past the last the blank end record. False only when "konf" could not
// be opened (the operator chose Exit; "Problem ze zbiorem: konf.dbf" is
// shown); when "kolory" could not be opened, KOLORY stays as it was and the
// result is true. A missing "kolory.ntx" is built first. The screen and the
// colours in force are not touched.
bool czytkol(int area);

}  // namespace screen

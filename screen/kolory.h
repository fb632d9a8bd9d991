// The colour table KOLORY: 24 colour strings, entry 1 to 24.
//
// The start-up gives entries 1 to 16 their first values and later loads the
// workstation's palette into all 24; an entry may hold no value. The screen
// routines read an entry at the moment they use it.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace screen {

inline constexpr int kKoloryEntries = 24;

using Kolory = std::array<std::optional<std::string>, kKoloryEntries>;

// The table itself (index 0 is entry 1).
Kolory& KOLORY();

// Entry k (1-24) as a colour string; "" (which changes no colour) for an
// entry without a value or a number outside the table.
std::string kolor(int entry);

}  // namespace screen

// Opening and locking tables in a shared setting.
//
// A table that another program holds is not a failure: the attempt is
// repeated without pause for a given number of seconds (measured on the
// console's monotonic clock), after which the operator is asked "Brak
// dostępu do zbioru" with Retry and Exit. Exit gives up; Retry or Esc makes
// one more immediate attempt and starts another period. Missing or damaged
// files are not handled here: the table engine reports them as unhandled
// failures.
#pragma once

#include <functional>
#include <string_view>

namespace screen {

// The open modes of otworz.
constexpr int kShared = 1;
constexpr int kExclusive = 2;
constexpr int kSharedReadOnly = 3;

// The retry period, in seconds, that every caller of the routines below
// gives them.
constexpr int kRetrySeconds = 3;

// OTWORZ: opens `file` (no extension; it may carry a directory prefix ending
// in "\") in the current work area, closing what the area held. The table
// is known by the part of `alias` after its last "\" (by the file's own name
// when `alias` is empty). `mode` is one of the three above; another mode is
// an unhandled failure. True when the table is open, false when the operator
// chose Exit (the area is then empty).
bool otworz(std::string_view file, std::string_view alias, int mode, int seconds);

// BLOKZB: locks the whole table of the current work area, waiting and
// asking as above. True when locked, false when the operator chose Exit.
bool blokzb(int seconds);

// KONIEC: closes the table of every work area and makes work area 1 current.
void koniec();

// The retry pattern itself, for the other lock routines: `attempt` is tried
// at once; while it fails it is tried again without pause for `seconds`,
// then the Retry/Exit question decides. True as soon as an attempt
// succeeds, false when the operator chose Exit.
bool retryOrAsk(int seconds, const std::function<bool()>& attempt);

}  // namespace screen

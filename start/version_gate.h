// The version gate: which stored data versions this tool upgrades, and what
// the operator is told about any other.
//
// The test is a substring test against ZWER, not a comparison with the five
// versions one by one: "68", "01-68", "8.0" and a lone "-" pass as well,
// because each occurs inside ZWER; an empty version occurs nowhere.
#pragma once

#include <string>
#include <string_view>

namespace start {

inline constexpr std::string_view ZWER = "68.00-68.01-68.02-68.03-68.04";
inline constexpr std::string_view DOWER = "68.04";

// Whether a stored version passes: non-empty and found inside ZWER.
bool passesGate(std::string_view cpopwersja);

// The major number of a version: the text before its first full stop read
// as a number from its start; 0 when there is no full stop or that text
// does not begin with a number.
int majorNumber(std::string_view version);

// XXKOM: every major number after the version's up to that of ZWER (68),
// each in two characters (right-aligned) followed by a blank. Empty when
// the version's major number is 68 or more.
std::string xxkom(std::string_view cpopwersja);

// The two lines of the refusal: "Wersja bazy:" + version +
// ";Wykonaj modyfikacje do wersji " + XXKOM (no tilde notation).
std::string refusalText(std::string_view cpopwersja);

}  // namespace start

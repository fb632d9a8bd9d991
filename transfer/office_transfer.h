// The office-wide half of a transfer from a previous installation (prefix
// KATBAZ1) into the new one in the working directory: the settings file
// "polli.mem", the utility "sulmo.exe", the firm list, the banks, the
// printer and workstation settings and every office-wide dictionary, then
// the dictionary additions of the new version. Run it before the firm half
// (firm_dirs.h), which works on the firm list it leaves.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace transfer {

// INSTWSP: carries the office-wide tables over, table by table, each opened
// exclusively in its work area. True when every step was done; false after
// a failure, whose message (if any) has been shown: 0 the operator chose
// Exit in a Retry/Exit question, -2 a table of the new installation is
// missing (after the table's own message box), -3 the previous
// installation is this one (text/run_variables.h), or an old copy
// that must exist ("polli.mem", a table refilled from it) is missing. Each
// step proves the files it reads before it writes anything, and the firm
// list and the banks are both proven before the firm list is emptied. A
// failure stops where it happens: the tables before it hold the previous
// installation's data, the ones after it still the new installation's.
// A file it writes whose name is a link, or that has another name, gets a
// file of its own first (own_places.h).
//
// From the restore of the old "polli.mem" on, POL1, POL2 and NPOLLIT hold
// the previous installation's code pages, whatever the outcome. The banks
// stay open in work area 61 (and after some failures the firm list in work
// area 8); every other table is closed.
bool instwsp();

// SPRBIURO: whether the previous installation's directory holds a firm
// directory (a subdirectory whose name begins with "DOR", in any case). An
// empty KATBAZ1 names the working directory, here and in SPRDEKLAR.
bool sprbiuro();

// SPRDEKLAR: looks in the previous installation's directory for a
// declarations directory "SELIMO" + suffix, trying the suffixes in the
// list's order; the first one found is stored in `found` (left alone when
// none is found).
bool sprdeklar(std::span<const std::string_view> suffixes, std::string& found);

// The suffixes kept for SPRDEKLAR: "03", "04", "05", "06".
std::span<const std::string_view> declarationYears();

}  // namespace transfer

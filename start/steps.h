// The start-up steps behind steps 2, 3, 4, 6 and 7 of the start-up table.
//
// Each takes no arguments and yields true to let the start-up go on, false
// to end it. Every step leaves the work area that was current before it
// current again, and no table of a step stays open.
//
// The run's variables these steps create in the variable store (public, for
// the whole run): ED_HELP (true), ZB_HELP ("help"), KATBAZ1 ("\DORVA\"
// padded with blanks to 56 characters, until the installation check finds
// the payroll program in the working directory and empties it) and
// CPOPWERSJA (false, until START reads the stored data version).
#pragma once

#include <array>
#include <string_view>

namespace start {

// The first value of KATBAZ1: "\DORVA\" and 49 blanks.
inline constexpr int kKatbaz1Width = 56;

// The default colour strings of KOLORY entries 1 to 16.
inline constexpr std::array<std::string_view, 16> kDefaultKolory = {
    "15/0",           //  1
    "7/0, 0/7",       //  2
    "7/0",            //  3 help window
    "7/0, 0/7,,,7/0", //  4
    "0/7",            //  5 wait box
    "0/7",            //  6 header line, key-help descriptions
    "7/0",            //  7 key-help line
    "15/0",           //  8 standard screen layout
    "7/0",            //  9 shadow of windows
    "0/7,7/0,,,0/7",  // 10 installation check window, dialog object
    "7/0",            // 11
    "0/7",            // 12
    "15/0",           // 13 dialog object's menu
    "7/0",            // 14 dialog object's menu
    "0/7",            // 15 menu description line
    "0/7",            // 16
};

// A configuration table of the working directory, its index file and the
// key text the index is built from.
struct ConfigTable {
  std::string_view table;
  std::string_view index;
  std::string_view key;
};

// Tested by TESTSYSDB in this order.
inline constexpr std::array<ConfigTable, 3> kConfigTables = {{
    {"konf", "konf", "wskaznik"},
    {"kolory", "kolory", "wskaznik"},
    {"port", "port", "stacja"},
}};

// GLOBALINI: the settings of the run, the globals ED_HELP, ZB_HELP, KATBAZ1
// and KOLORY (entries 1-16 the defaults above, 17-24 without a value), the
// window stack, the standard screen layout and the printer table. True.
bool globalini();

// PROGINI: creates CPOPWERSJA with the value false. True.
bool progini();

// TESTSYSDB: "konf", "kolory" and "port" must exist ("Zbiory uszkodzone"
// in the plain alert box when one is missing) and open shared (Exit in the
// Retry/Exit question: false without a further message); a missing index
// file is built under a wait box.
bool testsysdb();

// USER: the workstation number NR_STACJI is 1. True.
bool user();

// PARAMSYS: loads the workstation's palette into KOLORY and fields 2 to 6 of
// its "port" record (soft seek on NR_STACJI) into PORTY entries 1 to 5, then
// calls USTAWKOL. False when the palette or "port" could not be loaded.
bool paramsys();

// USTAWKOL: the colour hook; it restores the current work area. True.
bool ustawkol();

}  // namespace start

// The version update driver: the job of the run once MAIN has prepared the
// console, the message tables and the code-page selectors.
//
// START runs start-up steps 1 to 9; then, under the wait box, it packs and
// re-indexes the help table, checks that the payroll program is installed
// here (SCIEPOP), reads the stored data version from "wersja.mem", refuses
// data outside ZWER, records DOWER in "wersja.mem" and runs the code-page
// conversion; at the end it clears the screen and runs the shutdown step.
//
// Nothing is written before the version gate has passed, except the help
// table and its index, which every run past the start-up steps refreshes.
#pragma once

#include <string_view>

#include "start/startup_table.h"

namespace start {

// The globals START creates before the start-up steps (public, for the whole
// run): VER0 (the empty text) and VER1 (false until "wersja.mem" is read,
// "68.04" once the gate has passed). An older file's VER becomes a private
// of START and is saved back with the others.

// The message shown when "wersja.mem" is missing or holds no version text.
inline constexpr std::string_view kNoVersionText =
    "Nie mo~zna odczyta~c wersji bazy z pliku wersja.mem.;"
    "Sprawd~x, czy program uruchomiono w katalogu programu DORVA";

// The wait box of the run; the text holds "ę" and "ć" as code-page-852
// bytes, so only tilde sequences (none) are converted.
inline constexpr std::string_view kWaitText = "prosz\xA9 czeka\x86 - modyfikacja ";

// The message of the installation check, in tilde notation (none needed).
inline constexpr std::string_view kNoPayrollText = "Brak programu DORVA w tym katalogu";

// START (menu table, start-up table).
void start(const MenuTable& menu, const StartupTable& steps);

// SCIEPOP, the installation check: true when "dorva1.exe" or "dorva32.exe"
// is in the working directory (KATBAZ1 is then emptied); otherwise the
// message is shown again and again until the operator closes it with Esc,
// and the result is false. Only an Esc in its own message box ends the
// check: keys read before it began do not count.
bool sciepop();

}  // namespace start

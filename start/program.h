// The program's entry routine MAIN and the set-up of the process around it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace start {

// "Nieprawidłowy katalog", the ł as its code-page-852 byte: shown as stored.
inline constexpr std::string_view kWrongDirectoryText = "Nieprawid\x88owy katalog";

// Shown when "polli.mem" holds no numeric POL1; without a selector the
// screen is in code page 852, so that is the page the letters are given in.
inline constexpr std::string_view kNoCodePageText =
    "Nie mo~zna odczyta~c strony kodowej z pliku polli.mem.;"
    "Sprawd~x, czy program uruchomiono w katalogu programu DORVA";

// Shown when another copy of the tool holds the working directory; the
// screen is in code page 852 then, as for the message above.
inline constexpr std::string_view kAlreadyRunningText =
    "Modyfikacja danych jest ju~z uruchomiona w tym katalogu.;"
    "Zaczekaj na jej zako~nczenie";

// The exit code of a copy that found another one at work: it did not do
// the upgrade, so a caller must not take its end for the upgrade's end.
inline constexpr int kExitAlreadyRunning = 1;

// The fewest files the process must be allowed to have open at once. The
// run holds the working directory, the journal, the firm list and its
// index, and the table it converts with its memo file, their new files and
// an index file being written; the group of converted tables waiting to be
// put in place takes half of the limit. Measured on sample offices, in a
// terminal and headless: 18 converts them, 17 stops at the first table
// with a memo file, at every rerun alike.
inline constexpr size_t kFewestOpenFiles = 18;

// Shown when the limit of open files is below that even once raised as
// far as the system allows (the hard limit); `limit` is the limit, in
// code page 852 as the texts above. Nothing is read or written then, and
// the exit code is kExitTooFewOpenFiles.
std::string tooFewOpenFilesText(size_t limit);
inline constexpr int kExitTooFewOpenFiles = 1;

// MAIN: builds TEKSTY and TEKSTYP; raises the limit of open files to the
// hard limit, refusing a limit still below kFewestOpenFiles; holds the
// working directory for the
// whole run, so that one copy of the tool at a time works in it (another
// copy only shows kAlreadyRunningText, reads and writes nothing, and
// returns kExitAlreadyRunning); requires "polli.mem" there ("Nieprawidłowy
// katalog" and nothing else otherwise) with a numeric POL1; restores it,
// sets NPOLLIT to POL1, builds the start-up and menu tables, runs START and
// closes every work area. Returns the exit code, otherwise 0. The console
// must be open.
int mainRoutine();

// The process around MAIN: installs the unhandled-failure box, opens the
// console (the terminal, or headless when standard input or output is not
// one), shows the screen in the code page POL1 selects (1 Mazovia, else
// 852), gives the index key evaluator the text-code functions duzep and
// outkodp, runs MAIN and puts the terminal back. Returns MAIN's exit code;
// Quit in the failure box ends the process with 1 from inside.
int runProcess();

}  // namespace start

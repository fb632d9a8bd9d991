// The run variables that routines of several subsystems share, each read
// and written here by one rule: its type, its value when unset, and how its
// text is spelled.
//
// It lives in text/ because the text routines themselves read the code-page
// selectors, and text/ is the lowest subsystem every user of them includes.
//
// The variables stay in the memory-variable store (platform/memvar): that
// is what the ".mem" files save and restore ("polli.mem" holds POL1 and
// POL2) and what a routine's privates hide, so an assignment here is a
// plain assignment in the store. A read of a code page does no look-up by
// name while the store is unchanged: the text code asks for its selector
// once per field.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text::vars {

// The code pages. Each is a number: 1 Mazovia, 2 code page 852 (POL2 also
// 3, Windows-1250); a variable that is unset or holds no number reads as 0,
// which selects no code page. An assignment stores a whole number as
// "polli.mem" keeps it (ten digits wide, no decimals).
//
// POL1: the screen's code page.
double pol1();
bool pol1IsSet();  // holds a number
void setPol1(int codePage);
// POL2: the printer's code page.
double pol2();
void setPol2(int codePage);
// NPOLLIT: the selector of the text code (textcode.h).
double npollit();
bool npollitIsSet();  // holds a number
void setNpollit(double selector);
// NPOLLIT takes the code page of POL1, after "polli.mem" has been read. A
// missing POL1 is the failure of reading a missing variable.
void setNpollitFromPol1();

// KATBAZ1: the directory of the payroll program's data: the previous
// installation, for a transfer. It is kept padded with blanks; the blanks
// are not part of the name. It names a directory: unset, blank, "" or "."
// is the working directory, and a name without a closing "\" gets one, so
// that a file name is always joined to a directory.
//
// The start-up declares it public with its first value, then empties it once
// the payroll program is found in the working directory.
void declareKatbaz1(std::string_view value);
void setKatbaz1(std::string_view value);
// The directory prefix: "" or ending in "\" (or "/").
std::string katbaz1();
// Whether KATBAZ1 names the working directory. A transfer empties each new
// copy and refills it from the old one, so a previous installation that is
// the working directory would empty every table and refill it from itself.
// Decided by the file system (device and inode), never by comparing texts:
// "", ".", a full path, another letter case and a symbolic link all name the
// same directory.
bool katbaz1IsHere();

// ED_HELP: whether the help window lets its texts be edited. A logical;
// unset, or of another kind, reads as true.
void declareEdHelp(bool editable);
bool edHelp();

// ZB_HELP: the name of the help table. A text, trailing blanks cut; unset,
// of another kind or blank reads as "help".
void declareZbHelp(std::string_view table);
std::string zbHelp();

// CPOPWERSJA: the data version read from "wersja.mem". Declared public as
// false; it holds a text once a stored version is read.
void declareCpopwersjaUnknown();
void setCpopwersja(std::string_view version);
std::optional<std::string> cpopwersja();  // the text, or none

}  // namespace text::vars

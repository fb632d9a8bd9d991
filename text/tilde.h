// Tilde notation: Polish letters in stored messages.
//
// Messages, labels and menu texts are stored in 7-bit characters, each
// Polish letter written as "~" and its base letter (a c e l n o s z, and x
// for the letter ź); an upper-case base letter stands for the upper-case
// Polish letter. These routines turn such a text into one code page for the
// screen or the printer.
//
// Code-page selectors: exactly 1 Mazovia, 2 code page 852, 3 Windows-1250;
// any other value gives every Polish letter as its base letter.
#pragma once

#include <string>
#include <string_view>

namespace text {

// `polon(text, POL1)`: for the screen. `POL1` is read at every call; a
// missing or non-numeric `POL1` gives plain letters.
std::string polek(std::string_view text);

// `polon(text, POL2)`: for the printer.
std::string poldr(std::string_view text);

// Every tilde resolved with the letter table of `selector`: a tilde before
// a base letter becomes that Polish letter; before anything else it
// disappears and the character stays; at the end of the text it
// disappears. The result has one byte less than the text per tilde.
std::string polon(std::string_view text, int selector);

// One tilde: `rest` is everything after it, `table` a letter table. Returns
// what stands for the tilde followed by the rest of the text.
std::string polo(std::string_view rest, std::string_view table);

// The letter table of a selector: nine rows "base, upper, lower" in the
// order A C E L N O S Z X (the plain-letter table has a blank between rows).
std::string_view letterTable(int selector);

}  // namespace text

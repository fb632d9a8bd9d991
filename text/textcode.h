// The text code of stored text fields.
//
// Many text fields of the payroll tables are stored coded: one byte per
// character, reversible, and chosen so that coded texts compare byte by
// byte in Polish alphabetical order, whichever of the two Polish code pages
// the plain text was in. Byte n of a coded text depends only on byte n of
// the plain text; bytes 0 to 32 (controls and the blank) stand for
// themselves.
//
// Codes: the digits 0x21-0x2A; the 35 upper-case letters in Polish order
// (A Ą B C Ć D E Ę F G H I J K L Ł M N Ń O Ó P Q R S Ś T U V W X Y Z Ź Ż)
// 0x2B-0x4D; each lower-case letter its upper-case code + 0x23 (0x4E-0x70);
// every other byte of the code page (0x21-0xFF, neither a digit nor a
// letter) 0x71-0xFF, in ascending order of the plain byte. All 7-bit
// characters and all 18 Polish letters get the same code from both code
// pages. Stored data depends on these exact codes.
//
// Selectors: encoding reads code page 852 for 2 and Mazovia for anything
// else; decoding writes Mazovia for 1, code page 852 for 2, and code page
// 852 with the Polish letters folded to their base letters for anything
// else. Without a selector the entry points take `NPOLLIT` when that
// variable holds a number, otherwise 0.
#pragma once

#include <string>
#include <string_view>

namespace text {

std::string inkodp(std::string_view text);
std::string inkodp(std::string_view text, int selector);
std::string outkodp(std::string_view coded);
std::string outkodp(std::string_view coded, int selector);

// Case change inside the code: the codes of the 35 lower-case (upper-case)
// letters become those of their upper-case (lower-case) letters; every
// other byte stays, also in a text that is not coded.
std::string duzep(std::string_view coded);
std::string malep(std::string_view coded);

// The byte-by-byte workers, with the selector as given.
std::string inkodh(std::string_view text, int selector);
std::string outkodh(std::string_view coded, int selector);
std::string duzeh(std::string_view coded);
std::string maleh(std::string_view coded);

// The workers writing in.size() bytes to `out` instead, for loops over many
// records (index keys); `out` may be the input's own buffer.
void inkodh(std::string_view text, int selector, char* out);
void outkodh(std::string_view coded, int selector, char* out);
void duzeh(std::string_view coded, char* out);
void maleh(std::string_view coded, char* out);

// The selector the entry points use when given none: `NPOLLIT` when it
// holds a whole number, otherwise 0 (which selects what any other value
// selects).
int defaultSelector();

}  // namespace text

// Whole-text code-page changes of plain texts (neither in tilde notation
// nor coded): every Polish letter changes, every other byte stays, and the
// result has the length of the text.
#pragma once

#include <string>
#include <string_view>

namespace text {

// Mazovia to code page 852, in one pass over the bytes of the text: a byte
// is changed at most once even where the code pages share codes for
// different letters (0x8F is Ą in Mazovia and Ć in code page 852).
std::string zroblatin(std::string_view text);

// The Polish letters of the screen's code page (`POL1`, read at the call:
// 1 Mazovia, 2 code page 852, anything else none) changed into their
// Windows-style single-byte codes: ISO 8859-2 and Windows-1250 agree on
// twelve letters; Ą ą are written 0xA1 0xB1, Ś ś Ź ź 0x8C 0x9C 0x8F 0x9F.
std::string txt2win(std::string_view text);

// `txt2win(text)` when the selector is greater than 0, else the text
// unchanged. The selector only decides whether the change happens; without
// one it is `NPOLLIT` when that holds a number, otherwise 0.
std::string kod8859(std::string_view text);
std::string kod8859(std::string_view text, int selector);

// `txt2win(text)`; the selector is not used.
std::string kod8859h(std::string_view text, int selector);

}  // namespace text

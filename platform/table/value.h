// Field values and the bytes they are stored as in a record.
//
// C  the text, cut to the width or padded with blanks, bytes unchanged.
// N  the number right-aligned in the width with its decimals and ".",
//    leading blanks, "-" for negatives; blanks read as 0. A number that does
//    not fit fills the field with "*".
// D  "YYYYMMDD"; eight blanks are the empty date.
// L  "T" or "F"; "T", "t", "Y" and "y" read as true.
// M  the number of the memo's first block, right-aligned; blanks (or 0) mean
//    no memo.
//
// The codecs work on the field's bytes in place and never allocate, so a
// record pass can use them for every record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform::table {

struct Date {
  int year = 0;  // all three zero: the empty date
  int month = 0;
  int day = 0;
  bool empty() const { return year == 0 && month == 0 && day == 0; }
  friend bool operator==(const Date&, const Date&) = default;
};

// A field value as the program sees it: text (C and M), number (N), date (D)
// or logical (L).
using Value = std::variant<std::string, double, Date, bool>;

void encodeText(std::string_view text, char* out, size_t width);

// Writes `value` rounded to `decimals` (halves away from zero); false, with
// "*" in every byte, when the text is wider than `width`.
bool encodeNumber(double value, int decimals, char* out, size_t width);
double decodeNumber(std::string_view bytes);

void encodeDate(const Date& date, char* out);  // 8 bytes
Date decodeDate(std::string_view bytes);       // anything but 8 digits: empty

void encodeLogical(bool value, char* out);  // 1 byte
bool decodeLogical(std::string_view bytes);

void encodeMemoBlock(uint32_t block, char* out, size_t width);  // 0: blanks
// The block number in a memo field: its digits, blanks ignored; 0 for none.
// The number is the one the field holds, also where it is past any block
// a memo file can have (a ten-digit field holds up to 9999999999; a longer
// run of digits gives UINT64_MAX), so that a failure reports what is there.
// Empty when the field holds any other byte: the field is damaged, and no
// block number can be read from it.
std::optional<uint64_t> decodeMemoBlock(std::string_view bytes);

// The blank value of a field type: blanks, 0, the empty date, false.
Value blankValue(char type);

}  // namespace platform::table

// The bytes an index stores for a key value.
//
// Index keys compare byte by byte, so each key type is turned into bytes
// whose plain order is the order of the values:
//
//   text     the text, cut to the key size or padded with blanks
//   date     "YYYYMMDD" as the table stores it; the empty date is 8 blanks
//   logical  "T" or "F"
//   number   the decimal text of the key size with the key decimals,
//            right-aligned; leading blanks become "0"; for a negative number
//            the "-" also becomes "0" and every digit byte b then becomes
//            92 - b ("0" -> ",", "9" -> "#"), so -6 < -5 < 0 bytewise.
//
// Every function writes into the caller's buffer and never allocates, so an
// index build can call them once a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::table {

enum class KeyType : char { Text = 'C', Number = 'N', Date = 'D', Logical = 'L' };

constexpr size_t kMaxKeySize = 256;

// `size` bytes: the text cut or padded with blanks.
void textKey(std::string_view text, char* out, size_t size);

// 8 bytes: the date's stored bytes "YYYYMMDD"; anything but eight digits
// reads as the empty date and gives 8 blanks.
void dateKey(std::string_view stored, char* out);

// 1 byte: "T" or "F".
void logicalKey(bool value, char* out);

// `size` bytes: `value` rounded to `decimals` (halves away from zero) and
// made a number key. A value too wide for the key gives "*" bytes, which a
// seek then simply does not find.
void numberKey(double value, size_t size, int decimals, char* out);
std::string numberKey(double value, size_t size, int decimals);

// Turns a right-aligned decimal text (a numeric field's bytes, as written by
// the table) into number key bytes in place.
void numberKeyFromText(char* bytes, size_t size);

}  // namespace platform::table

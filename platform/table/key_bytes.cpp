/*
 * Builds index key bytes in caller buffers, with text and numbers going through the table's value
 * encoders and numbers then made to sort bytewise.
 */
#include "platform/table/key_bytes.h"

#include <cstring>

#include "platform/table/value.h"

namespace platform::table {

void textKey(std::string_view text, char* out, size_t size) { encodeText(text, out, size); }

void dateKey(std::string_view stored, char* out) {
  // Reads eight bytes from `stored`; a stored value that is not a date keys as eight blanks.
  if (decodeDate(stored).empty())
    std::memset(out, ' ', 8);
  else
    std::memcpy(out, stored.data(), 8);
}

void logicalKey(bool value, char* out) { *out = value ? 'T' : 'F'; }

void numberKeyFromText(char* bytes, size_t size) {
  bool negative = false;
  // Example "  -5" (size 4) becomes "0005"; being negative, each digit b then becomes 92 - b,
  // giving ",,,'". "-6" ends in "&", which sorts below "'".
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] == ' ') {
      bytes[i] = '0';
    } else if (bytes[i] == '-') {
      bytes[i] = '0';
      negative = true;
    } else {
      break;  // leading blanks and the sign end at the first digit
    }
  }
  if (!negative) return;
  for (size_t i = 0; i < size; ++i)
    if (bytes[i] >= '0' && bytes[i] <= '9') bytes[i] = static_cast<char>(92 - bytes[i]);
}

void numberKey(double value, size_t size, int decimals, char* out) {
  // When encoding fails, the bytes stay as encodeNumber left them.
  if (encodeNumber(value, decimals, out, size)) numberKeyFromText(out, size);
}

std::string numberKey(double value, size_t size, int decimals) {
  std::string s(size, ' ');
  numberKey(value, size, decimals, s.data());
  return s;
}

}  // namespace platform::table

/*
 * Copies a text with its blanks trimmed or its ASCII letters changed in case; each function
 * returns a new string and leaves the view it was given as it was.
 */
#include "platform/runtime/strings.h"

namespace platform::runtime {

std::string rtrim(std::string_view s) {
  size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  return std::string(s.substr(0, end));
}

std::string ltrim(std::string_view s) {
  size_t start = 0;
  while (start < s.size() && s[start] == ' ') ++start;
  return std::string(s.substr(start));
}

// Removes the leading blanks first, then the trailing ones of what remains.
std::string alltrim(std::string_view s) { return rtrim(ltrim(s)); }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace platform::runtime

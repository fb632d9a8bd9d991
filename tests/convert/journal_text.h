// The journal's text as tests take it apart and put it together: its
// lines, a line picked by kind and table, and a line with its checksum.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace convert::testing {

// The lines of a journal, each with its line end.
inline std::vector<std::string> journalLines(const std::string& bytes) {
  std::vector<std::string> out;
  for (size_t at = 0; at < bytes.size();) {
    size_t nl = bytes.find('\n', at);
    size_t end = nl == std::string::npos ? bytes.size() : nl + 1;
    out.push_back(bytes.substr(at, end - at));
    at = end;
  }
  return out;
}

// The journal without the lines that `drop` picks.
inline std::string without(const std::string& bytes, const std::function<bool(const std::string&)>& drop) {
  std::string out;
  for (const std::string& l : journalLines(bytes))
    if (!drop(l)) out += l;
  return out;
}

// The line of the kind letter `kind` for `table`.
inline std::function<bool(const std::string&)> entry(char kind, const std::string& table) {
  return [kind, table](const std::string& l) {
    return l.size() > 10 && l[9] == kind && l.size() >= table.size() + 1 &&
           l.compare(l.size() - table.size() - 1, table.size(), table) == 0;
  };
}

// A whole line of `text` ("J 4 ..."): its checksum, a blank, the text, the
// line end.
inline std::string checkedLine(const std::string& text) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : text) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  char sum[9];
  std::snprintf(sum, sizeof sum, "%08lx", static_cast<unsigned long>(crc ^ 0xFFFFFFFFu));
  return std::string(sum) + " " + text + "\n";
}

}  // namespace convert::testing

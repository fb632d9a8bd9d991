#include "text/tilde.h"

#include "text/run_variables.h"

namespace text {

namespace {

// Each row: the base letter, the upper-case and the lower-case Polish
// letter. One literal per row, so that no hex escape runs into the next row.
constexpr std::string_view kMazovia =
    "A\x8F\x86" "C\x95\x8D" "E\x90\x91" "L\x9C\x92" "N\xA5\xA4"
    "O\xA3\xA2" "S\x98\x9E" "Z\xA1\xA7" "X\xA0\xA6";
constexpr std::string_view kCp852 =
    "A\xA4\xA5" "C\x8F\x86" "E\xA8\xA9" "L\x9D\x88" "N\xE3\xE4"
    "O\xE0\xA2" "S\x97\x98" "Z\xBD\xBE" "X\x8D\xAB";
constexpr std::string_view kWin1250 =
    "A\xA5\xB9" "C\xC6\xE6" "E\xCA\xEA" "L\xA3\xB3" "N\xD1\xF1"
    "O\xD3\xF3" "S\x8C\x9C" "Z\xAF\xBF" "X\x8F\x9F";
constexpr std::string_view kPlain = "AAa CCc EEe LLl NNn OOo SSs ZZz XZz";

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The Polish letter that "~" + `c` stands for, or 0 when `c` is no base
// letter. Rows are three bytes; blanks between rows are skipped, never
// matched.
char letterFor(char c, std::string_view table) {
  char base = upperAscii(c);
  for (size_t i = 0; i + 2 < table.size();) {
    if (table[i] == ' ') {
      ++i;
      continue;
    }
    if (table[i] == base) return c >= 'A' && c <= 'Z' ? table[i + 1] : table[i + 2];
    i += 3;
  }
  return 0;
}

int selectorOf(double n) { return n == 1 ? 1 : n == 2 ? 2 : n == 3 ? 3 : 0; }

}  // namespace

std::string_view letterTable(int selector) {
  switch (selector) {
    case 1: return kMazovia;
    case 2: return kCp852;
    case 3: return kWin1250;
    default: return kPlain;
  }
}

std::string polo(std::string_view rest, std::string_view table) {
  if (rest.empty()) return {};
  std::string out;
  if (char letter = letterFor(rest[0], table)) {
    out += letter;
    rest.remove_prefix(1);
  }
  out += rest;
  return out;
}

// The tildes are resolved from left to right: the text before a tilde never
// holds one, and the letter put in its place is no tilde, so one pass gives
// what resolving the first remaining tilde again and again gives.
std::string polon(std::string_view text, int selector) {
  std::string_view table = letterTable(selector);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '~') {
      out += text[i++];
      continue;
    }
    ++i;  // the tilde goes in any case
    if (i < text.size()) {
      if (char letter = letterFor(text[i], table)) {
        out += letter;
        ++i;
      }
    }
  }
  return out;
}

std::string polek(std::string_view text) {
  return polon(text, selectorOf(vars::pol1()));
}

std::string poldr(std::string_view text) {
  return polon(text, selectorOf(vars::pol2()));
}

}  // namespace text

/*
 * Turns colour strings into attribute bytes and formats them back. Each comma-separated pair is
 * split at "/" into two sides. Each side is read either as a number or as letters and marks, and
 * the results fill the five slots of a Colours in order. A blank pair leaves its slot alone.
 * Formatting writes numbers only, so its output parses back to the same bytes.
 */
#include "platform/console/colour.h"

#include <cctype>

namespace platform::console {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// One side of a pair: a number, or colour letters with "+" / "*" marks.
// Letters B, G and R are the bits 1, 2 and 4, so "BG" is 3 and "W" all three.
struct Side {
  int colour = 0;
  bool plus = false;
  bool star = false;
};

Side parseSide(std::string_view s) {
  Side side;
  s = trim(s);
  if (!s.empty() && std::isdigit(static_cast<unsigned char>(s.front()))) {
    int n = 0;
    for (char c : s) {
      if (!std::isdigit(static_cast<unsigned char>(c))) break;
      n = n * 10 + (c - '0');
      // Stopping above 255 keeps a long run of digits from overflowing; only the low four bits are
      // kept, so "23" gives 7.
      if (n > 255) break;
    }
    side.colour = n & 15;
  } else {
    for (char c : s) {
      switch (std::toupper(static_cast<unsigned char>(c))) {
        case 'B': side.colour |= 1; break;
        case 'G': side.colour |= 2; break;
        case 'R': side.colour |= 4; break;
        case 'W': side.colour |= 7; break;
        case '+': side.plus = true; break;
        case '*': side.star = true; break;
        default: break;  // N is black; other marks (underline, inverse) have no colour
      }
    }
  }
  return side;
}

}  // namespace

std::optional<std::uint8_t> parseColourPair(std::string_view pair) {
  pair = trim(pair);
  if (pair.empty()) return std::nullopt;
  std::size_t slash = pair.find('/');
  Side fg = parseSide(pair.substr(0, slash));
  Side bg = slash == std::string_view::npos ? Side{} : parseSide(pair.substr(slash + 1));
  // A "+" on either side brightens the foreground and a "*" on either side the background, so
  // "W+/R" gives f 15, b 4 and the attribute 0x4F.
  int f = fg.colour | (fg.plus || bg.plus ? 8 : 0);
  int b = bg.colour | (fg.star || bg.star ? 8 : 0);
  return attribute(f, b);
}

void applyColourString(std::string_view text, Colours& colours) {
  for (int slot = 0; slot < 5; ++slot) {
    std::size_t comma = text.find(',');
    if (auto attr = parseColourPair(text.substr(0, comma))) colours.attr[slot] = *attr;
    // Pairs after the fifth are never read.
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
}

std::string formatColours(const Colours& colours) {
  std::string s;
  for (int slot = 0; slot < 5; ++slot) {
    if (slot) s += ',';
    s += std::to_string(colours.attr[slot] & 15) + '/' + std::to_string(colours.attr[slot] >> 4);
  }
  return s;
}

}  // namespace platform::console

#include "convert/maz2lat.h"

#include <array>
#include <cassert>

namespace convert {
namespace {

// Mazovia byte -> code page 852 byte of the same letter.
struct LetterPair {
  unsigned char mazovia;
  unsigned char cp852;
};

constexpr LetterPair kLetters[] = {
    {0x8F, 0xA4},  // Ą
    {0x95, 0x8F},  // Ć
    {0x90, 0xA8},  // Ę
    {0x9C, 0x9D},  // Ł
    {0xA5, 0xE3},  // Ń
    {0xA3, 0xE0},  // Ó
    {0x98, 0x97},  // Ś
    {0xA0, 0x8D},  // Ź
    {0xA1, 0xBD},  // Ż
    {0x86, 0xA5},  // ą
    {0x8D, 0x86},  // ć
    {0x91, 0xA9},  // ę
    {0x92, 0x88},  // ł
    {0xA4, 0xE4},  // ń
    {0xA2, 0xA2},  // ó
    {0x9E, 0x98},  // ś
    {0xA6, 0xAB},  // ź
    {0xA7, 0xBE},  // ż
};

// Every byte maps to itself except the 18 letters.
constexpr std::array<unsigned char, 256> kTable = [] {
  std::array<unsigned char, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<unsigned char>(b);
  for (const LetterPair& l : kLetters) t[l.mazovia] = l.cp852;
  return t;
}();

bool isLeadingSpace(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && isLeadingSpace(text.front())) text.remove_prefix(1);
  return text;
}

}  // namespace

std::size_t maz2lat(std::string_view text, std::span<char> out) {
  assert(out.size() >= text.size());
  const std::string_view t = trim(text);
  // Reading t[i] before writing out[i] keeps an in-place call correct: the
  // source index is never behind the destination index.
  for (std::size_t i = 0; i < t.size(); ++i) {
    out[i] = static_cast<char>(kTable[static_cast<unsigned char>(t[i])]);
  }
  return t.size();
}

std::string maz2lat(std::string_view text) {
  const std::string_view t = trim(text);
  std::string result(t.size(), '\0');
  maz2lat(t, result);
  return result;
}

}  // namespace convert

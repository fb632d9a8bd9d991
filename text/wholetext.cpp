#include "text/wholetext.h"

#include <array>
#include <cstdint>

#include "text/run_variables.h"

namespace text {

namespace {

// The 18 letters in one order, Ą Ć Ę Ł Ń Ó Ś Ź Ż ą ć ę ł ń ó ś ź ż.
constexpr std::string_view kMazovia =
    "\x8F\x95\x90\x9C\xA5\xA3\x98\xA0\xA1" "\x86\x8D\x91\x92\xA4\xA2\x9E\xA6\xA7";
constexpr std::string_view kCp852 =
    "\xA4\x8F\xA8\x9D\xE3\xE0\x97\x8D\xBD" "\xA5\x86\xA9\x88\xE4\xA2\x98\xAB\xBE";
constexpr std::string_view kWindows =
    "\xA1\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF" "\xB1\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF";
static_assert(kMazovia.size() == 18 && kCp852.size() == 18 && kWindows.size() == 18);

using Map = std::array<uint8_t, 256>;

// The byte map that changes each letter of `from` into the same letter of
// `to`; a map is applied once per byte, so no byte is changed twice.
constexpr Map letterMap(std::string_view from, std::string_view to) {
  Map m{};
  for (int b = 0; b < 256; ++b) m[b] = static_cast<uint8_t>(b);
  for (size_t i = 0; i < from.size(); ++i)
    m[static_cast<uint8_t>(from[i])] = static_cast<uint8_t>(to[i]);
  return m;
}

constexpr Map kMazoviaToCp852 = letterMap(kMazovia, kCp852);
constexpr Map kMazoviaToWindows = letterMap(kMazovia, kWindows);
constexpr Map kCp852ToWindows = letterMap(kCp852, kWindows);

std::string apply(std::string_view in, const Map& m) {
  std::string out(in.size(), '\0');
  for (size_t i = 0; i < in.size(); ++i) out[i] = static_cast<char>(m[static_cast<uint8_t>(in[i])]);
  return out;
}

}  // namespace

std::string zroblatin(std::string_view text) { return apply(text, kMazoviaToCp852); }

std::string txt2win(std::string_view text) {
  double screen = vars::pol1();
  if (screen == 1) return apply(text, kMazoviaToWindows);
  if (screen == 2) return apply(text, kCp852ToWindows);
  return std::string(text);
}

std::string kod8859h(std::string_view text, int /*selector*/) { return txt2win(text); }

std::string kod8859(std::string_view text, int selector) {
  return selector > 0 ? kod8859h(text, 2) : std::string(text);
}

std::string kod8859(std::string_view text) {
  return vars::npollit() > 0 ? kod8859h(text, 2) : std::string(text);
}

}  // namespace text

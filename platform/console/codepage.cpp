#include "platform/console/codepage.h"

#include <array>
#include <utility>

namespace platform::console {

namespace {

// Bytes 0x00-0x7F, the same in both pages: the usual symbols for the control
// bytes, then ASCII, then the house for 0x7F.
constexpr const char16_t* kLow[8] = {
    u" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼",  // 00
    u"►◄↕‼¶§▬↨↑↓→←∟↔▲▼",   // 10
    u" !\"#$%&'()*+,-./",  // 20
    u"0123456789:;<=>?",   // 30
    u"@ABCDEFGHIJKLMNO",   // 40
    u"PQRSTUVWXYZ[\\]^_",  // 50
    u"`abcdefghijklmno",   // 60
    u"pqrstuvwxyz{|}~⌂",   // 70
};

// Code page 852, bytes 0x80-0xFF.
constexpr const char16_t* kHigh852[8] = {
    u"ÇüéâäůćçłëŐőîŹÄĆ",        // 80
    u"ÉĹĺôöĽľŚśÖÜŤťŁ×č",        // 90
    u"áíóúĄąŽžĘę¬źČş«»",        // A0
    u"░▒▓│┤ÁÂĚŞ╣║╗╝Żż┐",        // B0
    u"└┴┬├─┼Ăă╚╔╩╦╠═╬¤",        // C0
    u"đĐĎËďŇÍÎě┘┌█▄ŢŮ▀",        // D0
    u"ÓßÔŃńňŠšŔÚŕŰýÝţ´",        // E0
    u"\u00AD˝˛ˇ˘§÷¸°¨˙űŘř■\u00A0",  // F0 (soft hyphen, no-break space)
};

// Mazovia, bytes 0x80-0xFF: code page 437 with the eighteen Polish letters
// Ą 8F ą 86 Ć 95 ć 8D Ę 90 ę 91 Ł 9C ł 92 Ń A5 ń A4 Ó A3 ó A2 Ś 98 ś 9E
// Ź A0 ź A6 Ż A1 ż A7.
constexpr const char16_t* kHighMazovia[8] = {
    u"ÇüéâäàąçêëèïîćÄĄ",  // 80
    u"ĘęłôöĆûùŚÖÜ¢Ł¥śƒ",  // 90
    u"ŹŻóÓńŃźż¿⌐¬½¼¡«»",  // A0
    u"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",  // B0
    u"└┴┬├─┼╞╟╚╔╩╦╠═╬╧",  // C0
    u"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",  // D0
    u"αßΓπΣσµτΦΘΩδ∞φε∩",  // E0
    u"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",  // F0
};

constexpr bool sixteenEach(const char16_t* const (&rows)[8]) {
  for (const char16_t* row : rows) {
    int n = 0;
    while (row[n] != 0) ++n;
    if (n != 16) return false;
  }
  return true;
}
static_assert(sixteenEach(kLow) && sixteenEach(kHigh852) && sixteenEach(kHighMazovia));

using Table = std::array<char32_t, 256>;

Table build(const char16_t* const (&high)[8]) {
  Table t{};
  for (int row = 0; row < 8; ++row) {
    for (int i = 0; i < 16; ++i) {
      t[row * 16 + i] = kLow[row][i];
      t[0x80 + row * 16 + i] = high[row][i];
    }
  }
  return t;
}

const Table& table(CodePage page) {
  static const Table mazovia = build(kHighMazovia);
  static const Table cp852 = build(kHigh852);
  return page == CodePage::Mazovia ? mazovia : cp852;
}

std::function<int()>& source() {
  static std::function<int()> s;
  return s;
}

}  // namespace

char32_t glyph(CodePage page, std::uint8_t byte) { return table(page)[byte]; }

std::optional<std::uint8_t> byteFor(CodePage page, char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<std::uint8_t>(c);
  const Table& t = table(page);
  for (int b = 0x80; b < 256; ++b) {
    if (t[b] == c) return static_cast<std::uint8_t>(b);
  }
  return std::nullopt;
}

CodePage pageForSelector(int selector) {
  return selector == 1 ? CodePage::Mazovia : CodePage::Cp852;
}

void setCodePageSource(std::function<int()> selector) { source() = std::move(selector); }

CodePage displayCodePage() {
  return source() ? pageForSelector(source()()) : CodePage::Cp852;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string toUtf8(std::string_view bytes, CodePage page) {
  std::string out;
  out.reserve(bytes.size());
  for (char b : bytes) appendUtf8(out, glyph(page, static_cast<std::uint8_t>(b)));
  return out;
}

}  // namespace platform::console

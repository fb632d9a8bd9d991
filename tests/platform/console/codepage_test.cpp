/*
 * Checks the two code-page tables that turn a stored byte into the character the terminal shows,
 * and back. glyph maps a page and a byte to a code point, byteFor inverts it for typed characters,
 * and toUtf8 converts a whole byte string. pageForSelector and displayCodePage choose the page
 * from an integer that a source registered with setCodePageSource supplies. That source is global,
 * so the test that installs one removes it again before it ends.
 */
#include "platform/console/codepage.h"

#include <gtest/gtest.h>

namespace platform::console {
namespace {

// One byte with the code point each page must give for it; a row where both columns agree is a
// byte the two pages share.
struct GlyphCase {
  std::uint8_t byte;
  char32_t mazovia;
  char32_t cp852;
};

// The Polish letters at their places in both pages, frames, and the control
// symbols that must never reach the terminal raw.
const GlyphCase kGlyphs[] = {
    {0x8F, U'Ą', U'Ć'}, {0x86, U'ą', U'ć'}, {0x95, U'Ć', U'Ľ'}, {0x8D, U'ć', U'Ź'},
    {0x90, U'Ę', U'É'}, {0x91, U'ę', U'Ĺ'}, {0x9C, U'Ł', U'ť'}, {0x92, U'ł', U'ĺ'},
    {0xA5, U'Ń', U'ą'}, {0xA4, U'ń', U'Ą'}, {0xA3, U'Ó', U'ú'}, {0xA2, U'ó', U'ó'},
    {0x98, U'Ś', U'ś'}, {0x9E, U'ś', U'×'}, {0xA0, U'Ź', U'á'}, {0xA6, U'ź', U'Ž'},
    {0xA1, U'Ż', U'í'}, {0xA7, U'ż', U'ž'},
    {0x88, U'ê', U'ł'}, {0xA9, U'⌐', U'ę'}, {0xD1, U'╤', U'Đ'}, {0xBD, U'╜', U'Ż'},
    {0xE3, U'π', U'Ń'}, {0xFF, U'\u00A0', U'\u00A0'},
    {0xDA, U'┌', U'┌'}, {0xC4, U'─', U'─'}, {0xBF, U'┐', U'┐'}, {0xB3, U'│', U'│'},
    {0xD9, U'┘', U'┘'}, {0xC0, U'└', U'└'}, {0xC9, U'╔', U'╔'}, {0xCD, U'═', U'═'},
    {0xBB, U'╗', U'╗'}, {0xBA, U'║', U'║'}, {0xBC, U'╝', U'╝'}, {0xC8, U'╚', U'╚'},
    {0x1A, U'→', U'→'}, {0x1B, U'←', U'←'}, {0x01, U'☺', U'☺'}, {0x1F, U'▼', U'▼'},
    {0x00, U' ', U' '}, {0x41, U'A', U'A'}, {0x7F, U'⌂', U'⌂'},
};

TEST(CodePage, GlyphsOfSampleBytes) {
  for (const GlyphCase& g : kGlyphs) {
    EXPECT_EQ(glyph(CodePage::Mazovia, g.byte), g.mazovia) << std::hex << int(g.byte);
    EXPECT_EQ(glyph(CodePage::Cp852, g.byte), g.cp852) << std::hex << int(g.byte);
  }
}

// All 256 bytes of both pages must come out printable: nothing below 0x20, and nothing in
// 0x7F-0x9F, so even bytes 0x00 and 0x7F show as symbols.
TEST(CodePage, NoByteShowsAsAControlCharacter) {
  for (CodePage page : {CodePage::Mazovia, CodePage::Cp852}) {
    for (int b = 0; b < 256; ++b) {
      char32_t c = glyph(page, static_cast<std::uint8_t>(b));
      EXPECT_TRUE(c >= 0x20 && !(c >= 0x7F && c < 0xA0)) << b;
    }
  }
}

// Only bytes from 0x20 up are round-tripped; the two skipped bytes need not come back from their
// glyph.
TEST(CodePage, TypedLettersMapBackToTheirByte) {
  for (CodePage page : {CodePage::Mazovia, CodePage::Cp852}) {
    for (int b = 0x20; b < 256; ++b) {
      if (b == 0x7F || b == 0xFF) continue;  // the house and the no-break space are not typed
      auto back = byteFor(page, glyph(page, static_cast<std::uint8_t>(b)));
      ASSERT_TRUE(back) << b;
      EXPECT_EQ(*back, b);
    }
  }
  // The same letter maps to a different byte on each page, and a character a page lacks gives an
  // empty result.
  EXPECT_EQ(byteFor(CodePage::Mazovia, U'ł'), 0x92);
  EXPECT_EQ(byteFor(CodePage::Cp852, U'ł'), 0x88);
  EXPECT_FALSE(byteFor(CodePage::Cp852, U'€'));
}

// Selector 1 alone gives Mazovia; 0, 2 and 3 all give 852, as does having no source at all. The
// source is called anew on each displayCodePage, so changing the captured variable changes the
// answer without registering again.
TEST(CodePage, SelectorChoosesThePage) {
  EXPECT_EQ(pageForSelector(1), CodePage::Mazovia);
  EXPECT_EQ(pageForSelector(2), CodePage::Cp852);
  EXPECT_EQ(pageForSelector(3), CodePage::Cp852);
  EXPECT_EQ(pageForSelector(0), CodePage::Cp852);

  setCodePageSource(nullptr);
  EXPECT_EQ(displayCodePage(), CodePage::Cp852);
  int selector = 1;
  setCodePageSource([&] { return selector; });
  EXPECT_EQ(displayCodePage(), CodePage::Mazovia);
  selector = 2;
  EXPECT_EQ(displayCodePage(), CodePage::Cp852);
  // Removed so that later tests see the default page.
  setCodePageSource(nullptr);
}

TEST(CodePage, Utf8OfAText) {
  // "proszę czekać" as code page 852 bytes.
  EXPECT_EQ(toUtf8("prosz\xA9 czeka\x86", CodePage::Cp852), "proszę czekać");
  EXPECT_EQ(toUtf8("\x1B\x1A", CodePage::Cp852), "←→");
  EXPECT_EQ(toUtf8("\x9C\xA2\x92", CodePage::Mazovia), "Łół");
}

}  // namespace
}  // namespace platform::console

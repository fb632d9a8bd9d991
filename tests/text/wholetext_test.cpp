#include "text/wholetext.h"

#include "platform/memvar/store.h"
#include "text/textcode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::memvar::Value;

// Ą Ć Ę Ł Ń Ó Ś Ź Ż ą ć ę ł ń ó ś ź ż in each code page.
const std::string kMazovia = "\x8F\x95\x90\x9C\xA5\xA3\x98\xA0\xA1\x86\x8D\x91\x92\xA4\xA2\x9E\xA6\xA7";
const std::string kCp852 = "\xA4\x8F\xA8\x9D\xE3\xE0\x97\x8D\xBD\xA5\x86\xA9\x88\xE4\xA2\x98\xAB\xBE";
const std::string kWindows = "\xA1\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF\xB1\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF";

class WholeTextTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::memvar::releaseAll(); }
  void TearDown() override { platform::memvar::releaseAll(); }
};

TEST_F(WholeTextTest, ZroblatinChangesEachByteOnce) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"Zwykly tekst 123.", "Zwykly tekst 123."},
      {"\x8F\x95", "\xA4\x8F"},             // Ą Ć; letter after letter would end in 0xE4 0x8F
      {kMazovia, kCp852},
      {"\xC4\xB3\xDB\x80", "\xC4\xB3\xDB\x80"},  // box drawing and others stay
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(text::zroblatin(c.in), c.out);
}

TEST_F(WholeTextTest, ZroblatinAgreesWithTheTextCode) {
  // A Mazovia text and its code-page-852 form code alike.
  std::string all;
  for (int b = 0; b < 128; ++b) all += static_cast<char>(b);
  all += kMazovia;
  EXPECT_EQ(text::inkodp(all, 1), text::inkodp(text::zroblatin(all), 2));
}

TEST_F(WholeTextTest, Txt2winTakesItsSourceLettersFromPol1) {
  // Every byte value once: only the source letters may change.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  auto expected = [&](const std::string& from) {
    std::string out = all;
    for (size_t i = 0; i < from.size(); ++i) out[static_cast<unsigned char>(from[i])] = kWindows[i];
    return out;
  };
  struct Case {
    double pol1;
    std::string out;
  } cases[] = {
      {1, expected(kMazovia)}, {2, expected(kCp852)}, {3, all}, {0, all}, {1.5, all},
  };
  for (const Case& c : cases) {
    platform::memvar::setPublic("POL1", Value::number(c.pol1, 10, 0));
    EXPECT_EQ(text::txt2win(all), c.out) << c.pol1;
  }
  platform::memvar::setPublic("POL1", Value::integer(2));
  EXPECT_EQ(text::txt2win("\x9D"), "\xA3");
  platform::memvar::setPublic("POL1", Value::integer(1));
  EXPECT_EQ(text::txt2win("\x9C"), "\xA3");
  platform::memvar::releaseAll();
  EXPECT_EQ(text::txt2win("\x9C"), "\x9C");  // no POL1: nothing changes
}

TEST_F(WholeTextTest, Kod8859ConvertsOnlyForAPositiveSelector) {
  platform::memvar::setPublic("POL1", Value::integer(2));
  const std::string l = "\x9D";  // Ł in code page 852
  EXPECT_EQ(text::kod8859(l, 0), l);
  EXPECT_EQ(text::kod8859(l, -1), l);
  for (int sel : {1, 2, 3}) EXPECT_EQ(text::kod8859(l, sel), "\xA3") << sel;
  EXPECT_EQ(text::kod8859h(l, 0), "\xA3");

  EXPECT_EQ(text::kod8859(l), l);  // no NPOLLIT: 0
  platform::memvar::setPublic("NPOLLIT", Value::number(0.5, 1, 1));
  EXPECT_EQ(text::kod8859(l), "\xA3");
  platform::memvar::setPublic("NPOLLIT", Value::text("1"));
  EXPECT_EQ(text::kod8859(l), l);
}

}  // namespace

#include "convert/maz2lat.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <string>

namespace {

using convert::maz2lat;

// The 18 letters in the order Ą Ć Ę Ł Ń Ó Ś Ź Ż ą ć ę ł ń ó ś ź ż.
const std::string kMazoviaLetters =
    "\x8F\x95\x90\x9C\xA5\xA3\x98\xA0\xA1\x86\x8D\x91\x92\xA4\xA2\x9E\xA6\xA7";
const std::string kLatinLetters =
    "\xA4\x8F\xA8\x9D\xE3\xE0\x97\x8D\xBD\xA5\x86\xA9\x88\xE4\xA2\x98\xAB\xBE";

// Both the string and the buffer form, so every case checks both.
std::string viaBuffer(const std::string& in) {
  std::string buf = in;
  const std::size_t n = maz2lat(buf, std::span<char>(buf.data(), buf.size()));
  buf.resize(n);
  return buf;
}

TEST(Maz2Lat, TurnsEveryMazoviaLetterIntoItsLatinByte) {
  EXPECT_EQ(maz2lat(kMazoviaLetters), kLatinLetters);
  EXPECT_EQ(viaBuffer(kMazoviaLetters), kLatinLetters);
}

TEST(Maz2Lat, ResultReadsAsThePolishLettersInCodePage852) {
  // Checks the code-page-852 side against the system's own decoder.
  iconv_t cd = iconv_open("UTF-8", "CP852");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP852 decoder";
  std::string in = maz2lat(kMazoviaLetters);
  std::array<char, 128> out{};
  char* src = in.data();
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  ASSERT_NE(iconv(cd, &src, &srcLeft, &dst, &dstLeft), static_cast<size_t>(-1));
  iconv_close(cd);
  EXPECT_EQ(std::string(out.data(), dst), "ĄĆĘŁŃÓŚŹŻąćęłńóśźż");
}

TEST(Maz2Lat, LeavesEveryOtherByteAsItIs) {
  std::string others;
  for (int b = 1; b < 256; ++b) {
    if (b == ' ' || b == '\t' || b == '\r' || b == '\n') continue;
    if (kMazoviaLetters.find(static_cast<char>(b)) != std::string::npos) continue;
    others += static_cast<char>(b);
  }
  others += std::string("\0", 1);  // a NUL inside the text stays as well
  others += "end";
  EXPECT_EQ(maz2lat(others), others);
  EXPECT_EQ(viaBuffer(others), others);
}

TEST(Maz2Lat, TrimsBlanksAtTheEndAndBlanksTabsCrLfAtTheStart) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {" \t\r\n ", ""},
      {"\t\r\n  abc", "abc"},
      {"abc   ", "abc"},
      {"abc\t", "abc\t"},          // only blanks go at the end
      {"abc\t  ", "abc\t"},
      {"abc\r\n", "abc\r\n"},
      {"a  b", "a  b"},
      {"\fabc", "\fabc"},          // form feed is no leading space
      {" \x9C\xA2" "d\xA6", "\x9D\xA2" "d\xAB"},  // Łódź after a blank
  };
  for (const Case& c : cases) {
    EXPECT_EQ(maz2lat(c.in), c.out) << '"' << c.in << '"';
    EXPECT_EQ(viaBuffer(c.in), c.out) << '"' << c.in << '"';
  }
}

TEST(Maz2Lat, LooksOnlyAtInputBytesButChangesLettersAgainOnASecondRun) {
  // Ć in code page 852 (0x8F) is the Mazovia byte of Ą. One run maps each
  // input byte once: Mazovia Ć (0x95) becomes 0x8F and stays there.
  EXPECT_EQ(maz2lat("\x95"), "\x8F");
  // A second run takes 0x8F for Mazovia Ą.
  EXPECT_EQ(maz2lat(maz2lat("\x95")), "\xA4");
  // ó has the same byte in both code pages and survives any number of runs.
  EXPECT_EQ(maz2lat(maz2lat("\xA2")), "\xA2");
}

TEST(Maz2Lat, ConvertsInPlaceInsideALargerRecordBuffer) {
  // A character field of width 10 inside a record: the text moves to the
  // first position; the caller pads the rest.
  char record[] = "#  \x9C\xA2" "d\xA6    #";
  std::span<char> field(record + 1, 10);
  const std::size_t n =
      maz2lat(std::string_view(field.data(), field.size()), field);
  ASSERT_EQ(n, 4u);
  EXPECT_EQ(std::string(record, 5), "#\x9D\xA2" "d\xAB");
  EXPECT_EQ(record[0], '#');
  EXPECT_EQ(record[11], '#');
}

}  // namespace

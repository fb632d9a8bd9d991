/*
 * Checks the fixed-width text codecs of the table layer: numbers are written right-aligned with
 * half-away-from-zero rounding and star fill on overflow, read back with blanks or stars as zero,
 * and dates, logicals and memo block numbers keep their fixed forms.
 */
#include "platform/table/value.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::table {
namespace {

TEST(NumberField, FormatsRightAlignedWithDecimals) {
  struct Case {
    double value;
    int width, decimals;
    const char* bytes;
  };
  // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. 1.005 is stored just under its
  // decimal value in binary yet still gives 1.01. -0.001 rounds to a zero written without a minus
  // sign.
  const Case cases[] = {
      {5, 4, 0, "   5"},          {-5, 4, 0, "  -5"},        {123, 4, 0, " 123"},
      {2.5, 4, 0, "   3"},        {-2.5, 4, 0, "  -3"},       {1.005, 6, 2, "  1.01"},
      {0.5, 4, 2, "0.50"},        {-0.001, 5, 2, " 0.00"},    {3000.0 / 30 * 0.7, 6, 2, " 70.00"},
      {1234.5, 7, 1, " 1234.5"},  {0, 10, 0, "         0"}, {-12.34, 6, 2, "-12.34"},
  };
  for (const Case& c : cases) {
    // Prefilling with '?' exposes any byte of the width that the encoder leaves unwritten.
    std::string out(c.width, '?');
    EXPECT_TRUE(encodeNumber(c.value, c.decimals, out.data(), out.size())) << c.value;
    EXPECT_EQ(out, c.bytes) << c.value;
  }
}

TEST(NumberField, TooWideFillsStars) {
  struct Case {
    double value;
    int width, decimals;
  };
  // Each value needs more characters than its width. For example, 100 with two decimals is
  // "100.00", six characters in five, so the encoder returns false and fills every byte with '*'.
  const Case cases[] = {{12345, 4, 0}, {-1000, 4, 0}, {100, 5, 2}, {1e300, 10, 0}};
  for (const Case& c : cases) {
    std::string out(c.width, '?');
    EXPECT_FALSE(encodeNumber(c.value, c.decimals, out.data(), out.size())) << c.value;
    EXPECT_EQ(out, std::string(c.width, '*')) << c.value;
  }
}

TEST(NumberField, ParsesTextBlanksAsZero) {
  struct Case {
    const char* bytes;
    double value;
  };
  // A field of stars, as written on overflow, reads back as 0 just like a blank one.
  const Case cases[] = {{"   12.50", 12.5}, {"        ", 0}, {"  -3", -3}, {"****", 0},
                        {"0.10", 0.1},       {" -0.75", -0.75}, {"1234567890123", 1234567890123.0}};
  for (const Case& c : cases) EXPECT_EQ(decodeNumber(c.bytes), c.value) << c.bytes;
}

TEST(OtherFields, DatesLogicalsAndMemoBlocks) {
  EXPECT_EQ(decodeDate("20260131"), (Date{2026, 1, 31}));
  EXPECT_TRUE(decodeDate("        ").empty());
  // A blank among the digits makes the date empty rather than a partial date.
  EXPECT_TRUE(decodeDate("2026 131").empty());
  char d[8];
  encodeDate({2007, 1, 5}, d);
  EXPECT_EQ(std::string(d, 8), "20070105");
  // A default Date writes eight blanks, the same form that a blank field decodes to.
  encodeDate({}, d);
  EXPECT_EQ(std::string(d, 8), "        ");

  for (const char* t : {"T", "t", "Y", "y"}) EXPECT_TRUE(decodeLogical(t)) << t;
  // Only T, t, Y and y are true; anything else, a blank included, is false.
  for (const char* f : {"F", "f", "N", "n", " ", "?"}) EXPECT_FALSE(decodeLogical(f)) << f;

  char m[10];
  encodeMemoBlock(17, m, 10);
  EXPECT_EQ(std::string(m, 10), "        17");
  EXPECT_EQ(decodeMemoBlock("        17"), 17u);
  // Block 0 is written as all blanks and read back as 0.
  encodeMemoBlock(0, m, 10);
  EXPECT_EQ(std::string(m, 10), "          ");
  EXPECT_EQ(decodeMemoBlock("          "), 0u);
}

}  // namespace
}  // namespace platform::table

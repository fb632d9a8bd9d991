/*
 * Checks the reading of colour pairs, written as numbers or letters, into one attribute byte; the
 * applying of a comma list of pairs to the five colour slots; and the formatting of the slots back
 * into a string.
 */
#include "platform/console/colour.h"

#include <gtest/gtest.h>

namespace platform::console {
namespace {

struct PairCase {
  const char* text;
  int attr;
};

// From these cases, the foreground is the low four bits and the background the high four: "7/0"
// gives 0x07 and "0/7" gives 0x70. Letters match in either case and in either order ("BG/RB" and
// "GB/BR" both give 0x53). "+" adds 8 to the foreground, "*" sets the top bit ("W/N*" gives 0x87),
// spaces around a pair are dropped, and a missing background counts as 0.
TEST(Colour, PairsInBothNotations) {
  const PairCase cases[] = {
      {"7/0", 0x07},  {"0/7", 0x70},  {"15/0", 0x0F}, {" 0/7 ", 0x70}, {"15/4", 0x4F},
      {"W+/R", 0x4F}, {"W+/B", 0x1F}, {"w+/r", 0x4F}, {"N/W", 0x70},   {"GR+/N", 0x0E},
      {"BG/RB", 0x53}, {"GB/BR", 0x53}, {"W/N*", 0x87}, {"W", 0x07},    {"R/", 0x04},
      {"12", 0x0C},
  };
  for (const PairCase& c : cases) {
    auto attr = parseColourPair(c.text);
    ASSERT_TRUE(attr) << c.text;
    EXPECT_EQ(*attr, c.attr) << c.text;
  }
  EXPECT_FALSE(parseColourPair(""));
  EXPECT_FALSE(parseColourPair("   "));
}

// A pair's place in the list picks its slot; an empty or blank place leaves that slot as it was.
TEST(Colour, EmptyPositionsKeepTheirColour) {
  Colours c;
  c.attr = {1, 2, 3, 4, 5};
  applyColourString("7/0, 0/7,,,7/0", c);
  EXPECT_EQ(c.attr, (std::array<std::uint8_t, 5>{0x07, 0x70, 3, 4, 0x07}));

  c.attr = {1, 2, 3, 4, 5};
  applyColourString("0/7", c);  // only the standard colour changes
  EXPECT_EQ(c.attr, (std::array<std::uint8_t, 5>{0x70, 2, 3, 4, 5}));

  c.attr = {1, 2, 3, 4, 5};
  applyColourString(",W+/R, ,", c);
  EXPECT_EQ(c.attr, (std::array<std::uint8_t, 5>{1, 0x4F, 3, 4, 5}));

  c.attr = {1, 2, 3, 4, 5};
  applyColourString("1/1,2/2,3/3,4/4,5/5,6/6", c);  // a sixth pair is ignored
  EXPECT_EQ(c.attr, (std::array<std::uint8_t, 5>{0x11, 0x22, 0x33, 0x44, 0x55}));
}

// Only numbers are written, so "W+/R" comes back as "15/4", and applying the result to fresh
// Colours gives equal slots.
TEST(Colour, FormattedStringRestoresExactly) {
  Colours c;
  applyColourString("W+/R,0/7,GR/B,8/15,15/15", c);
  std::string s = formatColours(c);
  EXPECT_EQ(s, "15/4,0/7,6/1,8/15,15/15");
  Colours back;
  applyColourString(s, back);
  EXPECT_EQ(back, c);
}

}  // namespace
}  // namespace platform::console

/*
 * Checks the byte forms that index keys take for numbers, field texts, texts, dates and logical
 * values. A number becomes a fixed-width key of the given size and decimals. The keys of a run of
 * values must sort in the same order as the values. Field text converted in place must equal the
 * key of the number it spells.
 */
#include "platform/table/key_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace platform::table {
namespace {

// One numberKey call: `value` rendered into `size` bytes with `decimals` places, and `bytes` the
// key expected back.
struct NumberCase {
  double value;
  size_t size;
  int decimals;
  std::string bytes;
};

TEST(KeyBytes, NumberKeysAsTheIndexStoresThem) {
  const NumberCase cases[] = {
      {5, 4, 0, "0005"},
      {123, 4, 0, "0123"},
      {0, 4, 0, "0000"},
      {-5, 4, 0, "\x2C\x2C\x2C\x27"},
      {-6, 4, 0, "\x2C\x2C\x2C\x26"},
      {-15, 4, 0, ",,+'"},
      {9999, 4, 0, "9999"},
      {1.5, 6, 2, "001.50"},
      {-1.5, 6, 2, ",,+.',"},
      {0, 6, 2, "000.00"},
      {2.675, 6, 2, "002.68"},  // halves away from zero
      {12345, 4, 0, "****"},    // does not fit: no key can match
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(numberKey(c.value, c.size, c.decimals), c.bytes);
  }
}

TEST(KeyBytes, NumberKeysSortLikeTheirValues) {
  std::vector<double> values = {-99.99, -10, -6, -5, -1.5, -1.25, -0.01, 0, 0.01, 1.25, 1.5, 5, 10, 99.99};
  std::vector<std::string> keys;
  for (double v : values) keys.push_back(numberKey(v, 6, 2));
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

TEST(KeyBytes, FieldTextBecomesTheSameKeyAsItsValue) {
  const struct {
    std::string field;
    std::string key;
  } cases[] = {
      {"   5", "0005"},
      {"  -5", "\x2C\x2C\x2C\x27"},
      {"    ", "0000"},
      {"-123", ",+*)"},
      {" 1.50", "01.50"},
  };
  for (const auto& c : cases) {
    std::string b = c.field;
    // Works in place over the field's bytes, so the key keeps the field's width: " 1.50" gives
    // five bytes "01.50", and an all-blank field gives the key of 0.
    numberKeyFromText(b.data(), b.size());
    EXPECT_EQ(b, c.key) << '"' << c.field << '"';
  }
}

// textKey pads with blanks or cuts to the given size. dateKey passes an eight-digit date through,
// but gives blanks for a blank date or one with a blank inside. logicalKey writes one byte.
TEST(KeyBytes, TextDateAndLogical) {
  char out[8];
  textKey("abc", out, 5);
  EXPECT_EQ(std::string(out, 5), "abc  ");
  textKey("abcdefg", out, 5);
  EXPECT_EQ(std::string(out, 5), "abcde");
  dateKey("20070131", out);
  EXPECT_EQ(std::string(out, 8), "20070131");
  dateKey("        ", out);
  EXPECT_EQ(std::string(out, 8), "        ");
  dateKey("2007 131", out);
  EXPECT_EQ(std::string(out, 8), "        ");
  logicalKey(true, out);
  logicalKey(false, out + 1);
  EXPECT_EQ(std::string(out, 2), "TF");
}

}  // namespace
}  // namespace platform::table

// Little-endian numbers: the least significant byte first, every byte
// taken unsigned whatever its high bit.
#include "platform/runtime/coding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace platform::runtime::coding;

TEST(CodingTest, NumbersAreStoredLeastSignificantByteFirst) {
  struct Case {
    uint64_t value;
    std::string bytes;  // as stored, 8 of them; get16/get32 read the first 2/4
  } cases[] = {
      {0, std::string(8, '\0')},
      {0x0102030405060708, "\x08\x07\x06\x05\x04\x03\x02\x01"},
      {0x8091A2B3C4D5E6F7, "\xF7\xE6\xD5\xC4\xB3\xA2\x91\x80"},  // high bits set in every byte
      {UINT64_MAX, std::string(8, '\xFF')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.value);
    EXPECT_EQ(get16(c.bytes.data()), static_cast<uint16_t>(c.value));
    EXPECT_EQ(get32(c.bytes.data()), static_cast<uint32_t>(c.value));
    EXPECT_EQ(get64(c.bytes.data()), c.value);

    // A put writes its bytes and no other.
    std::string out(10, '?');
    put16(out.data() + 1, static_cast<uint16_t>(c.value));
    EXPECT_EQ(out, "?" + c.bytes.substr(0, 2) + std::string(7, '?'));
    out.assign(10, '?');
    put32(out.data() + 1, static_cast<uint32_t>(c.value));
    EXPECT_EQ(out, "?" + c.bytes.substr(0, 4) + std::string(5, '?'));
    out.assign(10, '?');
    put64(out.data() + 1, c.value);
    EXPECT_EQ(out, "?" + c.bytes + "?");
  }
}

}  // namespace

// Index builds against a plain reference: whatever the keys (long shared
// prefixes, duplicates, bytes above 0x7F, record numbers given out of
// order), the built index holds them in exactly the order std::sort gives
// by key bytes and then record number.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/table/ntx_builder.h"
#include "platform/table/ntx_check.h"
#include "platform/table/ntx_format.h"
#include "platform/table/ntx_keys.h"
#include "tests/platform/table/table_fixture.h"

namespace platform::table {
namespace {

using NtxBuildTest = testing::TableDir;

using Item = std::pair<std::string, uint32_t>;

struct Rng {
  uint64_t s;
  uint32_t below(uint32_t n) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(s >> 33) % n;
  }
};

// Keys made of a few stems that share long prefixes, followed by a tail of
// few distinct bytes, so that whole keys repeat often. `high` puts bytes
// above 0x7F (and 0x00) into the keys, which must sort as unsigned bytes.
std::string makeKey(Rng& rng, size_t size, bool high) {
  static const char* const kStems[] = {"KOWALSKI", "KOWALSKA", "KOWAL", "NOWAK", "NOWAKOWSKA", ""};
  std::string k = kStems[rng.below(6)];
  k.resize(std::min(k.size(), size));
  while (k.size() < size) {
    switch (rng.below(high ? 6 : 4)) {
      case 0: k += ' '; break;
      case 1: k += 'A'; break;
      case 2: k += 'B'; break;
      case 3: k += static_cast<char>('0' + rng.below(3)); break;
      case 4: k += '\xA5'; break;
      default: k += '\0'; break;
    }
  }
  return k;
}

TEST_F(NtxBuildTest, OrderIsExactlyTheReferenceSort) {
  // Key sizes around the eight and sixteen bytes the sort holds at a time;
  // counts on both sides of the size where the keys are first put into
  // buckets by their first two bytes, and a build large enough to sort on
  // helper threads.
  const struct {
    uint16_t keySize;
    uint32_t count;
    bool high;
    bool shuffledRecnos;
  } cases[] = {
      {1, 500, false, false},   {1, 9000, true, true},    {2, 5000, true, false},
      {7, 3000, false, true},   {8, 4095, true, false},   {9, 4096, false, true},
      {15, 6000, true, true},   {16, 20000, false, false}, {17, 7000, true, true},
      {24, 5000, false, true},  {33, 12000, true, false}, {45, 30000, true, true},
      {100, 5000, false, true}, {256, 4500, true, true},  {45, 60000, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("key size " + std::to_string(c.keySize) + ", keys " + std::to_string(c.count));
    Rng rng{c.keySize * 1000003ULL + c.count};
    // Record numbers 1..count, given in order or shuffled: ties must follow
    // the record number, not the order the keys were added in.
    std::vector<uint32_t> recnos(c.count);
    for (uint32_t i = 0; i < c.count; ++i) recnos[i] = i + 1;
    if (c.shuffledRecnos)
      for (uint32_t i = c.count - 1; i > 0; --i) std::swap(recnos[i], recnos[rng.below(i + 1)]);

    NtxKeys keys(c.keySize);
    std::vector<Item> want;
    for (uint32_t r : recnos) {
      std::string k = makeKey(rng, c.keySize, c.high);
      keys.add(k, r);
      want.emplace_back(k, r);
    }
    std::sort(want.begin(), want.end());  // std::string compares bytes as unsigned

    buildNtx(at("x.ntx"), "k", c.keySize, 0, keys);
    NtxCheck check = checkNtx(at("x.ntx"));
    ASSERT_EQ(check.problem, "");
    ASSERT_EQ(check.items.size(), want.size());
    ASSERT_TRUE(check.items == want);

    // The same keys added in batches through the room-for-many call.
    NtxKeys batch(c.keySize);
    batch.reserve(1);  // grows as it goes
    for (uint32_t first = 1; first <= c.count; first += 1000) {
      uint32_t n = std::min<uint32_t>(1000, c.count - first + 1);
      char* room = batch.add(first, n);
      for (uint32_t i = 0; i < n; ++i) std::memcpy(room + size_t{i} * c.keySize, keys.key(first - 1 + i).data(), c.keySize);
    }
    ASSERT_EQ(batch.size(), keys.size());
    ASSERT_EQ(batch.recno(c.count - 1), c.count);
  }
}

// A build writes over the old file and cuts off what is left of it.
TEST_F(NtxBuildTest, ASmallerBuildOverALargerFileCutsItsTail) {
  NtxKeys big(20), small(20);
  for (uint32_t r = 1; r <= 5000; ++r) big.add("K" + std::to_string(r * 7919 % 5000), r);
  for (uint32_t r = 1; r <= 30; ++r) small.add("S" + std::to_string(r), r);
  buildNtx(at("x.ntx"), "k", 20, 0, big);
  buildNtx(at("x.ntx"), "k", 20, 0, small);
  NtxCheck c = checkNtx(at("x.ntx"));
  ASSERT_EQ(c.problem, "");
  EXPECT_EQ(c.keys, 30u);
  EXPECT_EQ(c.filePages, c.pages);
  struct stat st;
  ASSERT_EQ(::stat(at("x.ntx").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, static_cast<off_t>((c.filePages + 1) * kNtxPageSize));

  NtxKeys none(20);
  buildNtx(at("x.ntx"), "k", 20, 0, none);
  ASSERT_EQ(::stat(at("x.ntx").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, static_cast<off_t>(2 * kNtxPageSize));  // header and an empty root
  EXPECT_EQ(checkNtx(at("x.ntx")).problem, "");
}

}  // namespace
}  // namespace platform::table

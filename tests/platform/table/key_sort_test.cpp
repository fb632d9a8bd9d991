// The sort of an index build, straight: large builds go through helper
// threads, and whatever the shape of the buckets (one huge bucket, many
// small ones, whole keys repeated) the keys come out in exactly the order
// std::sort gives by key bytes and then record number.
#include "platform/table/key_sort.h"

#include <gtest/gtest.h>

#include "platform/table/parallel.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace platform::table {
namespace {

using Item = std::pair<std::string, uint32_t>;

struct Rng {
  uint64_t s;
  uint32_t below(uint32_t n) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(s >> 33) % n;
  }
};

std::vector<Item> sortedKeys(const NtxKeys& keys, size_t* helpers) {
  SortedKeys sorted(keys);
  *helpers = sorted.helpers();
  std::vector<Item> got;
  for (size_t b = 0; b < sorted.buckets(); ++b) {
    SortedKeys::Bucket run = sorted.bucket(b);
    for (size_t i = 0; i < run.count; ++i)
      got.emplace_back(std::string(run.keys + size_t{run.order[i]} * keys.keySize(), keys.keySize()),
                       run.recnos[run.order[i]]);
  }
  return got;
}

TEST(KeySortTest, LargeBuildsSortOnHelpersInReferenceOrder) {
  const size_t n = kParallelFrom + 7919;
  // How each case makes key i: the buckets by the first two bytes then
  // hold all keys, a few hundred keys each, or mostly one or two keys.
  const struct {
    const char* name;
    uint16_t keySize;
    std::string (*make)(Rng&, uint32_t);
  } cases[] = {
      {"one bucket, keys repeated", 24,
       [](Rng& r, uint32_t) { return "KOWALSKI  JAN " + std::to_string(r.below(50)); }},
      {"surnames and dates", 45,
       [](Rng& r, uint32_t) {
         static const char* const kStems[] = {"NOWAK", "NOWAKOWSKA", "KOWAL", "KOWALCZYK", "WOZNIAK", "\xA5LA"};
         std::string k = kStems[r.below(6)];
         k.resize(20, ' ');
         k += std::string(1, static_cast<char>('A' + r.below(26))) + "NNA";
         k.resize(35, ' ');
         return k + std::to_string(10 + r.below(18)) + ".0" + std::to_string(1 + r.below(9)) + ".19" +
                std::to_string(40 + r.below(60));
       }},
      {"spread over many buckets", 6,
       [](Rng& r, uint32_t i) {
         std::string k(6, '\0');
         for (char& c : k) c = static_cast<char>(r.below(256));
         if (i % 3 == 0) k.replace(2, 4, "\0\0\0\0", 4);  // equal tails in a bucket
         return k;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rng rng{n + c.keySize};
    // Record numbers shuffled: ties must follow the record number, not
    // the order the keys were added in.
    std::vector<uint32_t> recnos(n);
    for (uint32_t i = 0; i < n; ++i) recnos[i] = i + 1;
    for (uint32_t i = n - 1; i > 0; --i) std::swap(recnos[i], recnos[rng.below(i + 1)]);
    NtxKeys keys(c.keySize);
    std::vector<Item> want;
    for (uint32_t i = 0; i < n; ++i) {
      std::string k = c.make(rng, i);
      k.resize(c.keySize, ' ');
      keys.add(k, recnos[i]);
      want.emplace_back(k, recnos[i]);
    }
    std::sort(want.begin(), want.end());

    size_t helpers = 0;
    std::vector<Item> got = sortedKeys(keys, &helpers);
    EXPECT_GE(helpers, 1u);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
  }
}

TEST(KeySortTest, SmallBuildsUseNoThread) {
  NtxKeys keys(4);
  for (uint32_t r = 1; r <= 3000; ++r) keys.add(std::to_string(r % 97), r);
  size_t helpers = 0;
  std::vector<Item> got = sortedKeys(keys, &helpers);
  EXPECT_EQ(helpers, 0u);
  ASSERT_EQ(got.size(), 3000u);
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));

  NtxKeys none(4);
  EXPECT_TRUE(sortedKeys(none, &helpers).empty());
}

// The caller may stop taking buckets at any point (its page writing
// failed): the helpers are stopped and waited for, also while they are
// still sorting, and what was taken until then is in order.
TEST(KeySortTest, LeavingEarlyStopsTheHelpers) {
  NtxKeys keys(8);
  Rng rng{7};
  for (uint32_t r = 1; r <= kParallelFrom; ++r) keys.add(std::to_string(rng.below(1000000)), r);
  for (size_t wanted : {size_t{0}, keys.size() / 2}) {
    SortedKeys sorted(keys);
    std::vector<Item> got;
    for (size_t b = 0; b < sorted.buckets() && got.size() < wanted; ++b) {
      SortedKeys::Bucket run = sorted.bucket(b);
      for (size_t i = 0; i < run.count; ++i)
        got.emplace_back(std::string(run.keys + size_t{run.order[i]} * 8, 8), run.recnos[run.order[i]]);
    }
    EXPECT_GE(got.size(), wanted);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  }
}

}  // namespace
}  // namespace platform::table

#include "platform/table/ntx.h"
#include "platform/table/ntx_builder.h"
#include "platform/table/ntx_check.h"
#include "platform/table/ntx_format.h"
#include "platform/table/ntx_keys.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/failure/failure.h"
#include "platform/fs/fault.h"
#include "platform/table/key_bytes.h"
#include "platform/table/lock.h"
#include "tests/platform/table/table_fixture.h"

namespace platform::table {
namespace {

using NtxTest = testing::TableDir;
using testing::failureOf;

uint32_t le16(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8;
}
uint32_t le32(const std::string& s, size_t at) { return le16(s, at) | le16(s, at + 2) << 16; }

// A small deterministic generator, the same on every platform.
struct Rng {
  uint64_t s;
  uint32_t next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(s >> 33);
  }
  uint32_t below(uint32_t n) { return next() % n; }
};

using Item = std::pair<std::string, uint32_t>;
using Model = std::set<Item>;  // (key, recno) pairs are unique: one key per record

std::string randomKey(Rng& rng, size_t size) {
  // Few distinct first bytes, so that equal keys and shared prefixes occur.
  std::string k(size, ' ');
  for (size_t i = 0; i < size && i < 3; ++i) k[i] = static_cast<char>('a' + rng.below(i == 0 ? 4 : 26));
  return k;
}

std::vector<Item> walkForward(NtxIndex& ix) {
  std::vector<Item> out;
  for (bool ok = ix.first(); ok; ok = ix.next()) out.emplace_back(std::string(ix.key()), ix.recno());
  EXPECT_TRUE(ix.eof());
  return out;
}

std::vector<Item> walkBackward(NtxIndex& ix) {
  std::vector<Item> out;
  for (bool ok = ix.last(); ok; ok = ix.prev()) out.emplace_back(std::string(ix.key()), ix.recno());
  std::reverse(out.begin(), out.end());
  return out;
}

void expectValid(const std::string& path, const Model& model) {
  NtxCheck c = checkNtx(path);
  ASSERT_EQ(c.problem, "");
  ASSERT_EQ(c.keys, model.size());
  ASSERT_TRUE(std::equal(c.items.begin(), c.items.end(), model.begin(), model.end()));
}

TEST(NtxMaxKeys, FollowTheKeySize) {
  const struct {
    uint16_t key, max;
  } cases[] = {{36, 20}, {8, 54}, {10, 50}, {100, 8}, {256, 2}, {1, 90}};
  for (const auto& c : cases) {
    EXPECT_EQ(ntxMaxKeys(c.key), c.max) << "key size " << c.key;
  }
}

TEST_F(NtxTest, HeaderAndLeafBytesOfABuiltIndex) {
  const std::string text = "str(grupa,6) + duzep(nazwa)";
  NtxKeys keys(36);
  keys.add("     2B", 7);
  keys.add("     1A", 9);
  keys.add("     1A", 3);
  buildNtx(at("sta_slow.ntx"), text, 36, 0, keys);

  std::string f = bytes("sta_slow.ntx");
  ASSERT_EQ(f.size(), 2048u);
  EXPECT_EQ(le16(f, 0), 6u);      // signature
  EXPECT_EQ(le16(f, 2), 1u);      // version counter
  EXPECT_EQ(le32(f, 4), 1024u);   // root
  EXPECT_EQ(le32(f, 8), 0u);      // no free page
  EXPECT_EQ(le16(f, 12), 44u);    // item size
  EXPECT_EQ(le16(f, 14), 36u);    // key size
  EXPECT_EQ(le16(f, 16), 0u);     // decimals
  EXPECT_EQ(le16(f, 18), 20u);    // maximum keys
  EXPECT_EQ(le16(f, 20), 10u);    // half
  EXPECT_EQ(f.substr(22, text.size()), text);
  EXPECT_EQ(f.substr(22 + text.size(), 1024 - 22 - text.size()), std::string(1024 - 22 - text.size(), '\0'));

  const size_t page = 1024;
  EXPECT_EQ(le16(f, page), 3u);
  for (int i = 0; i <= 20; ++i) EXPECT_EQ(le16(f, page + 2 + 2 * i), 44u + 44u * i) << "slot " << i;
  const struct {
    uint32_t recno;
    const char* key;
  } items[] = {{3, "     1A"}, {9, "     1A"}, {7, "     2B"}};
  for (int i = 0; i < 3; ++i) {
    size_t it = page + 44 + 44 * i;
    EXPECT_EQ(le32(f, it), 0u);
    EXPECT_EQ(le32(f, it + 4), items[i].recno);
    std::string k(items[i].key);
    k.resize(36, ' ');
    EXPECT_EQ(f.substr(it + 8, 36), k);
  }

  // Rebuilding over the file carries the version counter on.
  buildNtx(at("sta_slow.ntx"), text, 36, 0, keys);
  EXPECT_EQ(le16(bytes("sta_slow.ntx"), 2), 2u);
}

TEST_F(NtxTest, EmptyIndex) {
  NtxKeys keys(8);
  buildNtx(at("e.ntx"), "dtos(od)", 8, 0, keys);
  expectValid(at("e.ntx"), {});
  auto ix = NtxIndex::open(at("e.ntx"), NtxAccess::Exclusive);
  EXPECT_EQ(ix->keyText(), "dtos(od)");
  EXPECT_FALSE(ix->first());
  EXPECT_TRUE(ix->eof());
  EXPECT_FALSE(ix->last());
  EXPECT_FALSE(ix->seek("2007"));
  EXPECT_TRUE(ix->eof());
  EXPECT_FALSE(ix->remove("20070101", 1));
  ix->insert("20070101", 1);
  EXPECT_TRUE(ix->first());
  EXPECT_EQ(ix->key(), "20070101");
  EXPECT_TRUE(ix->remove("20070101", 1));
  expectValid(at("e.ntx"), {});
}

// Builds of every size around the page boundaries give valid trees that
// hold exactly the keys, with leaves at one depth.
TEST_F(NtxTest, BuildsOfManySizesAreValid) {
  for (uint16_t keySize : {4, 100, 256}) {
    uint16_t max = ntxMaxKeys(keySize);
    // Every small size, then the sizes where a level fills up and the next
    // one begins.
    std::vector<size_t> sizes;
    for (size_t n = 0; n <= 40; ++n) sizes.push_back(n);
    for (size_t full = max; full < 6000; full = full * (max + 1) + max)
      for (size_t n : {full - 1, full, full + 1, full + 2, 2 * full + 1}) sizes.push_back(n);
    sizes.push_back(777);
    for (size_t n : sizes) {
      SCOPED_TRACE("key size " + std::to_string(keySize) + ", keys " + std::to_string(n));
      Rng rng{n * 31 + keySize};
      NtxKeys keys(keySize);
      Model model;
      for (uint32_t r = 1; r <= n; ++r) {
        std::string k = randomKey(rng, keySize);
        keys.add(k, r);
        model.emplace(k, r);
      }
      buildNtx(at("b.ntx"), "k", keySize, 0, keys);
      expectValid(at("b.ntx"), model);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST_F(NtxTest, WalkAndSeekInABuiltIndex) {
  const uint16_t keySize = 10;
  NtxKeys keys(keySize);
  Model model;
  Rng rng{42};
  for (uint32_t r = 1; r <= 3000; ++r) {
    std::string k = randomKey(rng, keySize);
    keys.add(k, r);
    model.emplace(k, r);
  }
  buildNtx(at("w.ntx"), "nazwa", keySize, 0, keys);
  auto ix = NtxIndex::open(at("w.ntx"), NtxAccess::Exclusive);
  std::vector<Item> all(model.begin(), model.end());
  EXPECT_EQ(walkForward(*ix), all);
  EXPECT_EQ(walkBackward(*ix), all);

  // Soft seeks: the first key not below the value over its length.
  for (std::string value : {"", "a", "ab", "abc", "c", "cz", "d", "dzz", "e", " ", "b~"}) {
    SCOPED_TRACE("seek \"" + value + "\"");
    auto it = std::find_if(all.begin(), all.end(),
                           [&](const Item& i) { return i.first.compare(0, value.size(), value) >= 0; });
    bool found = ix->seek(value);
    if (it == all.end()) {
      EXPECT_FALSE(found);
      EXPECT_TRUE(ix->eof());
      EXPECT_FALSE(ix->next());
      continue;
    }
    EXPECT_EQ(found, it->first.compare(0, value.size(), value) == 0);
    EXPECT_EQ(std::string(ix->key()), it->first);
    EXPECT_EQ(ix->recno(), it->second);
    // The walk goes on from there in both directions.
    if (it + 1 != all.end()) {
      EXPECT_TRUE(ix->next());
      EXPECT_EQ(ix->recno(), (it + 1)->second);
      EXPECT_TRUE(ix->prev());
    }
    if (it != all.begin()) {
      EXPECT_TRUE(ix->prev());
      EXPECT_EQ(ix->recno(), (it - 1)->second);
    }
  }

  // prev() before the first key stays on it; prev() at eof goes to the last.
  ASSERT_TRUE(ix->first());
  EXPECT_FALSE(ix->prev());
  EXPECT_EQ(ix->recno(), all.front().second);
  ix->last();
  EXPECT_FALSE(ix->next());
  EXPECT_TRUE(ix->eof());
  EXPECT_TRUE(ix->prev());
  EXPECT_EQ(ix->recno(), all.back().second);

  // seekExact finds one record among equal keys.
  const Item& mid = all[all.size() / 2];
  EXPECT_TRUE(ix->seekExact(mid.first, mid.second));
  EXPECT_EQ(ix->recno(), mid.second);
  EXPECT_FALSE(ix->seekExact(mid.first, 999999));
}

TEST_F(NtxTest, NumberKeysSeekAndOrder) {
  NtxKeys keys(4);
  const double values[] = {5, -6, 0, 123, -5, 12, -123};
  uint32_t r = 0;
  for (double v : values) keys.add(numberKey(v, 4, 0), ++r);
  buildNtx(at("n.ntx"), "IdZdarz", 4, 0, keys);
  auto ix = NtxIndex::open(at("n.ntx"), NtxAccess::Exclusive);
  std::vector<uint32_t> order;
  for (bool ok = ix->first(); ok; ok = ix->next()) order.push_back(ix->recno());
  EXPECT_EQ(order, (std::vector<uint32_t>{7, 2, 5, 3, 1, 6, 4}));  // -123 -6 -5 0 5 12 123
  EXPECT_TRUE(ix->seek(numberKey(-5, 4, 0)));
  EXPECT_EQ(ix->recno(), 5u);
  EXPECT_FALSE(ix->seek(numberKey(-2, 4, 0)));
  EXPECT_EQ(ix->recno(), 3u);  // soft: on 0
}

// Random inserts and removals against a model, the tree checked after every
// change; small pages (key sizes 100 and 256) make splits, new roots,
// borrowing and merging frequent.
TEST_F(NtxTest, InsertAndRemoveKeepTheTreeValid) {
  for (uint16_t keySize : {100, 256, 12}) {
    SCOPED_TRACE("key size " + std::to_string(keySize));
    Rng rng{keySize};
    Model model;
    NtxKeys keys(keySize);
    uint32_t nextRec = 1;
    for (; nextRec <= 20; ++nextRec) {
      std::string k = randomKey(rng, keySize);
      keys.add(k, nextRec);
      model.emplace(k, nextRec);
    }
    buildNtx(at("u.ntx"), "k", keySize, 0, keys);
    auto ix = NtxIndex::open(at("u.ntx"), NtxAccess::Exclusive);

    int steps = keySize == 12 ? 1500 : 600;
    for (int step = 0; step < steps; ++step) {
      bool grow = step < steps / 2 ? rng.below(4) != 0 : rng.below(4) == 0;
      if (grow || model.empty()) {
        std::string k = randomKey(rng, keySize);
        ix->insert(k, nextRec);
        model.emplace(k, nextRec++);
      } else {
        auto it = model.begin();
        std::advance(it, rng.below(static_cast<uint32_t>(model.size())));
        EXPECT_TRUE(ix->remove(it->first, it->second));
        model.erase(it);
      }
      expectValid(at("u.ntx"), model);
      if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "at step " << step;
        return;
      }
    }
    NtxCheck c = checkNtx(at("u.ntx"));
    EXPECT_GE(c.depth, keySize == 12 ? 2u : 3u);
    EXPECT_EQ(c.pages + c.freePages, c.filePages);  // no page is lost
    std::vector<Item> all(model.begin(), model.end());
    EXPECT_EQ(walkForward(*ix), all);
    EXPECT_EQ(walkBackward(*ix), all);

    // Empty it completely, then the root is a lone empty leaf.
    while (!model.empty()) {
      auto it = model.begin();
      std::advance(it, rng.below(static_cast<uint32_t>(model.size())));
      ASSERT_TRUE(ix->remove(it->first, it->second));
      model.erase(it);
    }
    expectValid(at("u.ntx"), model);
    EXPECT_EQ(checkNtx(at("u.ntx")).depth, 1u);
    EXPECT_FALSE(ix->first());
  }
}

TEST_F(NtxTest, FreedPagesAreReused) {
  const uint16_t keySize = 100;  // 8 keys a page
  auto key = [](uint32_t r) { return "k" + std::to_string(1000 + r); };
  NtxKeys keys(keySize);
  for (uint32_t r = 1; r <= 400; ++r) keys.add(key(r), r);
  buildNtx(at("f.ntx"), "k", keySize, 0, keys);
  auto ix = NtxIndex::open(at("f.ntx"), NtxAccess::Exclusive);

  for (uint32_t r = 1; r <= 300; ++r) ASSERT_TRUE(ix->remove(key(r), r));
  NtxCheck c = checkNtx(at("f.ntx"));
  ASSERT_EQ(c.problem, "");
  EXPECT_GT(c.freePages, 20u);
  EXPECT_EQ(c.pages + c.freePages, c.filePages);
  EXPECT_EQ(le32(bytes("f.ntx"), 8) == 0, c.freePages == 0);

  // New pages come from the free list; the file grows only once it is used up.
  uint32_t filePages = c.filePages;
  for (uint32_t r = 1; r <= 300; ++r) {
    ix->insert(key(r), r);
    c = checkNtx(at("f.ntx"));
    ASSERT_EQ(c.problem, "");
    ASSERT_EQ(c.pages + c.freePages, c.filePages);
    ASSERT_TRUE(c.filePages == filePages || c.freePages == 0) << "after " << r;
  }
  EXPECT_EQ(c.keys, 400u);
}

// Another writer may place the items of a page anywhere in the page and in
// any order, as long as the offsets list them in key order; and it may leave
// anything in the unused slots and in a leaf's last slot.
std::string relayPagesBackwards(const std::string& file) {
  std::string out = file;
  const uint32_t itemSize = le16(file, 12), max = le16(file, 18);
  const uint32_t first = 2 * max + 4;
  for (size_t page = 1024; page + 1024 <= file.size(); page += 1024) {
    uint32_t n = le16(file, page);
    for (uint32_t slot = 0; slot <= max; ++slot) {
      uint32_t from = le16(file, page + 2 + 2 * slot);
      uint32_t to = first + (max - slot) * itemSize;
      std::string item = file.substr(page + from, itemSize);
      bool leaf = le32(file, page + le16(file, page + 2)) == 0;
      if (slot > n || (leaf && slot == n)) item = std::string(itemSize, '\x5A');  // garbage
      out.replace(page + to, itemSize, item);
      out[page + 2 + 2 * slot] = static_cast<char>(to & 0xFF);
      out[page + 3 + 2 * slot] = static_cast<char>(to >> 8);
    }
  }
  return out;
}

TEST_F(NtxTest, ReadsAndChangesPagesLaidOutByAnotherWriter) {
  const uint16_t keySize = 30;  // 24 keys a page
  Rng rng{5};
  Model model;
  NtxKeys keys(keySize);
  buildNtx(at("o.ntx"), "k", keySize, 0, keys);
  {
    auto ix = NtxIndex::open(at("o.ntx"), NtxAccess::Exclusive);
    for (uint32_t r = 1; r <= 700; ++r) {  // sparse pages, from splits
      std::string k = randomKey(rng, keySize);
      ix->insert(k, r);
      model.emplace(k, r);
    }
  }
  writeBytes("o.ntx", relayPagesBackwards(bytes("o.ntx")));
  expectValid(at("o.ntx"), model);

  auto ix = NtxIndex::open(at("o.ntx"), NtxAccess::Exclusive);
  std::vector<Item> all(model.begin(), model.end());
  EXPECT_EQ(walkForward(*ix), all);
  EXPECT_EQ(walkBackward(*ix), all);
  for (uint32_t r = 701; r <= 1000; ++r) {
    if (rng.below(2)) {
      std::string k = randomKey(rng, keySize);
      ix->insert(k, r);
      model.emplace(k, r);
    } else {
      auto it = model.begin();
      std::advance(it, rng.below(static_cast<uint32_t>(model.size())));
      ASSERT_TRUE(ix->remove(it->first, it->second));
      model.erase(it);
    }
  }
  expectValid(at("o.ntx"), model);
}

TEST_F(NtxTest, TheCursorKeepsItsPlaceAcrossChanges) {
  NtxKeys keys(2);
  for (uint32_t r = 1; r <= 200; ++r) keys.add(std::string(1, static_cast<char>('A' + r % 26)) + "x", r);
  buildNtx(at("c.ntx"), "k", 2, 0, keys);
  auto ix = NtxIndex::open(at("c.ntx"), NtxAccess::Exclusive);

  // Standing on a key that is removed, next() goes to the one after it.
  ASSERT_TRUE(ix->seek("M"));
  std::string k(ix->key());
  uint32_t r = ix->recno();
  ASSERT_TRUE(ix->next());
  uint32_t after = ix->recno();
  ASSERT_TRUE(ix->seekExact(k, r));
  ASSERT_TRUE(ix->remove(k, r));
  ASSERT_TRUE(ix->next());
  EXPECT_EQ(ix->recno(), after);

  // A record whose key changes moves; the walk goes on from its new place.
  ASSERT_TRUE(ix->seekExact(ix->key(), ix->recno()));
  uint32_t moved = ix->recno();
  ASSERT_TRUE(ix->remove(ix->key(), moved));
  ix->insert("Zz", moved);
  ASSERT_TRUE(ix->seekExact("Zz", moved));
  EXPECT_FALSE(ix->next());
  EXPECT_TRUE(ix->eof());
}

TEST_F(NtxTest, SharedUsersSeeEachOthersChanges) {
  NtxKeys keys(4);
  for (uint32_t r = 1; r <= 50; ++r) keys.add(numberKey(r * 2, 4, 0), r);
  buildNtx(at("s.ntx"), "nr", 4, 0, keys);
  auto a = NtxIndex::open(at("s.ntx"), NtxAccess::Shared);
  auto b = NtxIndex::open(at("s.ntx"), NtxAccess::Shared);
  ASSERT_TRUE(b->seek(numberKey(10, 4, 0)));
  EXPECT_EQ(b->recno(), 5u);

  uint16_t before = le16(bytes("s.ntx"), 2);
  a->insert(numberKey(11, 4, 0), 99);
  EXPECT_EQ(le16(bytes("s.ntx"), 2), before + 1u);  // every header write counts

  ASSERT_TRUE(b->next());
  EXPECT_EQ(b->recno(), 99u);
  EXPECT_TRUE(b->seek(numberKey(11, 4, 0)));
  EXPECT_EQ(b->recno(), 99u);

  // The write lock is the exclusive lock of byte 1,000,000,000.
  a->lockWrite();
  int fd = ::open(at("s.ntx").c_str(), O_RDONLY);
  EXPECT_TRUE(lock::heldByOther(fd, 1'000'000'000, 1, lock::Kind::Shared));
  a->unlock();
  EXPECT_FALSE(lock::heldByOther(fd, 1'000'000'000, 1, lock::Kind::Exclusive));
  a->lockRead();
  EXPECT_FALSE(lock::heldByOther(fd, 1'000'000'000, 1, lock::Kind::Shared));
  EXPECT_TRUE(lock::heldByOther(fd, 1'000'000'000, 1, lock::Kind::Exclusive));
  a->unlock();
  ::close(fd);

  auto ro = NtxIndex::open(at("s.ntx"), NtxAccess::ReadOnly);
  EXPECT_TRUE(ro->seek(numberKey(11, 4, 0)));
  try {
    ro->insert(numberKey(1, 4, 0), 100);
    ADD_FAILURE() << "a read-only index took a key";
  } catch (const FailureError& e) {
    EXPECT_EQ(e.failure().kind, FailureKind::Write);
  }
}

// Another process holding the write lock keeps a reader waiting; the reader
// then sees that process's change.
TEST_F(NtxTest, AReaderWaitsForAnotherProcesssWriteLock) {
  NtxKeys keys(4);
  for (uint32_t r = 1; r <= 50; ++r) keys.add(numberKey(r * 2, 4, 0), r);
  buildNtx(at("p.ntx"), "nr", 4, 0, keys);
  auto reader = NtxIndex::open(at("p.ntx"), NtxAccess::Shared);
  ASSERT_FALSE(reader->seek(numberKey(7, 4, 0)));  // pages cached before the change

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 0;
    try {
      auto writer = NtxIndex::open(at("p.ntx"), NtxAccess::Shared);
      writer->lockWrite();
      char c = 'x';
      if (::write(ready[1], &c, 1) != 1) code = 2;
      ::usleep(300 * 1000);
      writer->insert(numberKey(7, 4, 0), 77);
      writer->unlock();
    } catch (...) {
      code = 1;
    }
    ::_exit(code);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(reader->seek(numberKey(7, 4, 0)));  // waits for the writer
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(reader->recno(), 77u);
  EXPECT_GE(waited, std::chrono::milliseconds(150));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(NtxTest, ALargeBuild) {
  const uint16_t keySize = 55;
  const uint32_t n = 200000;
  NtxKeys keys(keySize);
  keys.reserve(n);
  Rng rng{7};
  for (uint32_t r = 1; r <= n; ++r) {
    char* k = keys.add(r);
    std::memset(k, ' ', keySize);
    for (int i = 0; i < 8; ++i) k[i] = static_cast<char>('A' + rng.below(26));
  }
  buildNtx(at("big.ntx"), "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)", keySize, 0, keys);
  NtxCheck c = checkNtx(at("big.ntx"));
  EXPECT_EQ(c.problem, "");
  EXPECT_EQ(c.keys, n);
  EXPECT_TRUE(std::is_sorted(c.items.begin(), c.items.end()));
}

// Damaged and truncated files are reported as damaged, never read past.
TEST_F(NtxTest, DamagedFilesFailCleanly) {
  NtxKeys keys(10);
  for (uint32_t r = 1; r <= 500; ++r) keys.add("key" + std::to_string(r), r);
  buildNtx(at("good.ntx"), "nazwa", 10, 0, keys);
  const std::string good = bytes("good.ntx");
  const uint32_t root = le32(good, 4);

  auto patch16 = [](std::string s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
    return s;
  };
  auto patch32 = [&](std::string s, size_t at, uint32_t v) {
    return patch16(patch16(s, at, v & 0xFFFF), at + 2, v >> 16);
  };
  const struct {
    const char* what;
    std::string data;
  } cases[] = {
      {"empty file", ""},
      {"half a header", good.substr(0, 500)},
      {"header only", good.substr(0, 1024)},
      {"cut in the middle of a page", good.substr(0, good.size() - 300)},
      {"bad signature", patch16(good, 0, 2)},
      {"condition", patch16(good, 0, 7)},
      {"key size 0", patch16(good, 14, 0)},
      {"key size 300", patch16(patch16(good, 14, 300), 12, 308)},
      {"item size mismatch", patch16(good, 12, 11)},
      {"too many keys per page", patch16(good, 18, 200)},
      {"root outside the file", patch32(good, 4, 1024 * 4000)},
      {"root not on a page", patch32(good, 4, 1500)},
      {"count above the maximum", patch16(good, root, 90)},
      {"item offset outside the page", patch16(good, root + 2, 1020)},
      {"child outside the file", patch32(good, root + le16(good, root + 2), 1024 * 9999)},
      {"child loop", patch32(good, root + le16(good, root + 2), root)},
      {"free page outside", patch32(good, 8, 1024 * 9999)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes("bad.ntx", c.data);
    try {
      auto ix = NtxIndex::open(at("bad.ntx"), NtxAccess::Exclusive);
      // Some damage only shows when the pages are read.
      for (bool ok = ix->first(); ok; ok = ix->next()) {
      }
      for (bool ok = ix->last(); ok; ok = ix->prev()) {
      }
      ix->seek("key250");
      ix->insert("new", 1000);
      ix->remove("key1", 1);
      ADD_FAILURE() << "no failure";
    } catch (const FailureError& e) {
      EXPECT_EQ(e.failure().kind, FailureKind::Damaged) << e.what();
      EXPECT_NE(e.failure().file.find("bad.ntx"), std::string::npos);
    }
    EXPECT_NE(checkNtx(at("bad.ntx")).problem, "");
  }

  try {
    NtxIndex::open(at("none.ntx"), NtxAccess::Exclusive);
    ADD_FAILURE() << "opened a missing file";
  } catch (const FailureError& e) {
    EXPECT_EQ(e.failure().kind, FailureKind::Missing);
  }
}

// Keys "0000".."nnnn" (as text) for records 1..n.
NtxKeys numberKeys(uint32_t n, uint32_t first = 0) {
  NtxKeys keys(4);
  for (uint32_t r = 1; r <= n; ++r) {
    char key[5];
    std::snprintf(key, sizeof key, "%04u", (first + r) % 10000);
    std::memcpy(keys.add(r), key, 4);
  }
  return keys;
}

// A build that cannot make or write its file reports it and leaves the old
// index file as it was, with nothing left beside it; what is not a file
// (a directory, a device) is never replaced.
TEST_F(NtxTest, WriteFailuresAreReported) {
  std::filesystem::create_directory(at("dir.ntx"));
  NtxKeys keys(4);
  EXPECT_EQ(failureOf([&] { buildNtx(at("dir.ntx"), "nr", 4, 0, keys); }), FailureKind::Open);
  EXPECT_TRUE(std::filesystem::is_directory(at("dir.ntx")));
  if (std::filesystem::is_character_file("/dev/full")) {
    EXPECT_EQ(failureOf([&] { buildNtx("/dev/full", "nr", 4, 0, keys); }), FailureKind::Open);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    EXPECT_FALSE(std::filesystem::exists("/dev/.full.new"));
  }

  buildNtx(at("old.ntx"), "nr", 4, 0, numberKeys(300));
  const std::string before = bytes("old.ntx");
  for (fs::testing::Call call : {fs::testing::Call::Write, fs::testing::Call::Flush, fs::testing::Call::Rename}) {
    fs::testing::Faults faults({{.call = call, .nth = 1, .error = ENOSPC}});
    EXPECT_EQ(failureOf([&] { buildNtx(at("old.ntx"), "nr", 4, 0, numberKeys(900, 7)); }), FailureKind::Write)
        << static_cast<int>(call);
    EXPECT_EQ(faults.failed(), 1);
    EXPECT_TRUE(bytes("old.ntx") == before);
    EXPECT_FALSE(std::filesystem::exists(at(".old.ntx.new")));
  }
}

// Whether a build replaces the index file or writes over it is the
// caller's choice, by name: Replace always gives the name a new file;
// OverwriteUnflushed writes over an old file that has no other name (cut
// to the new size) and replaces one that has, whose other name keeps the
// old index. An index file that is a symbolic link gets a file of its own
// either way, and the file it led to keeps its bytes. Neither leaves a
// file beside.
TEST_F(NtxTest, TheCallerChoosesWhetherAnIndexIsReplacedOrWrittenOver) {
  auto inode = [&](const char* name) {
    struct stat st {};
    EXPECT_EQ(::stat(at(name).c_str(), &st), 0) << name;
    return st.st_ino;
  };
  enum class Other { None, HardLink, SymbolicLink };
  struct Case {
    const char* what;
    IndexWrite how;
    Other other;    // the old file's other name ("real.ntx" for a link)
    bool sameFile;  // the name holds the old file, written over
  };
  const Case cases[] = {
      {"replaced", IndexWrite::Replace, Other::None, false},
      {"written over", IndexWrite::OverwriteUnflushed, Other::None, true},
      {"written over, but it has another name", IndexWrite::OverwriteUnflushed, Other::HardLink, false},
      {"replaced, a symbolic link", IndexWrite::Replace, Other::SymbolicLink, false},
      {"written over, but a symbolic link", IndexWrite::OverwriteUnflushed, Other::SymbolicLink, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(at("snapshot.ntx"));
    std::filesystem::remove(at("x.ntx"));
    std::filesystem::remove_all(at("elsewhere"));
    const char* other = c.other == Other::SymbolicLink ? "elsewhere/real.ntx" : "snapshot.ntx";
    if (c.other == Other::SymbolicLink) {
      std::filesystem::create_directory(at("elsewhere"));
      buildNtx(at(other), "nr", 4, 0, numberKeys(900));
      std::filesystem::create_symlink(at(other), at("x.ntx"));
    } else {
      buildNtx(at("x.ntx"), "nr", 4, 0, numberKeys(900));
    }
    const std::string before = bytes("x.ntx");
    if (c.other == Other::HardLink) std::filesystem::create_hard_link(at("x.ntx"), at(other));
    const ino_t old = inode("x.ntx");
    buildNtx(at("x.ntx"), "nr", 4, 0, numberKeys(200, 3), c.how);
    EXPECT_EQ(inode("x.ntx") == old, c.sameFile);
    EXPECT_FALSE(std::filesystem::is_symlink(at("x.ntx")));
    if (c.other != Other::None) {
      EXPECT_TRUE(bytes(other) == before);
      EXPECT_EQ(inode(other), old);
    }
    EXPECT_FALSE(std::filesystem::exists(at(".x.ntx.new")));
    if (c.other == Other::SymbolicLink) {
      EXPECT_EQ(std::filesystem::directory_iterator(at("elsewhere"))->path().filename(), "real.ntx");
    }
    const NtxCheck check = checkNtx(at("x.ntx"));
    EXPECT_EQ(check.problem, "");
    EXPECT_EQ(check.keys, 200u);
  }
}

// The index file is replaced, never written into: a second name of the
// old file (a hard-linked snapshot) keeps the old index, and a file left
// beside it by a build that ended abruptly is taken over, not left behind.
TEST_F(NtxTest, ARebuildReplacesTheFileAndLeavesOtherNamesAlone) {
  buildNtx(at("x.ntx"), "nr", 4, 0, numberKeys(500));
  const std::string before = bytes("x.ntx");
  std::filesystem::create_hard_link(at("x.ntx"), at("snapshot.ntx"));
  writeBytes(".x.ntx.new", "left by a killed build");

  buildNtx(at("x.ntx"), "nr", 4, 0, numberKeys(800, 3));
  EXPECT_TRUE(bytes("snapshot.ntx") == before);
  EXPECT_FALSE(bytes("x.ntx") == before);
  EXPECT_EQ(le16(bytes("x.ntx"), 2), le16(before, 2) + 1);  // the version counter goes on
  EXPECT_EQ(std::filesystem::hard_link_count(at("x.ntx")), 1u);
  EXPECT_FALSE(std::filesystem::exists(at(".x.ntx.new")));
  const NtxCheck check = checkNtx(at("x.ntx"));
  EXPECT_EQ(check.problem, "");
  EXPECT_EQ(check.keys, 800u);
}

// A process killed at any file operation of a rebuild leaves the index file
// either the old one or the new one, byte for byte; the next build leaves
// nothing beside it.
TEST_F(NtxTest, AKilledRebuildLeavesTheOldFileOrTheNewOne) {
  buildNtx(at("k.ntx"), "nr", 4, 0, numberKeys(2000));
  const std::string before = bytes("k.ntx");
  std::string after;
  std::vector<std::string> killed;  // the index file after each kill
  for (int stop = 1;; ++stop) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int calls = 0;
      fs::testing::Faults faults({}, [&](fs::testing::Call, int) {
        if (++calls == stop) ::_exit(3);
      });
      buildNtx(at("k.ntx"), "nr", 4, 0, numberKeys(5000, 11));
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    const std::string now = bytes("k.ntx");
    if (WEXITSTATUS(status) == 0) {
      after = now;
      break;
    }
    killed.push_back(now);
    if (now != before) writeBytes("k.ntx", before);  // each kill from the same old file
    ASSERT_LT(stop, 200);
  }
  EXPECT_GE(killed.size(), 4u);  // the old file's open, the new file's, its writes, flush and rename
  EXPECT_FALSE(after == before);
  for (size_t k = 0; k < killed.size(); ++k)
    EXPECT_TRUE(killed[k] == before || killed[k] == after) << "killed at call " << k + 1 << ": a torn index file";
  EXPECT_TRUE(killed.front() == before);
  EXPECT_EQ(checkNtx(at("k.ntx")).problem, "");
  EXPECT_FALSE(std::filesystem::exists(at(".k.ntx.new")));
}

}  // namespace
}  // namespace platform::table

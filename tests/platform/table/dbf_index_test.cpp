// A table with index files attached: order, seek, and the upkeep of every
// attached index through the table's own changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "platform/table/dbf.h"
#include "platform/table/ntx_check.h"
#include "platform/table/parallel.h"
#include "platform/table/settings.h"
#include "tests/platform/table/table_fixture.h"

namespace platform::table {
namespace {

using testing::failureOf;

// Each test starts with an empty OSOBY table of NR (N 4) and NAZWA (C 10) in the fixture's
// directory.
class DbfIndexTest : public testing::TableDir {
 protected:
  // The base SetUp runs first so that the directory exists before the table is created in it.
  void SetUp() override {
    TableDir::SetUp();
    Table::create(at("osoby"), {{"nr", 'N', 4, 0}, {"nazwa", 'C', 10, 0}});
  }
  // Settings are process-wide; resetting them here keeps a test that turned off softSeek or
  // hideDeleted from changing the next test's results.
  void TearDown() override {
    settings() = Settings{};
    TableDir::TearDown();
  }

  // Rows are appended in the order given, so row k becomes record k; commit writes the last
  // appended record's buffer, and the table is returned still open in `mode`.
  std::unique_ptr<Table> fill(const std::vector<std::pair<int, std::string>>& rows, OpenMode mode = OpenMode::Exclusive) {
    auto t = Table::open(at("osoby"), mode);
    for (const auto& [nr, name] : rows) {
      t->appendBlank();
      t->setNumber("nr", nr);
      t->setText("nazwa", name);
    }
    t->commit();
    return t;
  }

  // A full pass follows the controlling index, or record order at order 0, and leaves out deleted
  // records while hideDeleted is on.
  static std::vector<uint32_t> order(Table& t) {
    std::vector<uint32_t> recs;
    for (t.goTop(); !t.eof(); t.skip()) recs.push_back(t.recno());
    return recs;
  }

  // The index file is a valid tree holding exactly `expect` (key, record) in order.
  void expectIndex(const std::string& file, const std::vector<std::pair<std::string, uint32_t>>& expect) {
    NtxCheck c = checkNtx(at(file));
    EXPECT_EQ(c.problem, "") << file;
    EXPECT_EQ(c.items, expect) << file;
  }
};

TEST_F(DbfIndexTest, BuildCoversDeletedRecordsAndLeavesOnlyIndexOnFirstRecord) {
  auto t = fill({{3, "cezary"}, {1, "adam"}, {2, "beata"}, {4, "adam"}});
  t->goTo(3);
  t->markDeleted();
  // Both indexes hold record 3 although it is deleted; each build leaves only the newly built
  // index attached and controlling, standing on its first live key.
  t->buildIndex(at("nazwy"), "nazwa");
  t->buildIndex(at("numery"), "nr");
  EXPECT_EQ(t->indexCount(), 1);
  EXPECT_EQ(t->order(), 1);
  EXPECT_EQ(t->indexKeyText(1), "nr");
  EXPECT_EQ(t->recno(), 2u);  // nr 1
  // Equal keys, like the two "adam" rows, are ordered by record number: 2 before 4.
  expectIndex("nazwy.ntx", {{"adam      ", 2}, {"adam      ", 4}, {"beata     ", 3}, {"cezary    ", 1}});
  expectIndex("numery.ntx", {{"0001", 2}, {"0002", 3}, {"0003", 1}, {"0004", 4}});
  EXPECT_EQ(order(*t), (std::vector<uint32_t>{2, 1, 4}));  // record 3 is deleted

  t->closeIndexes();
  // With several attached, the first one controls the order: by name the live records go 2 (adam),
  // 4 (adam), 1 (cezary).
  t->attachIndexes({at("nazwy"), at("numery")});
  EXPECT_EQ(t->recno(), 2u);
  EXPECT_EQ(order(*t), (std::vector<uint32_t>{2, 4, 1}));
  // setOrder counts attached indexes from 1, and 0 falls back to record-number order.
  t->setOrder(2);
  EXPECT_EQ(order(*t), (std::vector<uint32_t>{2, 1, 4}));
  t->setOrder(0);
  EXPECT_EQ(order(*t), (std::vector<uint32_t>{1, 2, 4}));
  EXPECT_EQ(failureOf([&] { t->attachIndex(at("brak")); }), FailureKind::Missing);
}

TEST_F(DbfIndexTest, MovesBackwardsInIndexOrder) {
  auto t = fill({{3, "c"}, {1, "a"}, {2, "b"}, {5, "e"}});
  // Record 2 holds nr 1, so deleting it leaves nr 2, 3 and 5 live; the backward pass stops at bof
  // still standing on nr 2, the first live key.
  t->goTo(2);
  t->markDeleted();
  t->buildIndex(at("numery"), "nr");
  t->goBottom();
  std::vector<int> nrs;
  for (; !t->bof(); t->skip(-1)) nrs.push_back(static_cast<int>(t->number("nr")));
  EXPECT_EQ(nrs, (std::vector<int>{5, 3, 2}));
  EXPECT_EQ(t->number("nr"), 2);
  t->goBottom();
  t->skip();
  EXPECT_TRUE(t->eof());
  // Stepping back from end of table lands on the last key, nr 5.
  t->skip(-1);
  EXPECT_EQ(t->number("nr"), 5);
}

TEST_F(DbfIndexTest, SoftSeekOnTextAndNumberKeys) {
  auto t = fill({{-3, "kowalski"}, {-1, "nowak"}, {5, "kowal"}, {0, "zielinski"}, {-2, "kowalczyk"}});
  t->buildIndex(at("nazwy"), "nazwa");
  struct TextCase {
    const char* value;
    bool found;
    const char* standsOn;  // empty: end of table
  };
  // A shorter value matches any key it begins, so "kowalc" finds "kowalczyk"; a miss stands on the
  // next greater key ("kowalz" on "nowak"), or at end of table past the last key; a value longer
  // than the 10-byte key is compared over the key's width only, so "nowak     xyz" finds "nowak".
  const TextCase texts[] = {{"kowal", true, "kowal"},     {"kowalc", true, "kowalczyk"}, {"kowalz", false, "nowak"},
                            {"a", false, "kowal"},        {"zz", false, ""},             {"nowak     xyz", true, "nowak"}};
  for (const TextCase& c : texts) {
    EXPECT_EQ(t->seek(c.value), c.found) << c.value;
    EXPECT_EQ(t->found(), c.found) << c.value;
    std::string on = t->eof() ? "" : t->text("nazwa");
    EXPECT_EQ(on.substr(0, on.find(' ')), c.standsOn) << c.value;
  }

  t->buildIndex(at("numery"), "nr");
  struct NumberCase {
    double value;
    bool found;
    int standsOn;
  };
  // Number keys order by value with negatives first: -4 misses and stands on -3, and 1 misses and
  // stands on 5.
  const NumberCase numbers[] = {{-2, true, -2}, {-3, true, -3}, {-4, false, -3}, {1, false, 5}, {0, true, 0}};
  for (const NumberCase& c : numbers) {
    EXPECT_EQ(t->seek(c.value), c.found) << c.value;
    EXPECT_EQ(t->number("nr"), c.standsOn) << c.value;
  }
  EXPECT_FALSE(t->seek(6.0));
  EXPECT_TRUE(t->eof());

  // With soft seek off a miss goes to end of table instead of to the next greater key.
  settings().softSeek = false;
  EXPECT_FALSE(t->seek(1.0));
  EXPECT_TRUE(t->eof());
}

TEST_F(DbfIndexTest, SeekPassesOverDeletedRecords) {
  auto t = fill({{1, "ala"}, {2, "ala"}, {3, "ola"}});
  t->buildIndex(at("nazwy"), "nazwa");
  t->goTo(1);
  t->markDeleted();
  // Seek passes over deleted record 1 and finds the first live record with the key.
  EXPECT_TRUE(t->seek("ala"));
  EXPECT_EQ(t->recno(), 2u);
  t->markDeleted();
  // With both "ala" records deleted the seek fails and, soft seek being on, stands on the next
  // live key, "ola" in record 3.
  EXPECT_FALSE(t->seek("ala"));
  EXPECT_EQ(t->recno(), 3u);
  EXPECT_TRUE(t->locate([](const Table& r) { return r.text("nazwa")[0] == 'o'; }));
  EXPECT_EQ(t->recno(), 3u);
}

TEST_F(DbfIndexTest, AppendsAndChangedKeysKeepEveryAttachedIndex) {
  auto t = fill({{2, "b"}});
  t->buildIndex(at("nazwy"), "nazwa");
  t->buildIndex(at("numery"), "str(nr,4)+nazwa");
  t->closeIndexes();
  t->attachIndexes({at("nazwy"), at("numery")});
  // Enough records to split pages and the root of both indexes.
  const int n = 400;
  for (int i = 0; i < n; ++i) {
    t->appendBlank();
    // 37 shares no factor with 1000 nor 53 with 997, so the 400 numbers and the 400 names are all
    // distinct.
    t->setNumber("nr", (i * 37) % 1000);
    t->setText("nazwa", "n" + std::to_string((i * 53) % 997));
  }
  t->goTo(1);
  t->setText("nazwa", "zzz");  // a changed key moves in the index
  // The second index's key becomes "9999" plus NAZWA padded to 10, which sorts after every number
  // below 1000.
  t->setNumber("nr", 9999);
  t->commit();
  for (const char* file : {"nazwy.ntx", "numery.ntx"}) {
    NtxCheck c = checkNtx(at(file));
    EXPECT_EQ(c.problem, "") << file;
    // The 400 appended records plus the original record 1 give 401 keys.
    EXPECT_EQ(c.keys, static_cast<uint64_t>(n + 1)) << file;
    EXPECT_GT(c.depth, 1u) << file;
  }
  EXPECT_EQ(checkNtx(at("nazwy.ntx")).items.back(), (std::pair<std::string, uint32_t>{"zzz       ", 1}));
  EXPECT_EQ(checkNtx(at("numery.ntx")).items.back(), (std::pair<std::string, uint32_t>{"9999zzz       ", 1}));

  // The walk in index order sees every record once, in key order.
  std::vector<std::string> keys;
  // The pass follows nazwy, the first attached index, so the names come out sorted.
  for (t->goTop(); !t->eof(); t->skip()) keys.push_back(t->text("nazwa"));
  EXPECT_EQ(keys.size(), static_cast<size_t>(n + 1));
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));

  // Rebuilding from the records gives the same items as the upkeep did.
  auto kept = checkNtx(at("numery.ntx")).items;
  t->buildIndex(at("numery2"), "str(nr,4)+nazwa");
  EXPECT_EQ(checkNtx(at("numery2.ntx")).items, kept);
}

TEST_F(DbfIndexTest, ChangingTheCurrentKeyMovesItInTheWalk) {
  auto t = fill({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}});
  t->buildIndex(at("nazwy"), "nazwa");
  t->skip();  // on "b"
  t->setText("nazwa", "e");
  t->skip();  // continues after the record's new place: end of table
  EXPECT_TRUE(t->eof());
  // The changed record now sorts last: 1 (a), 3 (c), 4 (d), 2 (e).
  EXPECT_EQ(order(*t), (std::vector<uint32_t>{1, 3, 4, 2}));
}

TEST_F(DbfIndexTest, PackAndZapKeepAttachedIndexesUsable) {
  auto t = fill({{5, "e"}, {4, "d"}, {3, "c"}, {2, "b"}, {1, "a"}});
  t->buildIndex(at("nazwy"), "nazwa");
  t->goTo(2);
  t->markDeleted();
  t->goTo(4);
  t->markDeleted();
  // Pack removes records 2 (d) and 4 (b) and renumbers the rest, e to 1, c to 2, a to 3; the
  // attached index holds the new numbers, and the table stands on the first key, "a" in record 3.
  t->pack();
  expectIndex("nazwy.ntx", {{"a         ", 3}, {"c         ", 2}, {"e         ", 1}});
  EXPECT_EQ(t->recno(), 3u);
  EXPECT_TRUE(t->seek("c"));
  EXPECT_EQ(t->recno(), 2u);

  // Zap leaves the index empty but still attached, so the next append's key goes into it.
  t->zap();
  expectIndex("nazwy.ntx", {});
  EXPECT_TRUE(t->eof());
  t->appendBlank();
  t->setText("nazwa", "x");
  t->commit();
  expectIndex("nazwy.ntx", {{"x         ", 1}});
}

TEST_F(DbfIndexTest, SharedUsersAppendUnderTheIndex) {
  // The table from fill builds the index and is destroyed at the end of this statement, before the
  // two shared users open.
  fill({{1, "a"}})->buildIndex(at("nazwy"), "nazwa");
  auto a = Table::open(at("osoby"), OpenMode::Shared);
  auto b = Table::open(at("osoby"), OpenMode::Shared);
  a->attachIndex(at("nazwy"));
  b->attachIndex(at("nazwy"));
  // Record 2 ("c") from a and record 3 ("b") from b both reach the one index file, and a's pass
  // then sees b's record in key order.
  a->appendBlank();
  a->setText("nazwa", "c");
  a->commit();
  b->appendBlank();
  b->setText("nazwa", "b");
  b->commit();
  expectIndex("nazwy.ntx", {{"a         ", 1}, {"b         ", 3}, {"c         ", 2}});
  EXPECT_EQ(order(*a), (std::vector<uint32_t>{1, 3, 2}));
}

// A large table gathers its keys on helper threads, reading the file
// straight; a change still in the table's own buffers must be in the keys
// all the same. A key with str() is gathered on one thread; both must give
// the index a plain evaluation of every record gives.
TEST_F(DbfIndexTest, LargeTablesGiveTheSameIndexOnHelperThreads) {
  Table::create(at("duza"), {{"nr", 'N', 6, 0}, {"nazwa", 'C', 10, 0}, {"data", 'D', 8, 0}});
  auto t = Table::open(at("duza"), OpenMode::Exclusive);
  const uint32_t n = static_cast<uint32_t>(kParallelFrom) + 1234;
  static const char* const kNames[] = {"nowak", "Kowal", "wozniak", "Zielinska", "adamczyk"};
  for (uint32_t r = 1; r <= n; ++r) {
    t->appendBlank();
    t->setNumber("nr", (r * 7919) % 100000);
    t->setText("nazwa", kNames[r % 5]);
    // Every 11th record keeps a blank date, so the date key must take its blank form for those.
    if (r % 11 != 0) t->setDate("data", Date{1950 + static_cast<int>(r % 50), 1 + static_cast<int>(r % 12), 1 + static_cast<int>(r % 28)});
  }
  t->commit();
  // Deleted records are still indexed, so record 777 must appear among the built keys.
  t->goTo(777);
  t->markDeleted();
  t->goTo(n - 3);
  t->setText("nazwa", "zmiana");  // not yet written to the file

  // Each case pairs a key text with code that forms the same key from a record by hand; for record
  // 1, with nr 7919, "Kowal" and date {1951, 2, 2}, they give "KOWAL     02.02.1951" and "
  // 7919Kowal     ".
  const struct {
    const char* keyText;
    std::string (*key)(Table&);
  } cases[] = {
      {"upper(nazwa)+dtoc(data)",
       [](Table& x) {
         std::string k = x.text("nazwa");
         for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         std::string d(x.raw(x.fieldIndex("data")));
         // Eight blanks in the raw date give "  .  .    "; otherwise the raw YYYYMMDD is
         // rearranged to DD.MM.YYYY.
         return k + (d == "        " ? "  .  .    " : d.substr(6, 2) + "." + d.substr(4, 2) + "." + d.substr(0, 4));
       }},
      {"str(nr,6)+nazwa", [](Table& x) { return std::string(x.raw(x.fieldIndex("nr"))) + x.text("nazwa"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyText);
    // Each build writes duza.ntx again and makes it controlling; setOrder(0) and hideDeleted off
    // then let the pass visit every record in record order, including 777 and record n-3's
    // unwritten name.
    t->buildIndex(at("duza"), c.keyText);
    t->setOrder(0);
    settings().hideDeleted = false;
    std::vector<std::pair<std::string, uint32_t>> want;
    for (t->goTop(); !t->eof(); t->skip()) want.emplace_back(c.key(*t), t->recno());
    // Settings go back before the next case, and the pairs are sorted into the index's (key,
    // record) order for the comparison.
    settings() = Settings{};
    std::sort(want.begin(), want.end());
    ASSERT_EQ(want.size(), n);
    NtxCheck check = checkNtx(at("duza.ntx"));
    EXPECT_EQ(check.problem, "");
    EXPECT_TRUE(check.items == want);
  }
}

TEST_F(DbfIndexTest, BadKeyTextFails) {
  auto t = fill({{1, "a"}});
  // An unknown function in the key text fails the build as Expression; the seek after it, with no
  // index attached, fails as Other.
  EXPECT_EQ(failureOf([&] { t->buildIndex(at("zly"), "nieznane(nazwa)"); }), FailureKind::Expression);
  EXPECT_EQ(failureOf([&] { t->seek("a"); }), FailureKind::Other);
}

}  // namespace
}  // namespace platform::table

// Record passes over many record blocks: moves that pass over deleted
// records where one block ends and the next begins, and changed records
// written back by the move, for exclusive and shared users alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/table/dbf.h"
#include "platform/table/settings.h"
#include "tests/platform/table/table_fixture.h"

namespace platform::table {
namespace {

// Records of about 4 KB, so that a few hundred fill several blocks of
// either size. Deleted records every few records, in pairs and in a run
// longer than a small block put some at block boundaries whatever the
// block size, in both directions.
constexpr int kRecords = 300;
constexpr int kText = 4000;

bool deletedNr(int nr) {
  return nr == 1 || nr == 2 || nr == kRecords || nr % 7 == 0 || nr % 16 < 2 || (nr >= 100 && nr < 140);
}

class DbfBlockTest : public testing::TableDir, public ::testing::WithParamInterface<OpenMode> {
 protected:
  void SetUp() override {
    Table::create(at("duza"), {{"nr", 'N', 5, 0}, {"klucz", 'N', 5, 0}, {"txt", 'C', kText, 0}});
    auto t = Table::open(at("duza"), OpenMode::Exclusive);
    for (int nr = 1; nr <= kRecords; ++nr) {
      t->appendBlank();
      t->setNumber(0, nr);
      t->setNumber(1, keyOf(nr));
      t->setText(2, textOf("a", nr));
      if (deletedNr(nr)) t->markDeleted();
    }
    t->close();
    for (int nr = 1; nr <= kRecords; ++nr)
      if (!deletedNr(nr)) live_.push_back(nr);
  }
  void TearDown() override { settings() = Settings{}; }

  static std::string textOf(const std::string& tag, int nr) {
    std::string s = tag + std::to_string(nr);
    s.resize(kText, static_cast<char>('a' + nr % 26));  // every record's bytes differ throughout
    return s;
  }
  static int keyOf(int nr) { return nr * 37 % 301; }  // the records in a scattered order
  static int nr(const Table& t) { return static_cast<int>(t.number(0)); }

  std::vector<int> live_;
};

TEST_P(DbfBlockTest, MovesPassOverDeletedRecordsAcrossBlocksBothWays) {
  auto t = Table::open(at("duza"), GetParam());
  std::vector<int> seen;
  for (t->goTop(); !t->eof(); t->skip()) {
    ASSERT_EQ(t->text(2), textOf("a", nr(*t)));
    seen.push_back(nr(*t));
  }
  EXPECT_EQ(seen, live_);
  EXPECT_EQ(t->recno(), static_cast<uint32_t>(kRecords + 1));

  seen.clear();
  for (t->goBottom(); !t->bof(); t->skip(-1)) {
    ASSERT_EQ(t->text(2), textOf("a", nr(*t)));
    seen.push_back(nr(*t));
  }
  std::reverse(seen.begin(), seen.end());
  EXPECT_EQ(seen, live_);
  EXPECT_EQ(nr(*t), live_.front());  // stays on the first record

  // Steps of several records, from the end back and forth again.
  t->goBottom();
  size_t pos = live_.size() - 1;
  for (long step : {-5L, -13L, 3L, -40L, 17L, -1L, 2L}) {
    t->skip(step);
    pos += step;
    ASSERT_EQ(nr(*t), live_[pos]) << "after skip(" << step << ")";
  }
  t->skip(static_cast<long>(live_.size()));
  EXPECT_TRUE(t->eof());
  t->skip(-1);
  EXPECT_EQ(nr(*t), live_.back());
  t->skip(-static_cast<long>(live_.size()) - 5);
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(nr(*t), live_.front());

  settings().hideDeleted = false;
  int expect = 0;
  for (t->goTop(); !t->eof(); t->skip()) ASSERT_EQ(nr(*t), ++expect);
  EXPECT_EQ(expect, kRecords);
}

TEST_P(DbfBlockTest, ChangedRecordsAreWrittenBackByEveryMove) {
  {
    auto t = Table::open(at("duza"), GetParam());
    for (t->goTop(); !t->eof(); t->skip()) t->setText(2, textOf("b", nr(*t)));
    // Backwards over the same blocks, changing every second live record,
    // then changing the first one and leaving it by a failed step back.
    for (t->goBottom(); !t->bof(); t->skip(-1))
      if (nr(*t) % 2) t->setText(2, textOf("c", nr(*t)));
    t->goTop();
    t->setText(2, textOf("d", nr(*t)));
    t->skip(-1);
    EXPECT_TRUE(t->bof());
    EXPECT_EQ(t->text(2), textOf("d", live_.front()));
    t->close();
  }
  auto t = Table::open(at("duza"), OpenMode::ReadOnly);
  settings().hideDeleted = false;
  for (t->goTop(); !t->eof(); t->skip()) {
    int n = nr(*t);
    const char* tag = deletedNr(n) ? "a" : n == live_.front() ? "d" : n % 2 ? "c" : "b";
    ASSERT_EQ(t->text(2), textOf(tag, n)) << "record " << n;
    ASSERT_EQ(t->deleted(), deletedNr(n)) << "record " << n;
  }
}

TEST_P(DbfBlockTest, IndexOrderPassWritesBackTheRecordsItJumpsTo) {
  {
    auto t = Table::open(at("duza"), GetParam());
    t->buildIndex(at("klucze"), "str(klucz,5)");
    std::vector<int> seen;
    for (t->goTop(); !t->eof(); t->skip()) {
      seen.push_back(nr(*t));
      t->setText(2, textOf("e", nr(*t)));
    }
    std::vector<int> expect = live_;
    std::sort(expect.begin(), expect.end(), [](int x, int y) { return keyOf(x) < keyOf(y); });
    EXPECT_EQ(seen, expect);
    t->close();
  }
  auto t = Table::open(at("duza"), OpenMode::ReadOnly);
  settings().hideDeleted = false;
  for (t->goTop(); !t->eof(); t->skip())
    ASSERT_EQ(t->text(2), textOf(deletedNr(nr(*t)) ? "a" : "e", nr(*t))) << "record " << nr(*t);
}

INSTANTIATE_TEST_SUITE_P(BothModes, DbfBlockTest, ::testing::Values(OpenMode::Exclusive, OpenMode::Shared),
                         [](const auto& info) { return info.param == OpenMode::Exclusive ? "Exclusive" : "Shared"; });

}  // namespace
}  // namespace platform::table

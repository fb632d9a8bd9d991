// Opening a table while another user puts a new file in its place: the
// pack or rewrite runs between the open and its lock, through the engine's
// seam there, so that the order is the one that loses data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "platform/table/dbf.h"
#include "platform/table/lock.h"
#include "platform/table/rewrite.h"
#include "tests/platform/table/table_fixture.h"

namespace platform::table {
namespace {

// What runs at the next open lock, once.
std::function<void()> g_between;
int g_locks = 0;

void runBetween(int) {
  ++g_locks;
  if (!g_between) return;
  std::function<void()> f = std::move(g_between);
  g_between = nullptr;
  f();
}

class ReplacedFileTest : public testing::TableDir {
 protected:
  void SetUp() override {
    TableDir::SetUp();
    previous_ = lock::testing::setOpenLockHook(runBetween);
    makeTable();
  }
  void TearDown() override {
    lock::testing::setOpenLockHook(previous_);
    g_between = nullptr;
    TableDir::TearDown();
  }

  // NR 1 to 5, NAZWA "stara"; 2 and 4 marked deleted.
  void makeTable() {
    Table::create(at("osoby"), people());
    auto t = Table::open(at("osoby"), OpenMode::Exclusive);
    for (int i = 1; i <= 5; ++i) {
      t->appendBlank();
      t->setNumber("nr", i);
      t->setText("nazwa", "stara");
      if (i % 2 == 0) t->markDeleted();
    }
    t->close();
  }

  // Another user's pack: NR 1, 3, 5 stay.
  void pack() {
    auto t = Table::open(at("osoby"), OpenMode::Exclusive);
    t->pack();
    t->close();
  }

  // Another user's rewrite: every NAZWA becomes "nowa".
  void rewrite() {
    auto t = Table::open(at("osoby"), OpenMode::Exclusive);
    auto r = TableRewrite::takeOver(*t);
    const uint32_t length = r->recordLength();
    r->pass([&](char* records, uint32_t, uint32_t n) {
      for (uint32_t k = 0; k < n; ++k) std::memcpy(records + k * length + 5, "nowa ", 5);
    });
    r->flush();
    r->replace();
    r.reset();
    t->close();
  }

  // NR of every record, deleted ones too, and the first record's NAZWA.
  std::pair<std::vector<int>, std::string> contents() {
    auto t = Table::open(at("osoby"), OpenMode::ReadOnly);
    std::vector<int> nrs;
    for (uint32_t n = 1; n <= t->recordCount(); ++n) {
      t->goTo(n);
      nrs.push_back(static_cast<int>(t->number("nr")));
    }
    t->goTo(1);
    return {nrs, std::string(t->raw(1).substr(0, 5))};
  }

  lock::testing::OpenLockHook previous_ = nullptr;
};

// The open that lost the race holds the new file: it reads what the other
// user wrote, and what it appends stays in the table.
TEST_F(ReplacedFileTest, OpenAfterAReplacementHoldsTheNewFile) {
  struct Case {
    const char* what;
    bool packs;  // else a rewrite
    std::vector<int> before;  // NR of the records the new file holds
    const char* name;
  };
  const Case cases[] = {{"pack", true, {1, 3, 5}, "stara"},
                        {"rewrite", false, {1, 2, 3, 4, 5}, "nowa "}};
  for (const Case& c : cases) {
    for (OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive}) {
      SCOPED_TRACE(std::string(c.what) + (mode == OpenMode::Shared ? ", shared" : ", exclusive"));
      makeTable();
      g_between = [&] { c.packs ? pack() : rewrite(); };
      auto t = Table::open(at("osoby"), mode);
      EXPECT_FALSE(g_between);  // the replacement ran
      EXPECT_EQ(t->recordCount(), c.before.size());
      t->appendBlank();
      t->setNumber("nr", 99);
      t->close();

      std::vector<int> after = c.before;
      after.push_back(99);
      EXPECT_EQ(contents(), std::make_pair(after, std::string(c.name)));
    }
  }
}

// A create over the table writes the empty table under the table's name,
// not into the file the pack took the name from.
TEST_F(ReplacedFileTest, CreateAfterAReplacementEmptiesTheNewFile) {
  g_between = [&] { pack(); };
  Table::create(at("osoby"), people());
  EXPECT_FALSE(g_between);
  EXPECT_EQ(contents().first, std::vector<int>{});
}

// A name whose file is replaced at every attempt is given up as a sharing
// conflict after a few attempts, which the caller retries as any other.
TEST_F(ReplacedFileTest, EndlessReplacementsAreASharingConflict) {
  static std::string table, spare;
  table = at("osoby.dbf");
  spare = at("osoby.tmp");
  auto replaceEveryTime = [](int) {
    ++g_locks;
    std::FILE* in = std::fopen(table.c_str(), "rb");
    std::FILE* out = std::fopen(spare.c_str(), "wb");
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) std::fwrite(buf, 1, n, out);
    std::fclose(in);
    std::fclose(out);
    std::rename(spare.c_str(), table.c_str());
  };
  lock::testing::setOpenLockHook(replaceEveryTime);
  g_locks = 0;
  EXPECT_THROW(Table::open(at("osoby"), OpenMode::Shared), SharingConflict);
  EXPECT_EQ(g_locks, lock::kReopens + 1);
  EXPECT_THROW(Table::create(at("osoby"), people()), SharingConflict);

  lock::testing::setOpenLockHook(runBetween);
  EXPECT_EQ(contents().first, (std::vector<int>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace platform::table

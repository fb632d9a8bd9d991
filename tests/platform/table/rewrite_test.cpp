// Writing a table anew beside its files: what it refuses to start from.
#include "platform/table/rewrite.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/table/dbf.h"
#include "platform/table/lock.h"
#include "platform/table/value.h"
#include "tests/platform/table/table_fixture.h"

namespace platform::table {
namespace {

class RewriteTest : public testing::TableDir {
 protected:
  void SetUp() override {
    TableDir::SetUp();
    Table::create(at("notatki"), {{"nr", 'N', 3, 0}, {"tekst", 'M', 10, 0}});
    auto t = Table::open(at("notatki"), OpenMode::Exclusive);
    for (const char* text : {"pierwszy", "drugi", "trzeci"}) {
      t->appendBlank();
      t->setText("tekst", text);
    }
    t->close();
    table_ = bytes("notatki.dbf");
    memo_ = bytes("notatki.dbt");
  }

  void expectUnchanged(const char* what) {
    EXPECT_EQ(bytes("notatki.dbf"), table_) << what;
    EXPECT_EQ(bytes("notatki.dbt"), memo_) << what;
    EXPECT_FALSE(std::filesystem::exists(at("notatki.dbf.new"))) << what;
    EXPECT_FALSE(std::filesystem::exists(at("notatki.dbt.new"))) << what;
  }

  std::string table_, memo_;
};

// A user of the other program that takes the table in the moment it
// changes hands (a record lock, or the memo file's lock while it writes a
// memo) makes the rewrite give it back untouched, as one that opens it does.
TEST_F(RewriteTest, HandOverGivesWayToAnotherUsersLock) {
  struct Case {
    const char* what;
    const char* file;
    int64_t offset;
  };
  const Case cases[] = {{"record lock", "notatki.dbf", lock::kRecordBase + 2}, {"memo write lock", "notatki.dbt", 0}};
  for (const Case& c : cases) {
    int other = ::open(at(c.file).c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    auto t = Table::open(at("notatki"), OpenMode::Exclusive);
    auto r = TableRewrite::begin(*t, [&] {
      t.reset();
      ASSERT_TRUE(lock::tryLock(other, c.offset, 1, lock::Kind::Exclusive));
    });
    EXPECT_EQ(r, nullptr) << c.what;
    r.reset();
    ::close(other);
    expectUnchanged(c.what);
  }
}

// A memo field pointing past the end of the memo file, met in the pass: the
// memo file is named, and the new files are gone before it is told.
TEST_F(RewriteTest, MemoPastTheEndStopsThePassAndLeavesNoNewFiles) {
  table_.replace(98 + 14 + 4, 10, "        40");  // record 2's memo field
  writeBytes("notatki.dbf", table_);
  auto t = Table::open(at("notatki"), OpenMode::Exclusive);
  auto r = TableRewrite::begin(*t);
  std::optional<Failure> failure;
  try {
    r->pass([&](char* records, uint32_t, uint32_t n) {
      for (uint32_t i = 0; i < n; ++i) {
        char* field = records + i * 14 + 4;
        encodeMemoBlock(r->writeMemo(r->readMemo(decodeMemoBlock({field, 10}))), field, 10);
      }
    });
  } catch (const FailureError& e) {
    failure = e.failure();
    EXPECT_FALSE(std::filesystem::exists(at("notatki.dbf.new")));  // before anything unwinds
  }
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, FailureKind::Damaged);
  EXPECT_EQ(failure->file, at("notatki.dbt"));
  r.reset();
  t.reset();
  expectUnchanged("memo past the end");
}

// New files taken up again are read with the checks of an open: a header
// whose record length is not its fields' is damaged.
TEST_F(RewriteTest, ResumedNewTableFileIsCheckedAsAnOpenChecksIt) {
  std::string damaged = table_;
  damaged[10] = 15;  // record length 15, the fields take 14
  writeBytes("notatki.dbf.new", damaged);
  auto t = Table::open(at("notatki"), OpenMode::Exclusive);
  try {
    TableRewrite::resume(*t);
    ADD_FAILURE() << "taken up";
  } catch (const FailureError& e) {
    EXPECT_EQ(e.failure().kind, FailureKind::Damaged);
    EXPECT_EQ(e.failure().file, at("notatki.dbf.new"));
  }
}

}  // namespace
}  // namespace platform::table

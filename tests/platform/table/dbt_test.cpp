#include "platform/table/dbt.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/table/dbf.h"
#include "tests/platform/table/table_fixture.h"

namespace platform::table {
namespace {

class DbtTest : public testing::TableDir {
 protected:
  void SetUp() override {
    TableDir::SetUp();
    Table::create(at("notatki"), {{"nr", 'N', 3, 0}, {"tekst", 'M', 10, 0}});
  }
  uint32_t nextFree() { return MemoFile::open(at("notatki.dbt"), false, false)->nextFree(); }
};

TEST_F(DbtTest, NewMemoFileIsOneHeaderBlock) {
  std::string m = bytes("notatki.dbt");
  ASSERT_EQ(m.size(), 512u);
  EXPECT_EQ(m.substr(0, 8), std::string("\x01\0\0\0\0\x02\0\0", 8));  // next free 1, block size 512
}

TEST_F(DbtTest, MemoTakesLengthOver512PlusOneBlocks) {
  struct Case {
    size_t length;
    uint32_t blocks;
  };
  const Case cases[] = {{100, 1}, {510, 1}, {600, 2}, {1024, 3}};
  auto t = Table::open(at("notatki"), OpenMode::Exclusive);
  for (const Case& c : cases) {
    uint32_t before = nextFree();
    std::string text(c.length, 'm');
    t->appendBlank();
    t->setText("tekst", text);
    EXPECT_EQ(nextFree() - before, c.blocks) << c.length;
    EXPECT_EQ(t->raw(1), std::string(10 - std::to_string(before).size(), ' ') + std::to_string(before));
    EXPECT_EQ(t->text("tekst"), text);
    std::string m = bytes("notatki.dbt");
    EXPECT_EQ(m.substr(before * 512 + c.length, 2), "\x1A\x1A") << c.length;
  }
}

TEST_F(DbtTest, OverwriteAbandonsBlocksAndEmptyStoresNone) {
  auto t = Table::open(at("notatki"), OpenMode::Shared);
  t->appendBlank();
  t->setText("tekst", "pierwszy");
  EXPECT_EQ(nextFree(), 2u);
  t->setText("tekst", "drugi");  // a new block; block 1 is never used again
  EXPECT_EQ(nextFree(), 3u);
  EXPECT_EQ(t->raw(1), "         2");
  t->setText("tekst", "");
  EXPECT_EQ(nextFree(), 3u);
  EXPECT_EQ(t->raw(1), "          ");
  EXPECT_EQ(t->text("tekst"), "");
  t->setText("tekst", "trzeci");
  EXPECT_EQ(t->raw(1), "         3");
  t->close();
  auto r = Table::open(at("notatki"), OpenMode::ReadOnly);
  EXPECT_EQ(r->text("tekst"), "trzeci");
}

TEST_F(DbtTest, MemoIsReadUpToFirstEndMarker) {
  std::string m = bytes("notatki.dbt");
  m[0] = 3;
  m += std::string("ab\x1A" "cd", 5) + std::string(507, '\0');  // block 1
  m += "no marker at all";                                       // block 2, cut short
  writeBytes("notatki.dbt", m);
  auto t = Table::open(at("notatki"), OpenMode::Exclusive);
  t->appendBlank();
  std::memcpy(t->recordForWrite() + 4, "         1", 10);
  EXPECT_EQ(t->text("tekst"), "ab");
  std::memcpy(t->recordForWrite() + 4, "         2", 10);
  EXPECT_EQ(t->text("tekst"), "no marker at all");
  std::memcpy(t->recordForWrite() + 4, "       999", 10);  // past the end
  EXPECT_EQ(t->text("tekst"), "");
}

}  // namespace
}  // namespace platform::table

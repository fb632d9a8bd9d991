#include "platform/table/dbt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "platform/table/dbf.h"
#include "platform/table/value.h"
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

// Enough blocks for the text and both end bytes: a memo of 511 bytes (mod
// 512) takes one block more than INT(length / 512) + 1, or its second end
// byte would lie in the next memo's first block.
TEST_F(DbtTest, MemoTakesBlocksForItsTextAndBothEndBytes) {
  struct Case {
    size_t length;
    uint32_t blocks;
  };
  const Case cases[] = {{100, 1}, {510, 1}, {511, 2}, {600, 2}, {1022, 2}, {1023, 3}, {1024, 3}, {1535, 4}};
  for (bool shared : {false, true}) {
    Table::create(at("notatki"), {{"nr", 'N', 3, 0}, {"tekst", 'M', 10, 0}});
    auto t = Table::open(at("notatki"), shared ? OpenMode::Shared : OpenMode::Exclusive);
    for (const Case& c : cases) {
      uint32_t before = nextFree();
      std::string text(c.length, 'm');
      t->appendBlank();
      t->setText("tekst", text);
      EXPECT_EQ(nextFree() - before, c.blocks) << c.length;
      EXPECT_EQ(t->raw(1), std::string(10 - std::to_string(before).size(), ' ') + std::to_string(before));
    }
    t->commit();
    // Every memo still has both end bytes after the next one was written.
    std::string m = bytes("notatki.dbt");
    EXPECT_EQ(m.size(), nextFree() * 512u);
    t->goTop();
    for (const Case& c : cases) {
      uint32_t block = decodeMemoBlock(t->raw(1)).value();
      EXPECT_EQ(m.substr(block * 512 + c.length, 2), "\x1A\x1A") << c.length << (shared ? " shared" : "");
      EXPECT_EQ(t->text("tekst"), std::string(c.length, 'm'));
      t->skip();
    }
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
}

// A memo file that cannot be right fails on open or on reading the memo,
// naming the memo file, and neither file is changed.
TEST_F(DbtTest, DamagedMemoFilesFailNamingTheFileAndStayAsTheyWere) {
  {
    auto t = Table::open(at("notatki"), OpenMode::Exclusive);
    for (const char* text : {"pierwszy", "drugi", "trzeci"}) {
      t->appendBlank();
      t->setText("tekst", text);
    }
  }
  const std::string table = bytes("notatki.dbf");
  const std::string memo = bytes("notatki.dbt");  // blocks 1 to 3 in use, next free 4
  ASSERT_EQ(memo.size(), 4 * 512u);
  auto withNextFree = [&](uint32_t next) {
    std::string m = memo;
    for (int i = 0; i < 4; ++i) m[i] = static_cast<char>((next >> (8 * i)) & 0xFF);
    return m;
  };
  auto pointingAt = [&](const char* field) {  // the second record's memo field
    std::string f = table;
    std::memcpy(f.data() + 98 + 14 + 4, field, 10);  // header 98, record 14, NR 3
    return f;
  };
  struct Case {
    const char* what;
    std::string table, memo;
    bool failsOnOpen;
  };
  const Case cases[] = {
      {"memo file cut to 0 bytes", table, "", true},
      {"memo file cut to 1 byte", table, memo.substr(0, 1), true},
      {"memo file shorter than its header block", table, memo.substr(0, 511), true},
      {"next free block 0", table, withNextFree(0), true},
      {"next free block 2^31", table, withNextFree(0x80000000u), true},
      {"next free block past the end", table, withNextFree(5), true},
      {"memo pointer past the end", pointingAt("         4"), memo, false},
      {"memo pointer far past the end", pointingAt("      2000"), memo, false},
      {"memo pointer past any block number", pointingAt("9999999999"), memo, false},
  };
  for (const Case& c : cases) {
    writeBytes("notatki.dbf", c.table);
    writeBytes("notatki.dbt", c.memo);
    for (OpenMode mode : {OpenMode::Exclusive, OpenMode::Shared}) {
      std::optional<Failure> failure;
      bool opened = false;
      try {
        auto t = Table::open(at("notatki"), mode);
        opened = true;
        for (t->goTop(); !t->eof(); t->skip()) (void)t->text("tekst");
        t->close();
      } catch (const FailureError& e) {
        failure = e.failure();
      }
      ASSERT_TRUE(failure) << c.what;
      EXPECT_EQ(failure->kind, FailureKind::Damaged) << c.what;
      EXPECT_EQ(failure->file, at("notatki.dbt")) << c.what;
      EXPECT_EQ(opened, !c.failsOnOpen) << c.what;
      EXPECT_EQ(bytes("notatki.dbt"), c.memo) << c.what;
      EXPECT_EQ(bytes("notatki.dbf"), c.table) << c.what;
    }
  }
}

// A header that counts fewer blocks than the file holds (next free 1 over
// three memos, or a last block another writer did not fill up): new memos
// go to the end of the file, and the old ones stay readable.
TEST_F(DbtTest, NewMemosGoPastEveryBlockTheFileHolds) {
  {
    auto t = Table::open(at("notatki"), OpenMode::Exclusive);
    for (const char* text : {"pierwszy", "drugi", "trzeci"}) {
      t->appendBlank();
      t->setText("tekst", text);
    }
  }
  const std::string memo = bytes("notatki.dbt");
  struct Case {
    const char* what;
    std::string memo;
    uint32_t place;     // block of the next memo
    std::string third;  // the third record's memo
  };
  std::string counterOne = memo;
  counterOne[0] = 1;
  // Another writer's memo of 511 bytes in block 3, counted as one block: its
  // second end byte is the file's last byte, in block 4.
  std::string spilled = memo.substr(0, 3 * 512) + std::string(511, 'x') + "\x1A\x1A";
  const Case cases[] = {{"next free 1", counterOne, 4, "trzeci"}, {"last memo spilled over", spilled, 5, std::string(511, 'x')}};
  for (const Case& c : cases) {
    for (OpenMode mode : {OpenMode::Exclusive, OpenMode::Shared}) {
      writeBytes("notatki.dbt", c.memo);
      auto t = Table::open(at("notatki"), mode);
      t->goTo(2);
      t->setText("tekst", "nowy");
      EXPECT_EQ(decodeMemoBlock(t->raw(1)), c.place) << c.what;
      EXPECT_EQ(nextFree(), c.place + 1) << c.what;
      std::vector<std::string> texts;
      for (t->goTop(); !t->eof(); t->skip()) texts.push_back(t->text("tekst"));
      EXPECT_EQ(texts, (std::vector<std::string>{"pierwszy", "nowy", c.third})) << c.what;
      // Every byte the file held is still there, apart from the counter.
      EXPECT_EQ(bytes("notatki.dbt").substr(4, c.memo.size() - 4), c.memo.substr(4)) << c.what;
    }
  }
}

}  // namespace
}  // namespace platform::table

#include "platform/table/dbt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "platform/table/dbf.h"
#include "platform/table/value.h"
#include "tests/platform/table/table_fixture.h"

namespace platform::table {
namespace {

using testing::failureOf;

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

// A memo is read from its first block up to the first 0x1A. One that the
// file ends inside, before its 0x1A, was cut: reading it, proving it for
// an append and writing a new memo after it are Damaged failures naming the
// memo file, and nothing is changed. One whose 0x1A comes before the file
// ends is whole, however the writer ended or padded its last block.
TEST_F(DbtTest, MemoCutBeforeItsEndMarkIsDamagedAndEveryWholeEndingIsRead) {
  auto header = [](uint32_t next) {
    std::string h(512, '\0');
    for (int i = 0; i < 4; ++i) h[i] = static_cast<char>((next >> (8 * i)) & 0xFF);
    h[5] = 2;  // block size 512
    return h;
  };
  auto padded = [](std::string block) {  // zeros up to the block edge
    block.resize((block.size() + 511) / 512 * 512, '\0');
    return block;
  };
  const std::string x700(700, 'x'), x512(512, 'x'), x511(511, 'x');
  struct Case {
    const char* what;
    std::string memo;
    const char* pointer;  // of the record's memo field
    std::optional<std::string> text;  // none: the memo is cut
    bool failsOnOpen = false;         // the header already shows the cut
    bool endCut = true;               // a new memo is refused (the file ends inside a memo)
  };
  const Case cases[] = {
      // Cut.
      {"cut inside the text", header(2) + "notat", "         1", std::nullopt},
      {"cut right before the end mark", header(2) + "notatka", "         1", std::nullopt},
      {"cut inside the text's second block", header(3) + x700.substr(0, 600), "         1", std::nullopt},
      {"cut at a block edge inside the text", header(3) + x700.substr(0, 512), "         1", std::nullopt, true},
      {"cut at a block edge, the header counting fewer blocks", header(1) + x700.substr(0, 512), "         1",
       std::nullopt},
      {"cut at a block edge before the end mark's block", header(3) + x512, "         1", std::nullopt, true},
      {"cut at that block edge, the header counting fewer blocks", header(2) + x512, "         1", std::nullopt},
      {"second memo cut, the first whole", header(3) + padded("pierwsza\x1A\x1A") + "dru", "         2",
       std::nullopt},
      // Whole.
      {"end marks, then the end of the file", header(2) + "notatka\x1A\x1A", "         1", "notatka", false, false},
      {"one end mark, then the end of the file", header(2) + "notatka\x1A", "         1", "notatka", false, false},
      {"end marks, then zeros to the block edge", header(2) + padded("notatka\x1A\x1A"), "         1", "notatka",
       false, false},
      {"end marks, then what the writer's buffer held", header(2) + padded("notatka\x1A\x1A" "stary bufor"),
       "         1", "notatka", false, false},
      {"end mark, then text after it", header(2) + padded("ab\x1A" "cd"), "         1", "ab", false, false},
      {"end marks as padding", header(2) + "notatka" + std::string(505, '\x1A'), "         1", "notatka", false,
       false},
      {"text to the block edge, end marks in the next block", header(3) + x512 + "\x1A\x1A", "         1", x512,
       false, false},
      {"text to the block edge, one end mark in the next block, padded", header(3) + x512 + padded("\x1A"),
       "         1", x512, false, false},
      {"second end byte alone in the next block", header(3) + x511 + padded("\x1A\x1A"), "         1", x511, false,
       false},
      {"a block of zeros after the last memo", header(3) + padded("notatka\x1A\x1A") + std::string(512, '\0'),
       "         1", "notatka", false, false},
      {"first memo of two, the second whole", header(3) + padded("pierwsza\x1A\x1A") + "druga\x1A\x1A",
       "         1", "pierwsza", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Table::create(at("notatki"), {{"nr", 'N', 3, 0}, {"tekst", 'M', 10, 0}});
    {
      auto t = Table::open(at("notatki"), OpenMode::Exclusive);
      t->appendBlank();
      std::memcpy(t->recordForWrite() + 4, c.pointer, 10);
    }
    writeBytes("notatki.dbt", c.memo);
    const std::string table = bytes("notatki.dbf");
    auto expectDamaged = [&](const std::function<void()>& f, const char* how) {
      std::optional<Failure> failure;
      try {
        f();
      } catch (const FailureError& e) {
        failure = e.failure();
      }
      ASSERT_TRUE(failure) << how;
      EXPECT_EQ(failure->kind, FailureKind::Damaged) << how;
      EXPECT_EQ(failure->file, at("notatki.dbt")) << how;
      EXPECT_EQ(bytes("notatki.dbt"), c.memo) << how;
      EXPECT_EQ(bytes("notatki.dbf"), table) << how;
    };
    if (c.failsOnOpen) {
      expectDamaged([&] { Table::open(at("notatki"), OpenMode::ReadOnly); }, "open");
      continue;
    }
    // Read, and proven for an append.
    if (c.text) {
      EXPECT_EQ(Table::open(at("notatki"), OpenMode::ReadOnly)->text("tekst"), *c.text);
      EXPECT_FALSE(failureOf([&] { Table::proveSource(at("notatki")); }));
    } else {
      expectDamaged([&] { (void)Table::open(at("notatki"), OpenMode::ReadOnly)->text("tekst"); }, "read");
      expectDamaged([&] { Table::proveSource(at("notatki")); }, "proven");
    }
    // A new memo after the others.
    for (OpenMode mode : {OpenMode::Exclusive, OpenMode::Shared}) {
      writeBytes("notatki.dbt", c.memo);
      writeBytes("notatki.dbf", table);
      if (c.endCut) {
        expectDamaged(
            [&] {
              auto t = Table::open(at("notatki"), mode);
              t->setText("tekst", "nowa");
            },
            mode == OpenMode::Shared ? "written, shared" : "written");
        continue;
      }
      auto t = Table::open(at("notatki"), mode);
      t->appendBlank();
      t->setText("tekst", "nowa");
      EXPECT_EQ(t->text("tekst"), "nowa");
      t->goTo(1);
      if (c.text) {
        EXPECT_EQ(t->text("tekst"), *c.text);
      }
      t->close();
      // The old bytes as they were, apart from the counter.
      EXPECT_EQ(bytes("notatki.dbt").substr(4, c.memo.size() - 4), c.memo.substr(4));
    }
  }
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

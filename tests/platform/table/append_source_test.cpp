// Appending from a source whose memo file is damaged: the source is proven
// before the first record is appended, so the target stays as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/table/dbf.h"
#include "tests/platform/table/table_fixture.h"

namespace platform::table {
namespace {

using testing::failureOf;

class AppendSourceTest : public testing::TableDir {
 protected:
  void SetUp() override {
    TableDir::SetUp();
    // The source: NR 1 to 4, each with a memo (blocks 1 to 4), NR 2 deleted.
    Table::create(at("zrodlo"), fields());
    {
      auto s = Table::open(at("zrodlo"), OpenMode::Exclusive);
      for (int i = 1; i <= 4; ++i) {
        s->appendBlank();
        s->setNumber("nr", i);
        s->setText("tekst", "notatka " + std::to_string(i));
        if (i == 2) s->markDeleted();
      }
    }
    source_ = bytes("zrodlo.dbf");
    // The target: one record of its own.
    Table::create(at("cel"), fields());
    auto t = Table::open(at("cel"), OpenMode::Exclusive);
    t->appendBlank();
    t->setNumber("nr", 10);
    t->setText("tekst", "własna");
  }

  static std::vector<Field> fields() { return {{"nr", 'N', 3, 0}, {"tekst", 'M', 10, 0}}; }

  // The source with record `n`'s memo field holding `pointer`.
  std::string sourcePointing(uint32_t n, const char* pointer) const {
    std::string f = source_;
    std::memcpy(f.data() + 98 + (n - 1) * 14 + 4, pointer, 10);  // header 98, record 14, NR 3
    return f;
  }

  std::string source_;
};

TEST_F(AppendSourceTest, DamagedSourceLeavesTheTargetUnchanged) {
  struct Case {
    const char* what;
    uint32_t record;
    const char* pointer;
    bool damaged;
    bool onlyOdd = false;  // the condition takes records with an odd NR only
  };
  const Case cases[] = {
      {"memo past the end in the last record", 4, "         5", true},
      {"memo far past the end in the last record", 4, "9999999999", true},
      {"memo past the end in the first record", 1, "        40", true},
      {"memo past the end in a deleted record", 2, "        40", false},
      {"memo past the end in a record the condition passes over", 4, "        40", false, true},
  };
  const std::string target = bytes("cel.dbf"), targetMemo = bytes("cel.dbt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes("zrodlo.dbf", sourcePointing(c.record, c.pointer));
    writeBytes("cel.dbf", target);
    writeBytes("cel.dbt", targetMemo);
    auto t = Table::open(at("cel"), OpenMode::Exclusive);
    int calls = 0;
    RecordFilter condition;
    if (c.onlyOdd)
      condition = [&](const Table& s) {
        ++calls;
        return static_cast<int>(s.number("nr")) % 2 == 1;
      };
    std::optional<Failure> failure;
    try {
      t->appendFrom(at("zrodlo"), condition);
    } catch (const FailureError& e) {
      failure = e.failure();
    }
    if (c.damaged) {
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->kind, FailureKind::Damaged);
      EXPECT_EQ(failure->file, at("zrodlo.dbt"));
      // The block number as the field holds it.
      const std::string number = std::string(c.pointer).substr(std::string(c.pointer).find_first_not_of(' '));
      EXPECT_NE(failure->what.find(" " + number + " "), std::string::npos) << failure->what;
      t->close();
      EXPECT_TRUE(bytes("cel.dbf") == target && bytes("cel.dbt") == targetMemo);
      continue;
    }
    ASSERT_FALSE(failure) << failure->what;
    std::vector<std::string> texts;
    for (t->goTop(); !t->eof(); t->skip()) texts.push_back(t->text("tekst"));
    if (c.onlyOdd) {
      EXPECT_EQ(texts, (std::vector<std::string>{"własna", "notatka 1", "notatka 3"}));
      EXPECT_EQ(calls, 3);  // once for each live record
    } else {
      EXPECT_EQ(texts, (std::vector<std::string>{"własna", "notatka 1", "notatka 3", "notatka 4"}));
    }
    t->close();
  }
}

// The appended memos go after the target's own: a target memo file that
// ends inside a memo, before its 0x1A, is refused before the first record
// is appended, even one without a memo to write.
TEST_F(AppendSourceTest, TargetMemoFileEndingInsideAMemoIsRefusedBeforeAnyRecord) {
  writeBytes("zrodlo.dbf", sourcePointing(1, "          "));  // the first record taken has no memo
  const std::string cutMemo = bytes("cel.dbt").substr(0, 512 + 3);  // inside "własna"
  writeBytes("cel.dbt", cutMemo);
  const std::string target = bytes("cel.dbf");
  auto t = Table::open(at("cel"), OpenMode::Exclusive);
  std::optional<Failure> failure;
  try {
    t->appendFrom(at("zrodlo"));
  } catch (const FailureError& e) {
    failure = e.failure();
  }
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, FailureKind::Damaged);
  EXPECT_EQ(failure->file, at("cel.dbt"));
  t->close();
  EXPECT_EQ(bytes("cel.dbf"), target);
  EXPECT_EQ(bytes("cel.dbt"), cutMemo);
}

// A refill empties the target only once the source is proven; a source
// that cannot be taken leaves the target's records where they were.
TEST_F(AppendSourceTest, RefillEmptiesOnlyAfterTheSourceIsProven) {
  struct Case {
    const char* what;
    const char* source;
    const char* pointer;  // of the source's last record
    std::optional<FailureKind> failure;
  };
  const Case cases[] = {
      {"sound source", "zrodlo", "         4", std::nullopt},
      {"memo past the end", "zrodlo", "         5", FailureKind::Damaged},
      {"missing source", "brak", "         4", FailureKind::Missing},
      {"the target itself", "cel", "         4", FailureKind::Open},
  };
  const std::string target = bytes("cel.dbf"), targetMemo = bytes("cel.dbt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes("zrodlo.dbf", sourcePointing(4, c.pointer));
    writeBytes("cel.dbf", target);
    writeBytes("cel.dbt", targetMemo);
    auto t = Table::open(at("cel"), OpenMode::Exclusive);
    EXPECT_EQ(failureOf([&] { t->refillFrom(at(c.source)); }), c.failure);
    std::vector<std::string> texts;
    for (t->goTop(); !t->eof(); t->skip()) texts.push_back(t->text("tekst"));
    t->close();
    if (c.failure) {
      EXPECT_TRUE(bytes("cel.dbf") == target && bytes("cel.dbt") == targetMemo);
    } else {
      EXPECT_EQ(texts, (std::vector<std::string>{"notatka 1", "notatka 3", "notatka 4"}));
    }
  }
}

}  // namespace
}  // namespace platform::table

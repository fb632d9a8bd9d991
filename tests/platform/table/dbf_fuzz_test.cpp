// Damaged and truncated table files must fail cleanly on open (or open and
// read without harm), never crash. Runs under AddressSanitizer.
#include <gtest/gtest.h>

#include <random>

#include "platform/table/dbf.h"
#include "tests/platform/table/table_fixture.h"

namespace platform::table {
namespace {

class DbfFuzzTest : public testing::TableDir {
 protected:
  // Opens the file and, if it opens, reads every field of every record.
  void tryTable() {
    try {
      auto t = Table::open(at("fuzz"), OpenMode::ReadOnly);
      for (t->goTop(); !t->eof(); t->skip())
        for (int i = 0; i < t->fieldCount(); ++i) (void)t->get(i);
      t->goBottom();
      t->skip(-1);
    } catch (const FailureError& e) {
      FailureKind k = e.failure().kind;
      EXPECT_TRUE(k == FailureKind::Damaged || k == FailureKind::Missing) << describe(e.failure());
    }
  }
};

TEST_F(DbfFuzzTest, DamagedHeadersAndTruncatedFiles) {
  Table::create(at("fuzz"), {{"nr", 'N', 5, 1}, {"nazwa", 'C', 20, 0}, {"d", 'D', 8, 0}, {"l", 'L', 1, 0},
                             {"m", 'M', 10, 0}});
  {
    auto t = Table::open(at("fuzz"), OpenMode::Exclusive);
    for (int i = 0; i < 20; ++i) {
      t->appendBlank();
      t->setNumber(0, i * 1.5);
      t->setText(1, "rekord");
      t->setText(4, std::string(i * 40, 'x'));
    }
  }
  const std::string good = bytes("fuzz.dbf");
  const std::string memo = bytes("fuzz.dbt");
  std::mt19937 rng(12345);

  // Every truncation of the header region and a few of the records.
  for (size_t len = 0; len < 260 && len < good.size(); len += 3) {
    writeBytes("fuzz.dbf", good.substr(0, len));
    tryTable();
  }
  // Every cut inside the records the header counts is damage, named as the
  // table; without only its end marker the table is whole.
  const size_t header = 32 + 5 * 32 + 2, end = good.size() - 1;  // 20 records of 45 bytes between
  ASSERT_EQ(end, header + 20 * 45);
  for (size_t len = header; len <= end; ++len) {
    writeBytes("fuzz.dbf", good.substr(0, len));
    std::unique_ptr<Table> t;
    std::optional<Failure> failure;
    try {
      t = Table::open(at("fuzz"), OpenMode::ReadOnly);
    } catch (const FailureError& e) {
      failure = e.failure();
    }
    if (len < end) {
      ASSERT_TRUE(failure) << "cut at " << len << " opened";
      EXPECT_EQ(failure->kind, FailureKind::Damaged) << len;
      EXPECT_EQ(failure->file, at("fuzz.dbf")) << len;
    } else {
      ASSERT_TRUE(t) << describe(*failure);
      EXPECT_EQ(t->recordCount(), 20u);
    }
  }
  // Random bytes in the header and descriptors, and in memo block numbers.
  for (int round = 0; round < 400; ++round) {
    std::string f = good;
    int changes = 1 + rng() % 4;
    for (int k = 0; k < changes; ++k) {
      size_t pos = round % 2 ? rng() % 200 : rng() % f.size();
      f[pos] = static_cast<char>(rng() % 256);
    }
    if (round % 7 == 0) f.resize(rng() % f.size());
    writeBytes("fuzz.dbf", f);
    std::string m = memo;
    if (round % 5 == 0) m.resize(rng() % m.size());
    writeBytes("fuzz.dbt", m);
    tryTable();
  }
}

}  // namespace
}  // namespace platform::table

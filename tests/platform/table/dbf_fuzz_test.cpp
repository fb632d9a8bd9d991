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

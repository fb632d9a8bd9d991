/*
 * Checks the table file layer end to end: the bytes Table::create writes, what moving, committing
 * and closing put back into the file, and which damaged or foreign files open and which fail as
 * Damaged or Missing, staying byte for byte as they were. The fixture builds tables with
 * makePeople, reads them back with walk, and decodes header bytes with headerCount and
 * expectToday. expectDamaged opens a file in each mode and wants a Damaged failure naming the
 * .dbf. Failures reach the tests through failureOf, through a caught FailureError, or through a
 * handler installed with setFailureHandler, which each such test puts back. TearDown resets the
 * global settings.
 */
#include "platform/table/dbf.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <ctime>
#include <filesystem>
#include <initializer_list>

#include "platform/fs/fault.h"
#include "platform/table/dbt.h"
#include "platform/table/settings.h"
#include "tests/platform/table/table_fixture.h"

namespace platform::table {
namespace {

using testing::failureOf;

class DbfTest : public testing::TableDir {
 protected:
  // A table of people with NR 1..n; the numbers in `deleted` marked deleted.
  std::string makePeople(const std::string& name, int n, std::vector<int> deleted = {}) {
    Table::create(at(name), people());
    auto t = Table::open(at(name), OpenMode::Exclusive);
    for (int i = 1; i <= n; ++i) {
      t->appendBlank();
      t->setNumber("nr", i);
      t->setText("NAZWA", "osoba " + std::to_string(i));
      // Record i gets NR i, a date in year 2000 + i, January, day i, and AKT true for odd i.
      t->setDate("data", {2000 + i, 1, i});
      t->setLogical("akt", i % 2);
      if (std::find(deleted.begin(), deleted.end(), i) != deleted.end()) t->markDeleted();
    }
    // Closing writes the last record and the header count, so the file is complete before tests
    // read its bytes.
    t->close();
    return at(name);
  }

  // NR values in the order a full pass visits them, with deleted records left out while
  // hideDeleted is on.
  static std::vector<int> walk(Table& t) {
    std::vector<int> nrs;
    for (t.goTop(); !t.eof(); t.skip()) nrs.push_back(static_cast<int>(t.number("NR")));
    return nrs;
  }

  // Every open of table `name` in `modes` is a Damaged failure naming its
  // table file.
  void expectDamaged(const std::string& name, std::initializer_list<OpenMode> modes, const char* what) const {
    // The table each open returns is dropped at once, so an open that wrongly succeeds only adds a
    // failure and the loop goes on to the next mode.
    for (OpenMode mode : modes) {
      try {
        Table::open(at(name), mode);
        ADD_FAILURE() << what << ": opened";
      } catch (const FailureError& e) {
        EXPECT_EQ(e.failure().kind, FailureKind::Damaged) << what;
        EXPECT_EQ(e.failure().file, at(name + ".dbf")) << what;
      }
    }
  }

  // Header bytes 1 to 3 are year since 1900 (as tm_year counts), month and day of the last update,
  // compared with the local date now.
  static void expectToday(const std::string& file) {
    std::time_t now = std::time(nullptr);
    std::tm tm = {};
    localtime_r(&now, &tm);
    EXPECT_EQ(static_cast<unsigned char>(file[1]), tm.tm_year);
    EXPECT_EQ(static_cast<unsigned char>(file[2]), tm.tm_mon + 1);
    EXPECT_EQ(static_cast<unsigned char>(file[3]), tm.tm_mday);
  }

  // Bytes 4 to 7 hold the record count little-endian, so bytes 03 00 00 00 give 3.
  static uint32_t headerCount(const std::string& file) {
    auto b = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(file[i])); };
    return b(4) | b(5) << 8 | b(6) << 16 | b(7) << 24;
  }

  void TearDown() override {
    settings() = Settings{};
    TableDir::TearDown();
  }
};

// 163 bytes are the 32-byte header, four 32-byte descriptors, the 0x0D terminator and a 0x00
// (header length 162), then the 0x1A end marker; the record length 70 is the deletion flag plus 4
// + 56 + 8 + 1.
TEST_F(DbfTest, NewEmptyTableIs163Bytes) {
  Table::create(at("osoby"), people());
  std::string f = bytes("osoby.dbf");
  ASSERT_EQ(f.size(), 163u);
  EXPECT_EQ(f[0], 0x03);
  expectToday(f);
  EXPECT_EQ(headerCount(f), 0u);
  EXPECT_EQ(static_cast<unsigned char>(f[8]) | static_cast<unsigned char>(f[9]) << 8, 162);
  EXPECT_EQ(static_cast<unsigned char>(f[10]) | static_cast<unsigned char>(f[11]) << 8, 70);
  EXPECT_EQ(f.substr(12, 20), std::string(20, '\0'));
  // Descriptors: names upper case, zero padded; type; length; decimals.
  EXPECT_EQ(f.substr(32, 11), std::string("NR\0\0\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(f[32 + 11], 'N');
  EXPECT_EQ(f[32 + 16], 4);
  EXPECT_EQ(f.substr(64, 6), std::string("NAZWA\0", 6));
  EXPECT_EQ(f[64 + 16], 56);
  EXPECT_EQ(f[96 + 11], 'D');
  EXPECT_EQ(f[128 + 11], 'L');
  EXPECT_EQ(f[160], 0x0D);
  EXPECT_EQ(f[161], 0x00);
  EXPECT_EQ(f[162], 0x1A);

  // The name, given in upper case and without extension, still opens the file; an empty table is
  // at eof and bof at once, on record count + 1.
  auto t = Table::open(at("OSOBY"), OpenMode::Shared);
  EXPECT_EQ(t->recordCount(), 0u);
  EXPECT_TRUE(t->eof());
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->recno(), 1u);
  EXPECT_EQ(t->layout().recordLength(), 70u);
}

// A header longer than the first read of an open (4096 bytes) is read on
// from where that read stopped: all 150 fields are found, the last one
// read and written as any other.
TEST_F(DbfTest, AHeaderLongerThanTheFirstReadIsReadWhole) {
  std::vector<Field> fields;
  // 150 descriptors make the header 32 + 150 × 32 + 2 = 4834 bytes, past the first 4096-byte read.
  for (int i = 1; i <= 150; ++i) fields.push_back({"pole" + std::to_string(i), 'C', 3, 0});
  Table::create(at("szeroka"), fields);
  {
    auto t = Table::open(at("szeroka"), OpenMode::Exclusive);
    t->appendBlank();
    t->setText("pole150", "abc");
    t->setText("pole1", "xyz");
  }
  ASSERT_GT(std::filesystem::file_size(at("szeroka.dbf")), 4096u);
  auto t = Table::open(at("szeroka"), OpenMode::ReadOnly);
  ASSERT_EQ(t->fieldCount(), 150);
  EXPECT_EQ(t->recordCount(), 1u);
  EXPECT_EQ(t->text("pole150"), "abc");
  EXPECT_EQ(t->text("pole1"), "xyz");
  // POLE75 was never set, so it holds the blanks appendBlank gave it.
  EXPECT_EQ(t->text("pole75"), "   ");
}

TEST_F(DbfTest, LongTextFieldUsesDecimalsAsHighByte) {
  Table::create(at("dlugi"), {{"opis", 'C', 300, 0}});
  std::string f = bytes("dlugi.dbf");
  // A width of 300 (0x12C) is stored as 0x2C in the length byte and 1 in the decimals byte after
  // it.
  EXPECT_EQ(static_cast<unsigned char>(f[32 + 16]), 300 & 0xFF);
  EXPECT_EQ(f[32 + 17], 1);
  auto t = Table::open(at("dlugi"), OpenMode::Exclusive);
  EXPECT_EQ(t->field(0).length, 300);
  t->appendBlank();
  // 301 characters go into a 300-wide field, so the last one, "z", is dropped.
  t->setText(0, std::string(299, 'x') + "yz");
  t->close();
  t = Table::open(at("dlugi"), OpenMode::Shared);
  EXPECT_EQ(t->text(0), std::string(299, 'x') + "y");
}

TEST_F(DbfTest, ValuesSurviveCloseAndReopen) {
  makePeople("osoby", 3);
  auto t = Table::open(at("osoby"), OpenMode::ReadOnly);
  ASSERT_EQ(t->recordCount(), 3u);
  t->goTo(2);
  EXPECT_EQ(t->number(0), 2);
  // Text comes back padded to the field's 56 bytes: 7 characters and 49 blanks.
  EXPECT_EQ(t->text("Nazwa"), "osoba 2" + std::string(49, ' '));
  EXPECT_EQ(t->date("DATA"), (Date{2002, 1, 2}));
  // AKT is i % 2, which is false for record 2.
  EXPECT_FALSE(t->logical("akt"));
  // raw gives the field's bytes as stored, right-aligned in NR's width of 4.
  EXPECT_EQ(t->raw(0), "   2");
  EXPECT_EQ(std::get<double>(t->get("nr")), 2);
  std::string f = bytes("osoby.dbf");
  // 162 + 3 × 70 + 1 = 373 bytes with the end marker.
  EXPECT_EQ(f.size(), 162u + 3 * 70 + 1);
  EXPECT_EQ(f.back(), 0x1A);
  EXPECT_EQ(headerCount(f), 3u);
}

TEST_F(DbfTest, RecordBufferIsWrittenOnMoveAndCommit) {
  makePeople("osoby", 3);
  {
    auto t = Table::open(at("osoby"), OpenMode::Shared);
    t->goTo(1);
    t->setText("nazwa", "zmieniona");
    t->skip();  // the move writes record 1
    // The second handle reads the file, so it sees the change only because the move wrote it.
    auto other = Table::open(at("osoby"), OpenMode::Shared);
    other->goTo(1);
    EXPECT_EQ(other->text("nazwa").substr(0, 9), "zmieniona");
    // After the skip the table stands on record 2, so 42 goes there and reaches the file through
    // commit.
    t->setNumber("nr", 42);
    t->commit();
    other->goTo(2);
    EXPECT_EQ(other->number("nr"), 42);
  }
  {
    auto t = Table::open(at("osoby"), OpenMode::Exclusive);
    // The change on record 3 has no move or commit after it; only the close can write it.
    t->goBottom();
    t->setNumber("nr", 77);
    t->close();  // the close writes it
  }
  auto t = Table::open(at("osoby"), OpenMode::ReadOnly);
  EXPECT_EQ(walk(*t), (std::vector<int>{1, 42, 77}));
}

TEST_F(DbfTest, NavigationHidesDeletedRecords) {
  makePeople("osoby", 5, {1, 3, 5});
  auto t = Table::open(at("osoby"), OpenMode::Shared);
  EXPECT_EQ(walk(*t), (std::vector<int>{2, 4}));
  t->goBottom();
  EXPECT_EQ(t->recno(), 4u);
  t->skip();
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->recno(), 6u);  // count + 1
  // The phantom record: every field empty.
  EXPECT_EQ(t->number("nr"), 0);
  EXPECT_EQ(t->text("nazwa"), std::string(56, ' '));
  EXPECT_TRUE(t->date("data").empty());
  EXPECT_FALSE(t->logical("akt"));
  // Stepping back from the end lands on the last live record, 4, passing over deleted record 5.
  t->skip(-1);
  EXPECT_EQ(t->recno(), 4u);
  t->goTop();
  // A step back from the first live record sets bof and leaves the table on record 2, not on
  // deleted record 1.
  t->skip(-1);
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->recno(), 2u);
  t->goTo(3);  // a direct move reaches a deleted record
  EXPECT_TRUE(t->deleted());

  // With hideDeleted off the same pass visits all five records.
  settings().hideDeleted = false;
  EXPECT_EQ(walk(*t), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(DbfTest, AllDeletedTableIsAtEndAndBeginning) {
  makePeople("osoby", 2, {1, 2});
  auto t = Table::open(at("osoby"), OpenMode::Shared);
  EXPECT_TRUE(t->eof());
  EXPECT_TRUE(t->bof());
  // With every record deleted the open stands past the end, on record 3 (count 2 + 1), with bof
  // set as well.
  EXPECT_EQ(t->recno(), 3u);
  t->goBottom();
  EXPECT_TRUE(t->eof());
}

TEST_F(DbfTest, PackKeepsLiveRecordsAndRewritesHeader) {
  makePeople("osoby", 10, {2, 5, 9});
  // Another writer's header: an old date and non-zero bytes 12-31.
  std::string f = bytes("osoby.dbf");
  f[1] = 80;
  f[2] = 1;
  f[3] = 1;
  // Bytes 12 to 31 become 0xF0 + i % 8, so byte 28 is 0xF4.
  for (int i = 12; i < 32; ++i) f[i] = static_cast<char>(0xF0 + (i % 8));
  writeBytes("osoby.dbf", f);

  auto t = Table::open(at("osoby"), OpenMode::Exclusive);
  // Pack keeps records 1, 3, 4, 6, 7, 8 and 10 and leaves the table on record 1.
  t->pack();
  EXPECT_EQ(t->recordCount(), 7u);
  EXPECT_EQ(t->recno(), 1u);
  t->close();

  std::string g = bytes("osoby.dbf");
  ASSERT_EQ(g.size(), 162u + 7 * 70 + 1);
  EXPECT_EQ(headerCount(g), 7u);
  expectToday(g);
  EXPECT_EQ(g.back(), 0x1A);
  for (int i = 12; i < 32; ++i)
    EXPECT_EQ(g[i], i == 28 ? (f[28] & 1) : f[i]) << "header byte " << i;
  t = Table::open(at("osoby"), OpenMode::ReadOnly);
  settings().hideDeleted = false;
  EXPECT_EQ(walk(*t), (std::vector<int>{1, 3, 4, 6, 7, 8, 10}));
}

TEST_F(DbfTest, OtherWritersFilesAreRead) {
  makePeople("osoby", 3);
  std::string f = bytes("osoby.dbf");
  f.pop_back();           // no end marker
  f[4] = 1;               // stale count
  f += std::string(30, 'G');  // a partial record at the end
  writeBytes("osoby.dbf", f);
  // The count comes from the file size: 3 × 70 + 30 bytes after the 162-byte header hold 3 whole
  // records, the 30-byte tail left out.
  auto t = Table::open(at("osoby"), OpenMode::Shared);
  EXPECT_EQ(t->recordCount(), 3u);
  EXPECT_EQ(walk(*t), (std::vector<int>{1, 2, 3}));
}

TEST_F(DbfTest, SharedAppendWritesNoMarkerAndCountsFromFileSize) {
  makePeople("osoby", 2);
  auto t = Table::open(at("osoby"), OpenMode::Shared);
  t->appendBlank();
  t->setNumber("nr", 3);
  // Closing writes the count of 3 and today's date into the header, but no end marker after the
  // new record.
  t->close();
  std::string f = bytes("osoby.dbf");
  // The record went over the old end marker; the file holds 3 whole records.
  EXPECT_EQ(f.size(), 162u + 3 * 70);
  EXPECT_EQ(headerCount(f), 3u);
  expectToday(f);
  auto r = Table::open(at("osoby"), OpenMode::ReadOnly);
  EXPECT_EQ(walk(*r), (std::vector<int>{1, 2, 3}));
}

TEST_F(DbfTest, ZapEmptiesTableAndMemo) {
  Table::create(at("notatki"), {{"nr", 'N', 3, 0}, {"tekst", 'M', 10, 0}});
  auto t = Table::open(at("notatki"), OpenMode::Exclusive);
  for (int i = 0; i < 3; ++i) {
    t->appendBlank();
    // 700-byte memos take blocks past the memo file's first 512 bytes, so zap has something to cut
    // back.
    t->setText("tekst", std::string(700, 'a'));
  }
  t->zap();
  EXPECT_EQ(t->recordCount(), 0u);
  EXPECT_TRUE(t->eof());
  t->close();
  // After zap the table is the 32-byte header, two descriptors, terminator and 0x00, and the end
  // marker: 99 bytes.
  EXPECT_EQ(bytes("notatki.dbf").size(), 32u + 64 + 2 + 1);
  EXPECT_EQ(bytes("notatki.dbf").back(), 0x1A);
  // The version byte stays 0x83 for this table with a memo field.
  EXPECT_EQ(bytes("notatki.dbf")[0], static_cast<char>(0x83));
  std::string m = bytes("notatki.dbt");
  // The memo file is cut back to its first 512-byte block, whose byte 0 reads 1.
  ASSERT_EQ(m.size(), 512u);
  EXPECT_EQ(m[0], 1);
}

TEST_F(DbfTest, ChangesNeedTheRightMode) {
  makePeople("osoby", 2);
  struct Case {
    OpenMode mode;
    void (*op)(Table&);
    std::optional<FailureKind> kind;
  };
  // Pack and zap need exclusive use; any change in read-only mode fails as Write; a number into
  // field 1, the C field NAZWA, fails as Type; an unknown field name fails as MissingVariable;
  // nullopt means the call must not fail.
  const Case cases[] = {
      {OpenMode::Shared, [](Table& t) { t.pack(); }, FailureKind::NotExclusive},
      {OpenMode::Shared, [](Table& t) { t.zap(); }, FailureKind::NotExclusive},
      {OpenMode::ReadOnly, [](Table& t) { t.pack(); }, FailureKind::Write},
      {OpenMode::ReadOnly, [](Table& t) { t.setNumber(0, 1); }, FailureKind::Write},
      {OpenMode::ReadOnly, [](Table& t) { t.appendBlank(); }, FailureKind::Write},
      {OpenMode::Shared, [](Table& t) { t.setNumber(1, 1); }, FailureKind::Type},
      {OpenMode::Shared, [](Table& t) { t.setText("brak", "x"); }, FailureKind::MissingVariable},
      {OpenMode::Exclusive, [](Table& t) { t.pack(); }, std::nullopt},
  };
  for (const Case& c : cases) {
    auto t = Table::open(at("osoby"), c.mode);
    EXPECT_EQ(failureOf([&] { c.op(*t); }), c.kind) << static_cast<int>(c.mode);
  }
}

TEST_F(DbfTest, NumberTooWideFillsStarsAndFails) {
  makePeople("osoby", 1);
  {
    auto t = Table::open(at("osoby"), OpenMode::Exclusive);
    // 12345 has five digits and NR is 4 wide, so the call fails as DataWidth and the field holds
    // four stars.
    std::optional<FailureKind> kind = failureOf([&] { t->setNumber("nr", 12345); });
    EXPECT_EQ(kind, FailureKind::DataWidth);
    EXPECT_EQ(t->raw(0), "****");
    t->close();
  }
  auto t = Table::open(at("osoby"), OpenMode::ReadOnly);
  // The stars reach the file as they stand, not a blank or a cut number.
  EXPECT_EQ(t->raw(0), "****");
}

TEST_F(DbfTest, DefaultGoesOnWithStarsAndRetryWritesAgain) {
  makePeople("osoby", 1);
  std::vector<Failure> seen;
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // The handler answers Retry where the failure offers it and Default elsewhere; setFailureHandler
  // returns the handler it replaced so that it can be put back at the end.
  FailureHandler previous = setFailureHandler([&](const Failure& f, FailureOptions o) {
    seen.push_back(f);
    // Raising the limit again before answering Retry is what lets the retried write succeed.
    if (f.kind == FailureKind::Write) setrlimit(RLIMIT_FSIZE, &saved);  // room again
    return o.retry ? FailureAnswer::Retry : FailureAnswer::Default;
  });
  {
    auto t = Table::open(at("osoby"), OpenMode::Exclusive);
    t->setNumber("nr", 99999);  // Default: the record keeps "****"
    t->setText("nazwa", "dalej");
    // A write past the file size limit fails until the operator retries.
    signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 162 + 70 + 10 = 242 bytes: record 1 fits, but a second record, at bytes 232 to 301, cannot.
    small.rlim_cur = 162 + 70 + 10;
    setrlimit(RLIMIT_FSIZE, &small);
    for (int i = 0; i < 5; ++i) t->appendBlank();
    t->close();
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  setFailureHandler(previous);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0].kind, FailureKind::DataWidth);
  EXPECT_EQ(seen[1].kind, FailureKind::Write);
  EXPECT_EQ(seen[1].file, at("osoby.dbf"));
  auto t = Table::open(at("osoby"), OpenMode::ReadOnly);
  // All five appended records reach the file after the retry: 1 + 5 = 6.
  EXPECT_EQ(t->recordCount(), 6u);
  EXPECT_EQ(t->raw(0), "****");
  EXPECT_EQ(t->text("nazwa").substr(0, 5), "dalej");
}

// Records whose write failed and was given up (the operator chose Quit,
// and the table is closed as the process ends) are never counted by the
// header: the table keeps the records it holds, not blank ones in their
// place.
TEST_F(DbfTest, AGivenUpRecordWriteIsNeverCountedByTheHeader) {
  makePeople("osoby", 2);
  // The handler rethrows, so the failing call ends with FailureError instead of going on with
  // Default or Retry.
  FailureHandler previous = setFailureHandler([](const Failure& f, FailureOptions) -> FailureAnswer {
    throw FailureError(f);  // given up: the flow that wrote ends here
  });
  {
    auto t = Table::open(at("osoby"), OpenMode::Exclusive);
    for (int i = 0; i < 3; ++i) {
      t->appendBlank();
      t->setNumber("nr", 10 + i);
    }
    {
      // The first write inside this scope fails; the fault ends with the scope, before close.
      platform::fs::testing::Faults full({{.call = platform::fs::testing::Call::Write, .nth = 1}});
      EXPECT_THROW(t->commit(), FailureError);
    }
    t->close();
  }
  setFailureHandler(previous);
  auto t = Table::open(at("osoby"), OpenMode::ReadOnly);
  // The three appended records are never counted, although close ran with writes working again.
  EXPECT_EQ(t->recordCount(), 2u);
  EXPECT_EQ(walk(*t), (std::vector<int>{1, 2}));
}

TEST_F(DbfTest, LogicalReadsTtYyAsTrue) {
  makePeople("osoby", 6);
  const char flags[] = {'T', 't', 'Y', 'y', 'N', ' '};
  std::string f = bytes("osoby.dbf");
  // 162 + i × 70 + 69 is the AKT byte of record i + 1, the last of its 70 bytes, with 1 + 4 + 56 +
  // 8 before it.
  for (int i = 0; i < 6; ++i) f[162 + i * 70 + 69] = flags[i];
  writeBytes("osoby.dbf", f);
  auto t = Table::open(at("osoby"), OpenMode::ReadOnly);
  std::vector<bool> got;
  for (t->goTop(); !t->eof(); t->skip()) got.push_back(t->logical("akt"));
  EXPECT_EQ(got, (std::vector<bool>{true, true, true, true, false, false}));
}

TEST_F(DbfTest, MissingAndDamagedFilesFail) {
  makePeople("osoby", 1);
  std::string good = bytes("osoby.dbf");
  struct Case {
    const char* what;
    std::string data;
    FailureKind kind;
  };
  std::string v02 = good;
  // Version byte 0x02 is refused like the other damaged files; a 20-byte file has no whole 32-byte
  // header, and a 100-byte one cuts the third descriptor, which spans bytes 96 to 127.
  v02[0] = 0x02;
  std::vector<Case> cases = {
      {"version 0x02", v02, FailureKind::Damaged},
      {"short header", good.substr(0, 20), FailureKind::Damaged},
      {"cut descriptors", good.substr(0, 100), FailureKind::Damaged},
      {"empty file", "", FailureKind::Damaged},
  };
  for (const Case& c : cases) {
    writeBytes("zly.dbf", c.data);
    EXPECT_EQ(failureOf([&] { Table::open(at("zly"), OpenMode::Shared); }), c.kind) << c.what;
  }
  // A table with no file at all is Missing, not Damaged.
  EXPECT_EQ(failureOf([&] { Table::open(at("brak"), OpenMode::Shared); }), FailureKind::Missing);

  Table::create(at("memo"), {{"t", 'M', 10, 0}});
  // A memo table whose .dbt is gone fails as Missing, naming the memo file.
  std::filesystem::remove(at("memo.dbt"));
  try {
    Table::open(at("memo"), OpenMode::Shared);
    ADD_FAILURE() << "opened without its memo file";
  } catch (const FailureError& e) {
    EXPECT_EQ(e.failure().kind, FailureKind::Missing);
    EXPECT_NE(e.failure().file.find("memo.dbt"), std::string::npos);
  }
}

// The descriptors end with 0x0D inside the header, and the fields with the
// deletion flag fill the record; otherwise the table is damaged and stays
// as it was. Headers of common writers (nothing, 0x00 or more after the
// terminator) open.
TEST_F(DbfTest, HeaderMustDescribeItsRecords) {
  makePeople("osoby", 3);
  const std::string good = bytes("osoby.dbf");  // header 162, record 70, terminator at 160
  // Writes v little-endian at bytes at and at + 1 of a copy; bytes 8 and 9 hold the header length
  // and 10 and 11 the record length.
  auto with16 = [](std::string f, size_t at, uint16_t v) {
    f[at] = static_cast<char>(v & 0xFF);
    f[at + 1] = static_cast<char>(v >> 8);
    return f;
  };
  std::string noTerminator = good;
  noTerminator[160] = 0;
  struct Case {
    const char* what;
    std::string file;
  };
  // 65 and 97 land inside the second and third descriptors; 160 ends the header just before the
  // terminator; 71 and 69 differ from the 70 that the fields and the deletion flag fill.
  const Case damaged[] = {
      {"header length 65", with16(good, 8, 65)},
      {"header length inside the third descriptor", with16(good, 8, 97)},
      {"header length just past the descriptors", with16(good, 8, 160)},
      {"no terminator", noTerminator},
      {"record length longer than the fields", with16(good, 10, 71)},
      {"record length shorter than the fields", with16(good, 10, 69)},
  };
  for (const Case& c : damaged) {
    writeBytes("zly.dbf", c.file);
    expectDamaged("zly", {OpenMode::Exclusive, OpenMode::ReadOnly}, c.what);
    // A failed open must leave the file as it was.
    EXPECT_EQ(bytes("zly.dbf"), c.file) << c.what;
  }

  std::string bare = with16(good, 8, 161);  // 0x0D and no 0x00 after it
  bare.erase(161, 1);
  // 263 zero bytes after the terminator make the header 425 bytes, and the records start after
  // them.
  std::string padded = with16(good, 8, 162 + 263);  // more after the terminator
  padded.insert(162, std::string(263, '\0'));
  const Case fine[] = {{"header 32n+34", good}, {"header 32n+33", bare}, {"header with more after 0x0D", padded}};
  for (const Case& c : fine) {
    writeBytes("dobry.dbf", c.file);
    std::unique_ptr<Table> t;
    EXPECT_EQ(failureOf([&] { t = Table::open(at("dobry"), OpenMode::Exclusive); }), std::nullopt) << c.what;
    if (!t) continue;
    EXPECT_EQ(t->fieldCount(), 4) << c.what;
    EXPECT_EQ(walk(*t), (std::vector<int>{1, 2, 3})) << c.what;
    t->goTop();
    EXPECT_EQ(t->text("nazwa").substr(0, 7), "osoba 1") << c.what;
  }
}

// A file without every record its header counts (cut short, or its count
// raised) is damaged: no open reads it, and it stays as it was. Only the end
// marker may be missing; records past the count (appended, the count not yet
// written) and a part of one after them are read as the file holds them.
TEST_F(DbfTest, FileShorterThanItsHeaderCountIsDamaged) {
  makePeople("osoby", 4);
  const std::string good = bytes("osoby.dbf");  // header 162, record 70, count 4, end marker at 442
  makePeople("pusty", 0);
  const std::string empty = bytes("pusty.dbf");
  const size_t header = 162, record = 70;
  // Writes count little-endian into bytes 4 to 7 of a copy.
  auto withCount = [](std::string f, uint32_t count) {
    for (int i = 0; i < 4; ++i) f[4 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
    return f;
  };
  const std::initializer_list<OpenMode> modes = {OpenMode::Exclusive, OpenMode::Shared, OpenMode::ReadOnly};
  struct Case {
    const char* what;
    std::string file;
  };
  const Case damaged[] = {
      {"cut inside the third record", good.substr(0, header + 2 * record + 30)},
      {"cut inside the last record", good.substr(0, header + 4 * record - 1)},
      {"the last record missing", good.substr(0, header + 3 * record)},
      {"the last two records missing, the end marker after the others", good.substr(0, header + 2 * record) + '\x1A'},
      {"the header alone", good.substr(0, header)},
      {"the header and the end marker alone", good.substr(0, header) + '\x1A'},
      {"count one past the records", withCount(good, 5)},
      // 61356676 x 70 is 24 past 2^32: a count multiplied in 32 bits passes.
      {"count whose bytes overflow 32 bits", withCount(good, 61356676)},
      {"count 2^32 - 1", withCount(good, 0xFFFFFFFF)},
  };
  for (const Case& c : damaged) {
    writeBytes("zly.dbf", c.file);
    expectDamaged("zly", modes, c.what);
    EXPECT_EQ(bytes("zly.dbf"), c.file) << c.what;
  }

  struct Whole {
    const char* what;
    std::string file;
    std::vector<int> records;
  };
  // A count below the records present gives way to the file size, and a tail shorter than a record
  // ("   5osoba", 9 bytes) is not read as one.
  const Whole whole[] = {
      {"no end marker", good.substr(0, header + 4 * record), {1, 2, 3, 4}},
      {"the header alone, count 0", empty.substr(0, header), {}},
      {"the header and the end marker, count 0", empty, {}},
      {"count behind two appended records", withCount(good, 2), {1, 2, 3, 4}},
      {"part of a record after the counted ones", good.substr(0, header + 4 * record) + "   5osoba", {1, 2, 3, 4}},
  };
  for (const Whole& c : whole) {
    writeBytes("dobry.dbf", c.file);
    for (OpenMode mode : modes) {
      std::unique_ptr<Table> t;
      EXPECT_EQ(failureOf([&] { t = Table::open(at("dobry"), mode); }), std::nullopt) << c.what;
      if (!t) continue;
      EXPECT_EQ(t->recordCount(), c.records.size()) << c.what;
      EXPECT_EQ(walk(*t), c.records) << c.what;
    }
    // The opens that succeed, in every mode, also leave the file unchanged.
    EXPECT_EQ(bytes("dobry.dbf"), c.file) << c.what;
  }
}

// A descriptor that cannot be right (a type other than C, N, D, L and M, a
// width or decimals its type cannot have, a name that is empty, fills all
// 11 bytes without a zero byte, holds other bytes than letters, digits and
// "_", or repeats another field's name)
// makes the table damaged: no open reads it, and it stays as it was. The
// widths are changed in pairs that keep the record length, so that only the
// descriptor is wrong. What common writers put in descriptors opens.
TEST_F(DbfTest, DescriptorsMustBeRight) {
  // Descriptors at 32 + 32 i: NR N6.2, NAZWA C60, DATA D8, AKT L1, OPIS M10.
  enum { kNr, kNazwa, kData, kAkt, kOpis };
  // The record is 1 + 6 + 60 + 8 + 1 + 10 = 86 bytes.
  const std::vector<Field> fields = {
      {"nr", 'N', 6, 2}, {"nazwa", 'C', 60, 0}, {"data", 'D', 8, 0}, {"akt", 'L', 1, 0}, {"opis", 'M', 10, 0}};
  Table::create(at("karta"), fields);
  {
    auto t = Table::open(at("karta"), OpenMode::Exclusive);
    t->appendBlank();
    t->setNumber("nr", 1.5);
    t->setText("nazwa", "pierwsza");
    t->setText("opis", "notatka");
  }
  const std::string good = bytes("karta.dbf"), memo = bytes("karta.dbt");
  // Each change overwrites bytes at offset `at` of descriptor `field`, which starts at 32 + 32 ×
  // field; offset 0 is the name, 11 the type, 16 the width and 17 the decimals.
  auto with = [&](std::initializer_list<std::tuple<int, size_t, std::string_view>> changes) {
    std::string f = good;
    for (auto [field, at, b] : changes) f.replace(32 + 32 * field + at, b.size(), b);
    return f;
  };
  using std::string_view;
  const string_view zero("\0", 1);
  struct Case {
    const char* what;
    std::string file;
  };
  // Width pairs keep the record length: a date 9 wide with NAZWA 0x3B = 59 wide gives 9 + 59 = 8 +
  // 60; a memo must be 10 wide, so a 60-wide one is damage, and N 6 may not have 6 or 7 decimals.
  const Case damaged[] = {
      {"type F", with({{kNazwa, 11, "F"}})},
      {"type X", with({{kNazwa, 11, "X"}})},
      {"type zero", with({{kNazwa, 11, zero}})},
      {"60-wide text turned memo", with({{kNazwa, 11, "M"}})},
      {"name of another field", with({{kNazwa, 0, string_view("DATA\0\0", 6)}})},
      {"name of another field in other case", with({{kNazwa, 0, string_view("Data\0\0", 6)}})},
      {"name with a Mazovia letter", with({{kNazwa, 0, "NA\x8fWA"}})},
      {"name with a blank", with({{kNazwa, 0, "NA WA"}})},
      {"name with a hyphen", with({{kNazwa, 0, "NA-WA"}})},
      {"empty name", with({{kNazwa, 0, zero}})},
      {"name of 11 characters, no zero byte", with({{kNazwa, 0, "NAZWA_12345"}})},
      {"date 9 wide", with({{kData, 16, "\x09"}, {kNazwa, 16, "\x3B"}})},
      {"logical 2 wide", with({{kAkt, 16, "\x02"}, {kNazwa, 16, "\x3B"}})},
      {"memo pointer 11 wide", with({{kOpis, 16, "\x0B"}, {kNazwa, 16, "\x3B"}})},
      {"decimals on a date", with({{kData, 17, "\x02"}})},
      {"decimals on a logical", with({{kAkt, 17, "\x01"}})},
      {"decimals on a memo pointer", with({{kOpis, 17, "\x01"}})},
      {"decimals as wide as the number", with({{kNr, 17, "\x06"}})},
      {"decimals wider than the number", with({{kNr, 17, "\x07"}})},
  };
  for (const Case& c : damaged) {
    writeBytes("zly.dbf", c.file);
    // The memo file is written with each case and must stay as it was too.
    writeBytes("zly.dbt", memo);
    expectDamaged("zly", {OpenMode::Exclusive, OpenMode::Shared, OpenMode::ReadOnly}, c.what);
    EXPECT_EQ(bytes("zly.dbf"), c.file) << c.what;
    EXPECT_EQ(bytes("zly.dbt"), memo) << c.what;
  }

  // Lower-case names and types, digits and "_" in names, bytes after a name's zero byte, and a
  // name filling 10 of the 11 bytes all open.
  const Case fine[] = {
      {"as written here", good},
      {"lower-case names", with({{kNr, 0, "nr"}, {kNazwa, 0, "nazwa"}, {kOpis, 0, "opis"}})},
      {"lower-case types", with({{kNr, 11, "n"}, {kNazwa, 11, "c"}, {kData, 11, "d"}})},
      {"name with a digit and _", with({{kNazwa, 0, "NAZWA_2"}})},
      {"bytes after the name's zero byte", with({{kNr, 0, string_view("NR\0XYZ\x8f", 7)}})},
      {"name of all 10 characters", with({{kNazwa, 0, "NAZWA_1234"}})},
  };
  for (const Case& c : fine) {
    writeBytes("dobry.dbf", c.file);
    writeBytes("dobry.dbt", memo);
    std::unique_ptr<Table> t;
    EXPECT_EQ(failureOf([&] { t = Table::open(at("dobry"), OpenMode::Exclusive); }), std::nullopt) << c.what;
    if (!t) continue;
    t->goTop();
    EXPECT_EQ(t->number(kNr), 1.5) << c.what;
    EXPECT_EQ(t->text(kNazwa).substr(0, 8), "pierwsza") << c.what;
    EXPECT_EQ(t->text(kOpis), "notatka") << c.what;
  }
}

// A memo field holds its block number in digits and blanks; anything else
// there is damage of the table, which reading the field or taking the
// record for an append reports naming the table, never as an empty memo.
TEST_F(DbfTest, MemoPointerMustHoldDigitsAndBlanks) {
  Table::create(at("karta"), {{"nr", 'N', 3, 0}, {"opis", 'M', 10, 0}});
  {
    auto t = Table::open(at("karta"), OpenMode::Exclusive);
    t->appendBlank();
    t->setText("opis", "notatka");
  }
  const std::string good = bytes("karta.dbf"), memo = bytes("karta.dbt");
  // 32 + 2 × 32 + 2 = 98 bytes of header, then the deletion flag and NR's 3 bytes put record 1's
  // OPIS at 102.
  const size_t pointer = 32 + 2 * 32 + 2 + 1 + 3;  // record 1's OPIS
  ASSERT_EQ(good.substr(pointer, 10), "         1");
  // A trailing letter, letters among digits, and all zero bytes each count as damage.
  for (std::string_view bad : {std::string_view("        1X"), std::string_view("1 2 3 ABCD"), std::string_view("\0\0\0\0\0\0\0\0\0\0", 10)}) {
    std::string file = good;
    file.replace(pointer, 10, bad);
    writeBytes("karta.dbf", file);
    auto t = Table::open(at("karta"), OpenMode::ReadOnly);
    t->goTop();
    try {
      t->text("opis");
      ADD_FAILURE() << "read as a memo";
    } catch (const FailureError& e) {
      EXPECT_EQ(e.failure().kind, FailureKind::Damaged);
      EXPECT_EQ(e.failure().file, at("karta.dbf"));
    }
    t->close();
    Table::create(at("cel"), {{"nr", 'N', 3, 0}, {"opis", 'M', 10, 0}});
    auto target = Table::open(at("cel"), OpenMode::Exclusive);
    try {
      // Taking the record for an append fails the same way, naming the source table, and leaves
      // the target without records and both source files unchanged.
      target->appendFrom(at("karta"), {});
      ADD_FAILURE() << "appended";
    } catch (const FailureError& e) {
      EXPECT_EQ(e.failure().kind, FailureKind::Damaged);
      EXPECT_EQ(e.failure().file, at("karta.dbf"));
    }
    EXPECT_EQ(target->recordCount(), 0u);
    EXPECT_EQ(bytes("karta.dbf"), file);
    EXPECT_EQ(bytes("karta.dbt"), memo);
  }
  // Blanks and digits anywhere in the field read as the block number.
  std::string spaced = good;
  spaced.replace(pointer, 10, "1         ");
  writeBytes("karta.dbf", spaced);
  auto t = Table::open(at("karta"), OpenMode::ReadOnly);
  t->goTop();
  EXPECT_EQ(t->text("opis"), "notatka");
}

TEST_F(DbfTest, AcceptedVersionBytesOpen) {
  makePeople("osoby", 1);
  std::string f = bytes("osoby.dbf");
  // Each version byte is written into the same good file, which must then open and close in shared
  // mode.
  for (unsigned char v : {0x03, 0x83, 0x06, 0x30, 0x31, 0x86, 0xE5, 0xE6, 0xF5, 0xF6}) {
    f[0] = static_cast<char>(v);
    writeBytes("osoby.dbf", f);
    EXPECT_EQ(failureOf([&] { Table::open(at("osoby"), OpenMode::Shared)->close(); }), std::nullopt) << int(v);
  }
}

TEST_F(DbfTest, NamesResolveWithoutRegardToCase) {
  std::filesystem::create_directory(at("Dorv12"));
  makePeople("Dorv12/BAZA.DBF", 2);
  // Backslashes and a different case find the directory and file as spelled on disk, and path()
  // returns that spelling.
  auto t = Table::open(dir_ + "\\dorv12\\baza", OpenMode::Shared);
  EXPECT_EQ(t->path(), at("Dorv12/BAZA.DBF"));
  EXPECT_EQ(t->recordCount(), 2u);
  t->close();
  // Rewriting keeps the existing spelling.
  Table::create(dir_ + "\\DORV12\\Baza", people());
  EXPECT_TRUE(std::filesystem::exists(at("Dorv12/BAZA.DBF")));
  EXPECT_FALSE(std::filesystem::exists(at("Dorv12/Baza.dbf")));
}

TEST_F(DbfTest, CreateFromStructureCopiesFieldsAndOverwrites) {
  Table::create(at("wzor"), {{"nr", 'N', 6, 2}, {"opis", 'M', 10, 0}, {"kod", 'C', 300, 0}});
  makePeople("kopia", 3);
  auto w = Table::open(at("wzor"), OpenMode::ReadOnly);
  // Fields from an open table's layout recreate the same descriptors, and creating over KOPIA
  // drops its three records.
  Table::create(at("kopia"), w->layout().fields());
  // Bytes 8 to 11, the header and record lengths, and everything from 32 on match; bytes 1 to 7,
  // date and count, are not compared.
  EXPECT_EQ(bytes("kopia.dbf").substr(8, 4), bytes("wzor.dbf").substr(8, 4));
  EXPECT_EQ(bytes("kopia.dbf").substr(32), bytes("wzor.dbf").substr(32));
  // A memo field makes create write a fresh 512-byte .dbt as well.
  EXPECT_EQ(bytes("kopia.dbt").size(), 512u);
  auto k = Table::open(at("kopia"), OpenMode::Shared);
  EXPECT_EQ(k->recordCount(), 0u);
  EXPECT_EQ(k->field(0).decimals, 2);
}

TEST_F(DbfTest, AppendFromCopiesByNameWithConditionAndMemo) {
  std::filesystem::create_directory(at("Stare"));
  Table::create(at("Stare/ZRODLO.DBF"),
                {{"nr", 'N', 4, 0}, {"nazwa", 'C', 20, 0}, {"opis", 'M', 10, 0}, {"tylkoz", 'C', 5, 0}});
  {
    auto s = Table::open(at("Stare/ZRODLO.DBF"), OpenMode::Exclusive);
    for (int i = 1; i <= 4; ++i) {
      s->appendBlank();
      s->setNumber("nr", i);
      s->setText("nazwa", "nazwa numer " + std::to_string(i));
      s->setText("opis", i == 2 ? "" : "opis " + std::string(600, 'a' + i));
      s->setText("tylkoz", "zzzzz");
      if (i == 4) s->markDeleted();
    }
  }
  Table::create(at("cel"), {{"nazwa", 'C', 10, 0}, {"NR", 'N', 6, 1}, {"Opis", 'M', 10, 0}, {"tylkoc", 'C', 3, 0}});
  auto t = Table::open(at("cel"), OpenMode::Exclusive);
  // Fields match by name whatever the case; the condition drops nr 3 and deleted record 4 is not
  // copied, leaving nr 1 and 2.
  t->appendFrom(dir_ + "\\stare\\zrodlo", [](const Table& s) { return s.number("nr") != 3; });
  ASSERT_EQ(t->recordCount(), 2u);
  t->goTop();
  // Text is cut to the target's 10 bytes.
  EXPECT_EQ(t->text("nazwa"), "nazwa nume");
  // NR 1 is written again in the target's N 6.1 form.
  EXPECT_EQ(t->raw(1), "   1.0");
  // 'a' + 1 is 'b' for record 1's 600-character memo.
  EXPECT_EQ(t->text("opis"), "opis " + std::string(600, 'b'));
  // A target field with no namesake in the source stays blank, and the source's TYLKOZ is left
  // out.
  EXPECT_EQ(t->text("tylkoc"), "   ");
  t->skip();
  EXPECT_EQ(t->number("nr"), 2);
  EXPECT_EQ(t->raw(2), "          ");  // no memo stays no memo
  t->close();

  auto again = Table::open(at("cel"), OpenMode::Exclusive);
  EXPECT_EQ(failureOf([&] { again->appendFrom(at("nieistnieje")); }), FailureKind::Missing);
}

TEST_F(DbfTest, LocateAndDeleteWhere) {
  makePeople("osoby", 6);
  auto t = Table::open(at("osoby"), OpenMode::Exclusive);
  EXPECT_TRUE(t->locate([](const Table& r) { return r.number("nr") == 4; }));
  EXPECT_EQ(t->recno(), 4u);
  EXPECT_TRUE(t->found());
  // A failed locate leaves the table at end of file with found() false.
  EXPECT_FALSE(t->locate([](const Table& r) { return r.number("nr") == 40; }));
  EXPECT_TRUE(t->eof());
  EXPECT_FALSE(t->found());
  // deleteWhere marks the even numbers 2, 4 and 6.
  t->deleteWhere([](const Table& r) { return static_cast<int>(r.number("nr")) % 2 == 0; });
  EXPECT_EQ(walk(*t), (std::vector<int>{1, 3, 5}));
}

TEST_F(DbfTest, LargeTablePassUsesBlocksBothWays) {
  Table::create(at("duza"), {{"nr", 'N', 7, 0}, {"txt", 'C', 100, 0}});
  auto t = Table::open(at("duza"), OpenMode::Exclusive);
  const int n = 3000;  // several record blocks
  for (int i = 1; i <= n; ++i) {
    t->appendBlank();
    t->setNumber(0, i);
  }
  // Records are 1 + 7 + 100 = 108 bytes; each change is written back as the forward pass moves on.
  for (t->goTop(); !t->eof(); t->skip()) t->setText(1, "x" + std::to_string(t->recno()));
  t->close();
  t = Table::open(at("duza"), OpenMode::Shared);
  int expect = n;
  // A shared reverse pass over every block must read back n down to 1, each with the text it got.
  for (t->goBottom(); !t->bof(); t->skip(-1)) {
    ASSERT_EQ(t->number(0), expect);
    std::string want = "x" + std::to_string(expect);
    want.resize(100, ' ');
    ASSERT_EQ(t->text(1), want);
    --expect;
  }
  EXPECT_EQ(expect, 0);
}

}  // namespace
}  // namespace platform::table

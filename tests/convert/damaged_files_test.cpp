// Damaged table and memo files met by the conversion: the failure names the
// file, nothing of that table is changed, and once the good file is back
// the next run ends as one clean conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string_view>
#include <tuple>

#include "platform/failure/failure.h"
#include "platform/table/dbf.h"
#include "platform/table/value.h"
#include "platform/fs/durable.h"
#include "platform/runtime/coding.h"
#include "tests/convert/reference_office.h"
#include "tests/start/reference_fixture.h"
#include "tests/support/table_files.h"
#include "tools/sample/expect.h"
#include "tools/sample/office.h"

namespace convert::testing {
namespace {

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string withCounter(std::string bytes, size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// The table file `good` cut `into` bytes into its record `n` (from 1), its
// header as it was, still counting every record.
std::string cutInRecord(const std::string& good, uint32_t n, size_t into) {
  const size_t header = platform::runtime::coding::get16(good.data() + 8);
  const size_t record = platform::runtime::coding::get16(good.data() + 10);
  return good.substr(0, header + (n - 1) * record + into);
}

uint32_t headerCount(const std::string& table) { return platform::runtime::coding::get32(table.data() + 4); }

// Three firms: the firm list holds firm 3, firm 1, the deleted firm 4 and
// firm 2, in this order.
class DamagedFilesTest : public ReferenceOfficeTest {
 protected:
  DamagedFilesTest() : ReferenceOfficeTest(1, 3) {}
};

// The first live record's memo field of "dorv1/wzswiad" pointing past the
// end of its memo file.
std::string memoPointerPastTheEnd(const std::string& office) {
  namespace table = platform::table;
  const std::string path = office + "/dorv1/wzswiad.dbf";
  std::string bytes = test_support::fileBytes(path);
  auto t = table::Table::open(path, table::OpenMode::ReadOnly);
  const int field = t->fieldIndex("tresc");
  EXPECT_GE(field, 0);
  t->goTop();
  const size_t header = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
  const size_t at = header + (t->recno() - 1) * static_cast<size_t>(t->layout().recordLength()) + t->field(field).offset;
  std::memcpy(bytes.data() + at, "     99999", 10);
  return bytes;
}

// The table file with bytes `b` put at `at` of the descriptor of field
// `field` (from 0). The fields of "wzswiad": MIEJSC C25, PRACOD C50,
// ADRPRACOD C50, TRESC M10, SAD C50, NOTATKA C24, KWOTA N12, DATAZM D8,
// AKTYWNY L1, NOTATKAM M10.
std::string withDescriptor(std::string good, std::initializer_list<std::tuple<int, size_t, std::string_view>> changes) {
  for (auto [field, at, b] : changes) good.replace(32 + 32 * field + at, b.size(), b);
  return good;
}

// The first live record's memo field of "dorv1/wzswiad" holding a letter
// among its digits.
std::string memoPointerWithALetter(const std::string& office) {
  std::string bytes = memoPointerPastTheEnd(office);
  const size_t at = bytes.find("     99999");
  bytes.replace(at, 10, "    1X    ");
  return bytes;
}

// The memo file "dorv1/wzswiad.dbt" cut one byte before the end of the text
// of its last memo, a live record's: still as long as the blocks its header
// counts, so that only the missing end mark shows the cut.
std::string cutInsideLastLiveMemo(const std::string& office, const std::string& good) {
  namespace table = platform::table;
  auto t = table::Table::open(office + "/dorv1/wzswiad.dbf", table::OpenMode::ReadOnly);
  uint64_t last = 0;
  for (t->goTop(); !t->eof(); t->skip()) {
    if (t->deleted()) continue;
    for (int i = 0; i < t->fieldCount(); ++i)
      if (t->field(i).type == 'M') last = std::max(last, table::decodeMemoBlock(t->raw(i)).value_or(0));
  }
  const size_t end = good.find('\x1A', last * 512);  // where its text ends
  const uint32_t next = platform::runtime::coding::get32(good.data());
  EXPECT_TRUE(last > 0 && end == good.rfind("\x1A\x1A") && end - 1 > (next - 1) * 512u) << last << " " << end;
  return good.substr(0, end - 1);
}

TEST_F(DamagedFilesTest, DamagedFileStopsTheRunUntouchedAndTheRunAfterItsRepairIsClean) {
  struct Case {
    const char* what;
    const char* file;     // the file damaged, in the office
    const char* named;    // the file the failure names
    const char* other;    // the table's other file, unchanged too (empty: none)
    std::function<std::string(const std::string& office, const std::string& good)> damage;
    bool fails = true;    // false: converted as the good file is
  };
  const Case cases[] = {
      {"memo file cut to 0 bytes", "dorv1/wzswiad.dbt", "dorv1/wzswiad.dbt", "dorv1/wzswiad.dbf",
       [](const std::string&, const std::string&) { return std::string(); }},
      {"memo file cut to 1 byte", "dorv1/wzswiad.dbt", "dorv1/wzswiad.dbt", "dorv1/wzswiad.dbf",
       [](const std::string&, const std::string& good) { return good.substr(0, 1); }},
      {"next free block 2^31", "dorv1/wzswiad.dbt", "dorv1/wzswiad.dbt", "dorv1/wzswiad.dbf",
       [](const std::string&, const std::string& good) { return withCounter(good, 0, 0x80000000u, 4); }},
      {"next free block 0", "dorv1/wzswiad.dbt", "dorv1/wzswiad.dbt", "dorv1/wzswiad.dbf",
       [](const std::string&, const std::string& good) { return withCounter(good, 0, 0, 4); }},
      {"memo pointer past the end", "dorv1/wzswiad.dbf", "dorv1/wzswiad.dbt", "dorv1/wzswiad.dbt",
       [](const std::string& office, const std::string&) { return memoPointerPastTheEnd(office); }},
      {"memo file cut inside a live memo's text", "dorv1/wzswiad.dbt", "dorv1/wzswiad.dbt", "dorv1/wzswiad.dbf",
       [](const std::string& office, const std::string& good) { return cutInsideLastLiveMemo(office, good); }},
      {"table header length 65", "bazskarb.dbf", "bazskarb.dbf", "bazskarb.ntx",
       [](const std::string&, const std::string& good) { return withCounter(good, 8, 65, 2); }},
      // Damaged descriptors: a listed field read under another type, the
      // wrong field converted, or its texts read as memo block numbers.
      {"listed field of type F", "dorv1/wzswiad.dbf", "dorv1/wzswiad.dbf", "dorv1/wzswiad.dbt",
       [](const std::string&, const std::string& good) { return withDescriptor(good, {{1, 11, "F"}}); }},
      {"listed field of type X", "dorv1/wzswiad.dbf", "dorv1/wzswiad.dbf", "dorv1/wzswiad.dbt",
       [](const std::string&, const std::string& good) { return withDescriptor(good, {{0, 11, "X"}}); }},
      {"listed field's name of invalid bytes", "dorv1/wzswiad.dbf", "dorv1/wzswiad.dbf", "dorv1/wzswiad.dbt",
       [](const std::string&, const std::string& good) { return withDescriptor(good, {{1, 0, "PR\x8f\xa0OD"}}); }},
      {"listed field named as another field", "dorv1/wzswiad.dbf", "dorv1/wzswiad.dbf", "dorv1/wzswiad.dbt",
       [](const std::string&, const std::string& good) {
         return withDescriptor(good, {{1, 0, std::string_view("SAD\0\0\0", 6)}});
       }},
      {"50-wide text field turned memo", "dorv1/wzswiad.dbf", "dorv1/wzswiad.dbf", "dorv1/wzswiad.dbt",
       [](const std::string&, const std::string& good) { return withDescriptor(good, {{4, 11, "M"}}); }},
      {"date 9 wide", "dorv1/wzswiad.dbf", "dorv1/wzswiad.dbf", "dorv1/wzswiad.dbt",
       [](const std::string&, const std::string& good) {
         return withDescriptor(good, {{7, 16, "\x09"}, {5, 16, "\x17"}});
       }},
      {"decimals on a date", "dorv1/wzswiad.dbf", "dorv1/wzswiad.dbf", "dorv1/wzswiad.dbt",
       [](const std::string&, const std::string& good) { return withDescriptor(good, {{7, 17, "\x02"}}); }},
      {"memo pointer with a letter", "dorv1/wzswiad.dbf", "dorv1/wzswiad.dbf", "dorv1/wzswiad.dbt",
       [](const std::string& office, const std::string&) { return memoPointerWithALetter(office); }},
      {"table record length one more than its fields", "dorv1/wzswiad.dbf", "dorv1/wzswiad.dbf",
       "dorv1/wzswiad.dbt",
       [](const std::string&, std::string good) {
         good[10] = static_cast<char>(good[10] + 1);
         return good;
       }},
      // Tables shorter than their headers say: read as they are, the firms
      // and records past the cut would be left out without a word.
      {"firm list cut inside its third record", "bazza.dbf", "bazza.dbf", "",
       [](const std::string&, const std::string& good) {
         EXPECT_EQ(headerCount(good), 4u);
         return cutInRecord(good, 3, 100);  // firm 2 past the cut
       }},
      {"firm table cut to half its records", "dorv1/baza.dbf", "dorv1/baza.dbf", "",
       [](const std::string&, const std::string& good) {
         return cutInRecord(good, headerCount(good) / 2 + 1, 0);
       }},
      // Not damaged: a counter behind the blocks the file holds. New memos go
      // to its end, and the memos of deleted records stay as they were.
      {"next free block 1", "dorv1/wzswiad.dbt", "", "",
       [](const std::string&, const std::string& good) { return withCounter(good, 0, 1, 4); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string office = dir + "/office";
    fs::remove_all(office);
    fs::copy(source, office, fs::copy_options::recursive);
    const std::string path = office + "/" + c.file;
    const std::string good = test_support::fileBytes(path);
    const std::string damaged = c.damage(office, good);
    ASSERT_NE(damaged, good);
    writeFile(path, damaged);

    if (!c.fails) {
      ASSERT_EQ(runDriverInChild(office), 0);
      auto differences = compareTrees(reference, office);
      EXPECT_TRUE(differences.empty()) << lines(differences);
      continue;
    }
    const std::string other = *c.other ? test_support::fileBytes(office + "/" + c.other) : "";
    const RunEnd end = runNotingFailure(office);
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.kind, "damaged file");
    // The box says the conversion is unfinished and what must stay.
    EXPECT_NE(end.what.find("nie usuwaj konwersja.jrn, katalogu konwersja.tmp ani zbior~ow *.new"), std::string::npos)
        << end.what;
    EXPECT_TRUE(fs::exists(end.file) && fs::equivalent(end.file, office + "/" + c.named)) << end.file;
    EXPECT_EQ(test_support::fileBytes(path), damaged);
    if (*c.other) {
      EXPECT_EQ(test_support::fileBytes(office + "/" + c.other), other);
    }
    // The texts are still recorded as Mazovia, and the journal stays for
    // the next run.
    EXPECT_EQ(test_support::fileBytes(office + "/polli.mem"), test_support::fileBytes(source + "/polli.mem"));
    EXPECT_TRUE(fs::exists(office + "/konwersja.jrn"));

    writeFile(path, good);
    ASSERT_EQ(runDriverInChild(office), 0);
    auto differences = compareTrees(reference, office);
    EXPECT_TRUE(differences.empty()) << lines(differences);
  }
}

// The help table is packed by the start of every run, before the
// conversion: cut inside its last record, it stops the real program in the
// failure box naming it before anything is written (no journal, "polli.mem"
// still at Mazovia), and once the good table is back the run is one clean
// conversion.
class DamagedInstallationTest : public start::testing::ReferenceRunTest {};

TEST_F(DamagedInstallationTest, HelpTableCutInsideItsLastRecordStopsTheRunBeforeAnythingChanges) {
  using start::testing::snapshot;
  const std::string help = (dir / "help.dbf").string();
  const std::string good = test_support::fileBytes(help);
  const std::string cut = cutInRecord(good, headerCount(good), 7);
  writeFile(help, cut);
  const auto before = snapshot(dir);

  const start::testing::RunResult r = run();  // Esc in the failure box: Quit
  EXPECT_EQ(r.exitCode, 1) << r.errors;
  EXPECT_EQ(r.screensShowing("Zbiór: help.dbf"), 1) << r.screens;
  auto after = snapshot(dir);
  EXPECT_NE(after["error.log"].find("help.dbf"), std::string::npos) << after["error.log"];
  EXPECT_EQ(after.erase("error.log"), 1u);
  EXPECT_EQ(start::testing::changed(before, after), "");
  EXPECT_FALSE(fs::exists(dir / "konwersja.jrn"));

  writeFile(help, good);
  fs::remove(dir / "error.log");
  const start::testing::RunResult again = run();
  EXPECT_EQ(again.exitCode, 0) << again.errors;
  expectOneCleanConversion();
}

}  // namespace
}  // namespace convert::testing

// Which files of an office are tables of the conversion, and each of them
// once: a file named like no table of the lists stays as it is, also
// through an interrupted run and the run that finishes it; a table the
// lists name twice (a month, a firm, a firm directory under two names) is
// converted once, with no question on the screen.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "convert/journal.h"
#include "platform/table/dbf.h"
#include "tests/convert/reference_office.h"
#include "tests/support/table_files.h"

namespace convert::testing {
namespace {

using test_support::Record;

class ListedTablesTest : public ReferenceOfficeTest {
 protected:
  ListedTablesTest() : ReferenceOfficeTest(2) {}

  // The host path of `name` (relative to `office`, any letter case).
  static std::string inOffice(const std::string& office, const std::string& name) {
    fs::path at = office;
    for (const fs::path& part : fs::path(name)) {
      fs::path found = at / part;
      for (const auto& e : fs::directory_iterator(at))
        if (strcasecmp(e.path().filename().c_str(), part.c_str()) == 0) found = e.path();
      at = found;
    }
    return at.string();
  }

  // Appends to the table `name` of `office` a record of `values`, marked
  // deleted when `deleted`.
  static void append(const std::string& office, const std::string& name, const Record& values, bool deleted) {
    auto t = platform::table::Table::open(inOffice(office, name + ".dbf"), platform::table::OpenMode::Exclusive);
    t->appendBlank();
    for (const auto& [field, value] : values) t->set(field, value);
    if (deleted) t->markDeleted();
    t->close();
  }

  // The last record of the table file at `path` live again, its deletion
  // flag alone changed.
  static void reviveLast(const std::string& path) {
    std::string bytes = test_support::fileBytes(path);
    auto number = [&](size_t at, size_t n) {
      uint32_t v = 0;
      for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
      return v;
    };
    const uint32_t count = number(4, 4), header = number(8, 2), length = number(10, 2);
    ASSERT_GT(count, 0u);
    bytes[header + static_cast<size_t>(count - 1) * length] = ' ';
    test_support::writeFile(path, bytes);
  }

  // Runs the driver in `office` to its end, failing when a question or a
  // message came up on the screen.
  int runWithoutQuestions(const std::string& office, Point point = Point::TableClosed, int after = 0) {
    AroundDriver around;
    around.after = [this] {
      if (shown("Brak dost") != 0 || shown("Konwersja baz nie") != 0) ::_exit(9);
    };
    return runDriverInChild(office, point, after, around);
  }
};

// A file in a firm directory whose name starts like a monthly family's but
// goes on with no month code: the run leaves it as it is, its interruption
// leaves a journal that the next run reads, and that run finishes exactly.
// So does a month record naming such a "month".
TEST_F(ListedTablesTest, AFileNamedLikeNoMonthStaysAsItIsThroughAnInterruption) {
  const struct {
    const char* file;
    const char* month;  // a month record naming it; none: null
    Point point;
    int after;
  } cases[] = {
      {"za maj.dbf", nullptr, Point::TableClosed, 18},  // after the office-wide tables
      {"lum07 1.dbf", nullptr, Point::TableReplaced, 29},  // amid the firm tables
      {"za maj.dbf", " maj", Point::TableClosed, 40},   // amid the monthly tables
      {"LUM07 1.DBF", "07 1", Point::TableClosed, 18},
      {"za\xa0maj.dbf", "\xa0maj", Point::TableClosed, 18},  // a byte above 127
      {"skpl07ab.dbf", "07ab", Point::TableClosed, 18},     // letters for digits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.month ? " named by a month record" : ""));
    // The stray file holds a table of the firm, as a copy by hand would.
    auto prepare = [&](const std::string& office, bool live) {
      fs::copy_file(inOffice(office, "dorv1/lum0701.dbf"), office + "/dorv1/" + c.file);
      if (c.month) append(office, "dorv1/miesiace", {{"MIESIAC", test_support::txt(c.month)}}, !live);
    };
    // The same office with the month record marked deleted, converted
    // without a break: a run passes over deleted records.
    const std::string expected = copyOfSource("expected");
    prepare(expected, false);
    ASSERT_EQ(runDriverInChild(expected), 0);
    if (c.month) reviveLast(inOffice(expected, "dorv1/miesiace.dbf"));
    const std::string stray = test_support::fileBytes(expected + "/dorv1/" + c.file);

    const std::string office = copyOfSource("office");
    prepare(office, true);
    ASSERT_EQ(runDriverInChild(office, c.point, c.after), kCrashed);
    ASSERT_TRUE(fs::exists(office + "/" + std::string(kJournalFile)));
    const RunEnd end = runNotingFailure(office);
    EXPECT_EQ(end.status, 0) << end.file << ": " << end.what;
    EXPECT_FALSE(fs::exists(office + "/" + std::string(kJournalFile)));
    EXPECT_EQ(test_support::fileBytes(office + "/dorv1/" + c.file), stray) << "the stray file was written";
    auto differences = compareTrees(expected, office);
    EXPECT_TRUE(differences.empty()) << lines(differences);
  }
}

// The lists name one table twice: the run converts it once, asks nothing,
// and ends with the office as if it were named once; so does a run that
// finishes an interrupted one.
TEST_F(ListedTablesTest, ATableNamedTwiceIsConvertedOnce) {
  const struct {
    const char* what;
    const char* table;  // the list that names it again
    Record record;
    const char* link;  // a firm directory that is dorv1 under another name; none: null
  } cases[] = {
      {"a month named twice", "dorv1/miesiace", {{"MIESIAC", test_support::txt("0701")}}, nullptr},
      {"a month named twice, the later one", "dorv1/miesiace", {{"MIESIAC", test_support::txt("0702")}}, nullptr},
      {"a firm named by two firm records", "bazza", {{"NR", test_support::num(1)}}, nullptr},
      {"a firm directory under a second name", "bazza", {{"NR", test_support::num(7)}}, "dorv7"},
  };
  const struct {
    const char* what;
    Point point;
    int after;
  } runs[] = {
      {"without a break", Point::TableClosed, 0},
      {"ended amid the firm tables", Point::TableReplaced, 29},
      {"ended amid the monthly tables", Point::TableClosed, 60},
  };
  for (const auto& c : cases) {
    auto prepare = [&](const std::string& office, bool live) {
      if (c.link) fs::create_directory_symlink("dorv1", office + "/" + c.link);
      append(office, c.table, c.record, !live);
    };
    const std::string expected = copyOfSource("expected");
    prepare(expected, false);
    ASSERT_EQ(runDriverInChild(expected), 0);
    reviveLast(inOffice(expected, std::string(c.table) + ".dbf"));
    for (const auto& r : runs) {
      SCOPED_TRACE(std::string(c.what) + ", " + r.what);
      const std::string office = copyOfSource("office");
      prepare(office, true);
      if (r.after > 0 && runWithoutQuestions(office, r.point, r.after) != kCrashed) {
        ADD_FAILURE() << "the run did not get to where it was to end";
        continue;
      }
      EXPECT_EQ(runWithoutQuestions(office), 0) << "a question or message came up, or the run failed";
      EXPECT_FALSE(fs::exists(office + "/" + std::string(kJournalFile)));
      auto differences = compareTrees(expected, office);
      EXPECT_TRUE(differences.empty()) << lines(differences);
    }
  }
}

// One table file under two names of one firm: each name ends as if it
// were a table of its own, converted once: a hard link and a link to the
// later table are converted under each name from the same old records; a
// link to the earlier table stays, leads to the converted file and gets
// its own index files.
TEST_F(ListedTablesTest, ATableFileUnderTwoNamesIsConvertedOnceUnderEach) {
  // Firm 1 has no "lum" table in its second month.
  const struct {
    const char* what;
    std::function<void(const fs::path& first, const fs::path& second)> link;
    bool linkStays;  // the second name is still a link afterwards
  } cases[] = {
      {"a hard link", [](const fs::path& first, const fs::path& second) { fs::create_hard_link(first, second); },
       false},
      {"a link to the earlier table",
       [](const fs::path& first, const fs::path& second) { fs::create_symlink(first.filename(), second); }, true},
      {"a link to the later table",
       [](const fs::path& first, const fs::path& second) {
         fs::rename(first, second);
         fs::create_symlink(second.filename(), first);
       },
       false},
  };
  const struct {
    const char* what;
    Point point;
    int after;
  } runs[] = {
      {"without a break", Point::TableClosed, 0},
      {"ended amid the monthly tables", Point::TableClosed, 57},
  };
  // The second name a table of its own, with the same records.
  const std::string expected = copyOfSource("expected");
  const fs::path first = inOffice(expected, "dorv1/lum0701.dbf");
  ASSERT_FALSE(fs::exists(inOffice(expected, "dorv1/lum0702.dbf")));
  fs::copy_file(first, first.parent_path() / "lum0702.dbf");
  ASSERT_EQ(runDriverInChild(expected), 0);
  for (const auto& c : cases) {
    for (const auto& r : runs) {
      SCOPED_TRACE(std::string(c.what) + ", " + r.what);
      const std::string office = copyOfSource("office");
      const fs::path table = inOffice(office, "dorv1/lum0701.dbf");
      const fs::path second = table.parent_path() / "lum0702.dbf";
      c.link(table, second);
      if (r.after > 0 && runWithoutQuestions(office, r.point, r.after) != kCrashed) {
        ADD_FAILURE() << "the run did not get to where it was to end";
        continue;
      }
      EXPECT_EQ(runWithoutQuestions(office), 0) << "a question or message came up, or the run failed";
      EXPECT_FALSE(fs::exists(office + "/" + std::string(kJournalFile)));
      EXPECT_EQ(fs::is_symlink(second), c.linkStays);
      if (c.linkStays) {
        // Compared as the file it leads to.
        fs::remove(second);
        fs::copy_file(table, second);
      }
      auto differences = compareTrees(expected, office);
      EXPECT_TRUE(differences.empty()) << lines(differences);
    }
  }
}

}  // namespace
}  // namespace convert::testing

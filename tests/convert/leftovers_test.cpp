// What an earlier conversion left that does not fit the files beside it: a
// journal whose tables were put back from a backup, a journal of another
// installation or of another format, a file where the spare folder goes.
// The run stops before it changes anything, naming the table or the file;
// once the operator does what the box says, the next run converts exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "convert/journal.h"
#include "tests/convert/reference_office.h"

namespace convert::testing {
namespace {

constexpr std::string_view kSpares = "konwersja.tmp";

class LeftoversTest : public ReferenceOfficeTest {
 protected:
  LeftoversTest() : ReferenceOfficeTest(1) {}

  std::string journalOf(const std::string& office) { return office + "/" + std::string(kJournalFile); }

  // A copy of the source whose conversion ended abruptly at `point`.
  std::string interrupted(const std::string& name, Point point, int after) {
    const std::string office = copyOfSource(name);
    EXPECT_EQ(runDriverInChild(office, point, after), kCrashed);
    EXPECT_TRUE(fs::exists(journalOf(office)));
    return office;
  }

  // The run in `office` stops at a Mismatch or Open failure naming a file
  // that `named` accepts, and changes nothing at all.
  void expectRefused(const std::string& office, const char* kind,
                     const std::function<bool(const fs::path& relative)>& named) {
    const auto before = readTree(office);
    const RunEnd end = runNotingFailure(office);
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.kind, kind);
    const fs::path relative = fs::path(end.file).lexically_normal().lexically_relative(office);
    EXPECT_TRUE(named(relative)) << end.file << ": " << end.what;
    EXPECT_TRUE(readTree(office) == before) << "the refused run changed the office";
  }

  // What the box says to do after a restore: the journal, the spare folder
  // and the new files beside the tables removed. The next run converts
  // exactly.
  void expectFinishedOnceRemoved(const std::string& office) {
    fs::remove(journalOf(office));
    fs::remove_all(office + "/" + std::string(kSpares));
    std::vector<fs::path> newFiles;
    for (const auto& e : fs::recursive_directory_iterator(office))
      if (e.path().extension() == ".new" && e.path().filename().string()[0] != '.') newFiles.push_back(e.path());
    for (const fs::path& p : newFiles) fs::remove(p);
    ASSERT_EQ(runDriverInChild(office), 0);
    auto differences = compareTrees(reference, office);
    EXPECT_TRUE(differences.empty()) << lines(differences);
  }
};

bool isTable(const fs::path& p) {
  const std::string ext = p.extension().string();
  return !p.empty() && *p.begin() != ".." && (ext == ".dbf" || ext == ".dbt");
}

// Every regular file of `from` written over its namesake in `to`, in one of
// the ways an operator puts a backup back.
enum class Restore { InPlace, InPlaceKeepingTimes, AsNewFiles };

void restoreOver(const std::string& from, const std::string& to, Restore how) {
  for (const auto& e : fs::recursive_directory_iterator(from)) {
    if (!e.is_regular_file()) continue;
    const fs::path target = fs::path(to) / fs::relative(e.path(), from);
    if (how == Restore::AsNewFiles) fs::remove(target);
    // Over an existing file the copy writes into it: its inode stays.
    fs::copy_file(e.path(), target, fs::copy_options::overwrite_existing);
    if (how == Restore::InPlaceKeepingTimes) fs::last_write_time(target, fs::last_write_time(e.path()));
  }
}

TEST_F(LeftoversTest, AJournalWhoseTablesWerePutBackFromABackupIsRefused) {
  struct Case {
    const char* what;
    Point point;
    int after;
  } points[] = {
      {"after the office-wide tables", Point::TableClosed, 18},
      // Intents only on disk: tables before it renamed into place, the
      // firm's employees just renamed, the tables after it still beside.
      {"in the middle of putting the firm tables in place", Point::TableReplaced, 29},
  };
  const struct {
    const char* what;
    Restore how;
  } restores[] = {
      {"copied over in place", Restore::InPlace},
      {"copied over in place with their times", Restore::InPlaceKeepingTimes},
      {"copied in as new files", Restore::AsNewFiles},
  };
  for (const Case& c : points) {
    for (const auto& r : restores) {
      SCOPED_TRACE(std::string(c.what) + ", " + r.what);
      const std::string office = interrupted("office", c.point, c.after);
      restoreOver(source, office, r.how);
      expectRefused(office, "files do not match", isTable);
      expectFinishedOnceRemoved(office);
    }
  }
}

TEST_F(LeftoversTest, AJournalOfAnotherInstallationOrFormatIsRefused) {
  const std::string other = interrupted("other", Point::TableClosed, 18);
  const std::string otherJournal = test_support::fileBytes(journalOf(other));
  const std::string header = otherJournal.substr(0, otherJournal.find('\n') + 1);
  struct Case {
    const char* what;
    bool converted;       // the office converted already (POL1 = 2), else the unconverted source
    std::string journal;  // the bytes of the journal put in
  } cases[] = {
      {"another installation's journal, tables recorded", false, otherJournal},
      {"another installation's journal, nothing recorded yet", false, header},
      {"another installation's journal in a converted office", true, header},
      {"a journal whose making was cut short, in a converted office", true, ""},
      {"a journal of the first format (no first line)", false, otherJournal.substr(header.size())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string office = dir + "/office";
    fs::remove_all(office);
    fs::copy(c.converted ? reference : source, office, fs::copy_options::recursive);
    std::ofstream(journalOf(office), std::ios::binary) << c.journal;
    expectRefused(office, "files do not match",
                  [](const fs::path& p) { return p == fs::path(std::string(kJournalFile)); });
    expectFinishedOnceRemoved(office);
  }
}

TEST_F(LeftoversTest, AFileWhereTheSpareFolderGoesIsRefusedBeforeAnythingChanges) {
  struct Case {
    const char* what;
    bool interruptedFirst;  // an interrupted run left a journal
  } cases[] = {
      {"before the conversion", false},
      {"while a journal is there", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string office =
        c.interruptedFirst ? interrupted("office", Point::TableClosed, 18) : copyOfSource("office");
    const std::string spares = office + "/" + std::string(kSpares);
    fs::remove_all(spares);
    std::ofstream(spares) << "not a folder";
    expectRefused(office, "cannot open",
                  [](const fs::path& p) { return p == fs::path(std::string(kSpares)); });
    fs::remove(spares);
    ASSERT_EQ(runDriverInChild(office), 0);
    auto differences = compareTrees(reference, office);
    EXPECT_TRUE(differences.empty()) << lines(differences);
  }
  // An office that has nothing to convert is not stopped by it.
  const std::string done = dir + "/done";
  fs::copy(reference, done, fs::copy_options::recursive);
  std::ofstream(done + "/" + std::string(kSpares)) << "not a folder";
  EXPECT_EQ(runDriverInChild(done), 0);
}

}  // namespace
}  // namespace convert::testing

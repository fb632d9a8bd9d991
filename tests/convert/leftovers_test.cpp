// What an earlier conversion left that does not fit the files beside it: a
// journal whose tables were put back from a backup, a journal of another
// installation or of another format, a file where the spare folder goes.
// The run stops before it changes anything, naming the table or the file;
// once the operator does what the box says, the next run converts exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "convert/journal.h"
#include "convert/leftovers.h"
#include "platform/fs/io.h"
#include "tests/convert/journal_text.h"
#include "tests/convert/reference_office.h"

namespace convert::testing {
namespace {

constexpr std::string_view kSpares = "konwersja.tmp";

bool isTable(const fs::path& p) {
  const std::string ext = p.extension().string();
  return !p.empty() && *p.begin() != ".." && (ext == ".dbf" || ext == ".dbt");
}

class LeftoversTest : public ReferenceOfficeTest {
 protected:
  LeftoversTest() : ReferenceOfficeTest(1) {}

  std::string journalOf(const std::string& office) { return office + "/" + std::string(kJournalFile); }

  // Puts `bytes` in the office as its journal, as an editor or a restore would.
  void putJournal(const std::string& office, const std::string& bytes) {
    std::ofstream(journalOf(office), std::ios::binary | std::ios::trunc) << bytes;
  }

  // A copy of the source, changed by `prepare`, whose conversion ended
  // abruptly at `point`.
  std::string interrupted(const std::string& name, Point point, int after,
                          const std::function<void(const std::string& office)>& prepare = {}) {
    const std::string office = copyOfSource(name);
    if (prepare) prepare(office);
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

  // A copy of the source changed by `prepare`, interrupted twice, with the
  // journal of the first interruption put back: the run stops with nothing
  // changed; with the newer journal put back the next run finishes exactly.
  void expectOlderJournalRefused(const std::function<void(const std::string& office)>& prepare = {}) {
    const std::string office = interrupted("office", Point::TableClosed, 18, prepare);
    const std::string older = test_support::fileBytes(journalOf(office));
    // The office-wide tables closed again, then a dozen firm tables put in place.
    ASSERT_EQ(runDriverInChild(office, Point::TableClosed, 30), kCrashed);
    const std::string newer = test_support::fileBytes(journalOf(office));
    putJournal(office, older);
    expectRefused(office, "files do not match", isTable);
    putJournal(office, newer);
    ASSERT_EQ(runDriverInChild(office), 0);
    auto differences = compareTrees(reference, office);
    EXPECT_TRUE(differences.empty()) << lines(differences);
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

// The same after the run got to its end: "polli.mem" says code page 852
// and the journal is still there (the run killed before removing it). A
// table recorded done put back from the copy made before the conversion,
// in any of the ways, is refused as before the end entry, naming it; it is
// never left in Mazovia.
TEST_F(LeftoversTest, ADoneTablePutBackAfterTheEndEntryIsRefused) {
  const struct {
    const char* what;
    Point point;
  } points[] = {
      {"polli.mem saved", Point::PolliSaved},
      {"the spare folder removed", Point::SparesRemoved},
  };
  const struct {
    const char* what;
    Restore how;
  } restores[] = {
      {"copied over in place", Restore::InPlace},
      {"copied over in place with its time", Restore::InPlaceKeepingTimes},
      {"copied in as a new file", Restore::AsNewFiles},
  };
  for (const auto& p : points) {
    for (const auto& r : restores) {
      SCOPED_TRACE(std::string(p.what) + ", " + r.what);
      const std::string office = interrupted("office", p.point, 1);
      const std::string backup = dir + "/backup";
      fs::remove_all(backup);
      fs::create_directories(backup + "/dorv1");
      fs::copy_file(source + "/dorv1/baza.dbf", backup + "/dorv1/baza.dbf");
      fs::last_write_time(backup + "/dorv1/baza.dbf", fs::last_write_time(source + "/dorv1/baza.dbf"));
      restoreOver(backup, office, r.how);
      expectRefused(office, "files do not match",
                    [](const fs::path& p) { return p == fs::path("dorv1/baza.dbf"); });
      restoreOver(source, office, Restore::InPlace);
      expectFinishedOnceRemoved(office);
    }
  }
}

std::string lowerName(const fs::path& p) {
  std::string name = p.filename().string();
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// A real interrupted run's journal that no longer says what was converted:
// the run stops with nothing changed, naming the journal or a table it
// converted; with the journal put back, the next run finishes exactly.
TEST_F(LeftoversTest, AJournalThatNoLongerSaysWhatWasConvertedIsRefused) {
  using Damage = std::function<std::string(const std::string& office, const std::string& journal)>;
  const struct {
    const char* what;
    Damage damage;
  } cases[] = {
      {"emptied", [](const std::string&, const std::string&) { return std::string(); }},
      {"zeroed", [](const std::string&, const std::string& j) { return std::string(j.size(), '\0'); }},
      {"saved with CR LF line ends",
       [](const std::string&, const std::string& j) {
         std::string out;
         for (char c : j) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return out;
       }},
      {"cut inside the intent of a table put in place",
       [](const std::string&, const std::string& j) { return j.substr(0, j.find(" banki\n") + 3); }},
      {"cut to its first line", [](const std::string&, const std::string& j) { return journalLines(j)[0]; }},
      {"a middle line damaged",
       [](const std::string&, std::string j) {
         j[j.find(" D ") + 3] ^= 1;
         return j;
       }},
      {"an intent deleted", [](const std::string&, const std::string& j) { return without(j, entry('I', "banki")); }},
      {"a table's intent and done entries deleted",
       [](const std::string&, const std::string& j) {
         return without(j, [](const std::string& l) { return entry('I', "banki")(l) || entry('D', "banki")(l); });
       }},
      {"a table not yet reached written by another program",
       [](const std::string& office, const std::string& j) {
         for (const auto& e : fs::directory_iterator(office + "/dorv1"))
           if (lowerName(e.path()) == "lum0701.dbf") fs::last_write_time(e.path(), fs::file_time_type::clock::now());
         return j;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The office-wide tables and the firm's first ones converted.
    const std::string office = interrupted("office", Point::TableClosed, 25);
    const std::string journal = test_support::fileBytes(journalOf(office));
    ASSERT_NE(journal.find(" banki\n"), std::string::npos);
    for (const std::string& l : journalLines(journal)) ASSERT_FALSE(entry('I', "lum0701")(l));
    const std::string damaged = c.damage(office, journal);
    putJournal(office, damaged);
    expectRefused(office, "files do not match", [](const fs::path& p) {
      return p == fs::path(std::string(kJournalFile)) || isTable(p);
    });
    if (damaged == journal) continue;  // the table's change is not undone by the journal
    putJournal(office, journal);
    ASSERT_EQ(runDriverInChild(office), 0);
    auto differences = compareTrees(reference, office);
    EXPECT_TRUE(differences.empty()) << lines(differences);
  }
}

// Without its journal an unfinished conversion is found by what it leaves
// beside the tables: spare files, new files. The run stops with nothing
// changed; with the journal put back the next run finishes exactly.
TEST_F(LeftoversTest, AnUnfinishedConversionWithoutItsJournalIsRefused) {
  const struct {
    const char* what;
    Point point;
    int after;
    bool sparesToo;   // the spare folder removed with the journal
    const char* named;  // what the refusal names: the spare folder or a new file
  } cases[] = {
      {"the journal removed, the spare folder kept", Point::TableClosed, 25, false, "konwersja.tmp"},
      {"the journal and the spare folder removed, new files kept", Point::TableReplaced, 29, true, ".new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string office = interrupted("office", c.point, c.after);
    const std::string journal = test_support::fileBytes(journalOf(office));
    fs::remove(journalOf(office));
    if (c.sparesToo) fs::remove_all(office + "/" + std::string(kSpares));
    expectRefused(office, "files do not match", [&](const fs::path& p) {
      return p.string().find(c.named) != std::string::npos;
    });
    putJournal(office, journal);
    ASSERT_EQ(runDriverInChild(office), 0);
    auto differences = compareTrees(reference, office);
    EXPECT_TRUE(differences.empty()) << lines(differences);
  }
}

// An older copy of the journal put back (from a backup taken while a run
// stood interrupted): after a second interruption it names fewer tables
// than were converted; after the conversion finished, "polli.mem" says 852
// and it lacks the end of that run. Refused with nothing changed.
TEST_F(LeftoversTest, AnOlderJournalPutBackIsRefused) {
  // After a second interruption: the newer journal put back finishes it.
  expectOlderJournalRefused();
  // After the conversion finished, the journal and the spare folder put
  // back by a copy that adds only what is missing.
  {
    const std::string office = interrupted("office", Point::TableClosed, 18);
    const std::string kept = dir + "/kept";
    fs::remove_all(kept);
    fs::create_directory(kept);
    fs::copy(journalOf(office), kept + "/" + std::string(kJournalFile));
    fs::copy(office + "/" + std::string(kSpares), kept + "/" + std::string(kSpares), fs::copy_options::recursive);
    ASSERT_EQ(runDriverInChild(office), 0);
    fs::copy(kept, office, fs::copy_options::recursive | fs::copy_options::skip_existing);
    expectRefused(office, "files do not match",
                  [](const fs::path& p) { return p == fs::path(std::string(kJournalFile)); });
    expectFinishedOnceRemoved(office);
  }
}

// What an operator may do to an interrupted installation without making
// the journal wrong: put back tables the run had not reached, from a backup
// that kept their times, or move the whole installation within its file
// system. The next run finishes exactly.
TEST_F(LeftoversTest, RestoresThatKeepTheJournalRightAreFinished) {
  const struct {
    const char* what;
    std::function<std::string(const std::string& office)> change;  // the office afterwards
  } cases[] = {
      {"tables not yet reached put back with their old times",
       [&](const std::string& office) {
         int copied = 0;
         for (const auto& e : fs::directory_iterator(source + "/dorv1")) {
           const std::string name = lowerName(e.path());
           if (name.rfind("lum", 0) != 0 && name.rfind("akop", 0) != 0) continue;
           ++copied;
           const fs::path target = fs::path(office) / "dorv1" / e.path().filename();
           fs::remove(target);
           fs::copy_file(e.path(), target);
           fs::last_write_time(target, fs::last_write_time(e.path()));
         }
         EXPECT_GE(copied, 2);
         return office;
       }},
      {"the installation moved within its file system",
       [&](const std::string& office) {
         const std::string moved = dir + "/moved";
         fs::remove_all(moved);
         fs::rename(office, moved);
         return moved;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string office = c.change(interrupted("office", Point::TableClosed, 25));
    ASSERT_EQ(runDriverInChild(office), 0);
    auto differences = compareTrees(reference, office);
    EXPECT_TRUE(differences.empty()) << lines(differences);
  }
}

// The table and memo files of `office` whose lower-case paths in it
// `which` accepts, given the time of change `ahead` of the clock (as copied from a
// machine whose clock ran ahead); returns how many.
int setTimesAhead(const std::string& office, std::chrono::hours ahead,
                  const std::function<bool(const std::string&)>& which) {
  int set = 0;
  for (const auto& e : fs::recursive_directory_iterator(office)) {
    const fs::path relative = fs::relative(e.path(), office);
    std::string name = relative.generic_string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!e.is_regular_file() || !isTable(relative) || !which(name)) continue;
    fs::last_write_time(e.path(), fs::file_time_type::clock::now() + ahead);
    ++set;
  }
  return set;
}

bool everyTable(const std::string&) { return true; }
bool notYetReached(const std::string& path) { return path == "dorv1/lum0701.dbf"; }

// Tables nobody wrote since the conversion began never stop the next run,
// whatever their times say: times ahead of the clock, a time that a coarse
// clock shares with the beginning, and the tables of a firm or a month the
// run does not convert, written after the interruption. The next run
// finishes exactly.
TEST_F(LeftoversTest, TablesTheRunDoesNotConvertOrNobodyWroteNeverStopTheNextRun) {
  using Change = std::function<void(const std::string& office)>;
  const std::string journalName(kJournalFile);
  const struct {
    const char* what;
    Change before;  // the office before the first run
    bool failureBox;  // the first run stops at a failure box (else it is killed)
    Change after;   // the office before the next run
  } cases[] = {
      {"every table two hours ahead, a kill",
       [](const std::string& office) { EXPECT_GT(setTimesAhead(office, std::chrono::hours(2), everyTable), 40); },
       false, {}},
      {"a table not yet reached two hours ahead, a kill",
       [](const std::string& office) { EXPECT_EQ(setTimesAhead(office, std::chrono::hours(2), notYetReached), 1); },
       false, {}},
      {"every table two hours ahead, a failure box at a damaged table not yet reached, its repair",
       [](const std::string& office) {
         setTimesAhead(office, std::chrono::hours(2), everyTable);
         std::fstream f(office + "/dorv1/lum0701.dbf", std::ios::binary | std::ios::in | std::ios::out);
         f.put('\x00');  // a version byte no table has
       },
       true,
       [&](const std::string& office) {
         fs::copy_file(source + "/dorv1/lum0701.dbf", office + "/dorv1/lum0701.dbf",
                       fs::copy_options::overwrite_existing);
       }},
      {"a table written in the tick the conversion began (a coarse clock)", {}, false,
       [&](const std::string& office) {
         // The journal as a clock of whole seconds would have made it: its
         // beginning the time of a table written before it.
         platform::fs::io::FileStamp table;
         ASSERT_TRUE(platform::fs::io::stamp(office + "/dorv1/lum0701.dbf", table));
         std::vector<std::string> lines = journalLines(test_support::fileBytes(office + "/" + journalName));
         std::string first = lines[0].substr(9, lines[0].size() - 10);
         first = first.substr(0, first.rfind(' ') + 1) + std::to_string(table.modified);
         lines[0] = checkedLine(first);
         std::string bytes;
         for (const std::string& l : lines) bytes += l;
         putJournal(office, bytes);
         ASSERT_EQ(Journal::read()->began, table.modified);
       }},
      {"the deleted firm's and the deleted month's tables written after a kill", {}, false,
       [&](const std::string& office) {
         int written = 0;
         for (const sample::TablePlan& t : plan.tables) {
           if (t.convertedByRun) continue;
           std::string path = office + "/" + t.name + ".dbf";
           std::replace(path.begin(), path.end(), '\\', '/');
           fs::last_write_time(path, fs::file_time_type::clock::now());
           ++written;
         }
         EXPECT_GT(written, 35);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string office;
    if (c.failureBox) {
      office = copyOfSource("office");
      c.before(office);
      const RunEnd end = runNotingFailure(office);
      ASSERT_EQ(end.status, 1);
      EXPECT_EQ(end.kind, "damaged file");
    } else {
      office = interrupted("office", Point::TableClosed, 25, c.before);
    }
    ASSERT_TRUE(fs::exists(journalOf(office)));
    if (c.after) {
      const fs::path cwd = fs::current_path();
      fs::current_path(office);
      c.after(office);
      fs::current_path(cwd);
    }
    const RunEnd end = runNotingFailure(office);
    EXPECT_EQ(end.status, 0) << end.file << ": " << end.what;
    if (end.status != 0) continue;
    auto differences = compareTrees(reference, office);
    EXPECT_TRUE(differences.empty()) << lines(differences);
  }
}

// With every table's time ahead of the clock, a table converted by a run
// whose journal lost its entries is still refused; with the journal put
// back the next run finishes exactly.
TEST_F(LeftoversTest, AConvertedTableTheJournalDoesNotNameIsRefusedWithTimesAhead) {
  auto ahead = [](const std::string& office) { setTimesAhead(office, std::chrono::hours(2), everyTable); };
  {
    SCOPED_TRACE("a table's intent and done entries deleted");
    const std::string office = interrupted("office", Point::TableClosed, 25, ahead);
    const std::string journal = test_support::fileBytes(journalOf(office));
    putJournal(office, without(journal, [](const std::string& l) {
                 return entry('I', "banki")(l) || entry('D', "banki")(l);
               }));
    expectRefused(office, "files do not match", isTable);
    putJournal(office, journal);
    ASSERT_EQ(runDriverInChild(office), 0);
    EXPECT_TRUE(compareTrees(reference, office).empty());
  }
  {
    SCOPED_TRACE("an older journal put back after a second interruption");
    expectOlderJournalRefused(ahead);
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
    putJournal(office, c.journal);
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

namespace convert::testing {
namespace {

using LeftBehindTest = ConvertTest;

// What processes ended abruptly left beside the files the run writes goes
// at the start; the new files of tables, which the journal may need, and
// files of other names stay.
TEST_F(LeftBehindTest, HiddenBesideFilesOfTheRunsFilesAreRemoved) {
  fs::create_directory("dorv3");
  fs::create_directory("inne");
  const std::vector<std::string> removed = {
      ".baza.ntx.new", ".polli.mem.new", "polli.mem.Ab12Cd", "WERSJA.MEM.x9Y8z7", ".konwersja.jrn.new",
      "dorv3/.LUM0701.DBF.new", "dorv3/.baza.dbt.new", "dorv3/.pu10701.ntx.new"};
  const std::vector<std::string> kept = {
      "baza.dbf.new", "dorv3/baza.dbt.new", ".notatki.txt.new", "polli.mem.Ab12",  "dorv3/polli.mem.Ab12Cd",
      "inne/.baza.ntx.new", ".baza.ntx.new.old"};
  for (const auto& f : removed) std::ofstream(f) << "x";
  for (const auto& f : kept) std::ofstream(f) << "x";
  fs::create_directory(".zestaw.ntx.new");  // not a file: not ours
  removeLeftBehind();
  for (const auto& f : removed) EXPECT_FALSE(fs::exists(f)) << f;
  for (const auto& f : kept) EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_TRUE(fs::is_directory(".zestaw.ntx.new"));
}

}  // namespace
}  // namespace convert::testing

// A conversion ended abruptly at many points and finished by the next run
// gives the same office, byte for byte, as one uninterrupted conversion.
#include <gtest/gtest.h>
#include <vector>

#include "convert/journal.h"
#include "platform/fs/durable.h"
#include "tests/convert/reference_office.h"
#include "tests/support/file_owners.h"
#include "tests/support/table_files.h"
#include "tools/sample/expect.h"
#include "tools/sample/office.h"

namespace convert::testing {
namespace {

struct Interruption {
  Point point;
  int after;  // the process ends the after-th time it reaches the point
};

std::string describe(const Interruption& i) { return pointName(i.point) + " #" + std::to_string(i.after); }

class InterruptionTest : public ReferenceOfficeTest {
 protected:
  InterruptionTest() : ReferenceOfficeTest(2) {}
};

// The runs of one office: each interruption in turn (every one must end
// its run at its point, the journal still there unless the point comes
// after its removal), then one run left alone. Ends the calling process
// with 0 when each run ended as it should, otherwise with the number of the
// first that did not.
[[noreturn]] void interruptAndFinish(const std::string& office, const std::vector<Interruption>& runs) {
  int n = 0;
  for (const Interruption& i : runs) {
    ++n;
    if (runDriverInChild(office, i.point, i.after) != kCrashed) ::_exit(n);
    if (i.point != Point::JournalRemoved && !fs::exists(office + "/" + std::string(kJournalFile))) ::_exit(50 + n);
  }
  ::_exit(runDriverInChild(office) == 0 ? 0 : 99);
}

TEST_F(InterruptionTest, TheNextRunFinishesTheJobExactlyOnce) {
  // The office converts 18 office-wide tables, then firm 1: its 35 tables
  // (the employees "baza" 29th, the first with a memo file 21st) and its
  // monthly tables.
  const std::vector<std::vector<Interruption>> scenarios = {
      {{Point::RecordConverted, 1}},   // in the first record pass
      {{Point::RecordConverted, 60}},  // in the firm tables
      {{Point::TableWritten, 1}},      // new files complete, nothing recorded
      {{Point::IntentRecorded, 1}},    // recorded, old files still in place
      {{Point::IntentRecorded, 40}},
      {{Point::MemoReplaced, 1}},      // between the memo file and the table file
      {{Point::MemoReplaced, 4}},
      {{Point::TableReplaced, 1}},     // replaced, the journal not told
      {{Point::TableReplaced, 29}},    // the firm's employees
      {{Point::TableDone, 1}},         // recorded done (index files rebuilt before)
      {{Point::TableDone, 60}},
      {{Point::TableClosed, 18}},      // after the last office-wide table
      {{Point::TablesFinished, 1}},    // before "polli.mem" is saved
      {{Point::PolliSaved, 1}},        // before the journal is removed
      {{Point::SparesRemoved, 1}},     // the spare folder gone, the journal not yet
      {{Point::JournalRemoved, 1}},    // finished: nothing may be left for a later run
      // Interrupted again while finishing (putting in place the firm tables
      // recorded with an intent: the first with a memo file), and again
      // (converting its monthly tables).
      {{Point::TableReplaced, 30}, {Point::MemoReplaced, 1}, {Point::IntentRecorded, 3}},
  };
  // The offices are independent: a few at a time, each in a process of its own.
  const std::vector<std::string> offices = runEachInAChild(
      scenarios.size(), 4, [&](const std::string& office, size_t i) { interruptAndFinish(office, scenarios[i]); },
      [&](size_t i) {
        std::string what;
        for (const Interruption& r : scenarios[i]) what += describe(r) + " ";
        return what;
      });

  for (size_t i = 0; i < scenarios.size(); ++i) {
    SCOPED_TRACE(describe(scenarios[i].front()));
    auto differences = compareTrees(reference, offices[i]);
    EXPECT_TRUE(differences.empty()) << lines(differences);
  }
}

// A snapshot made with hard links ("cp -al") of an interrupted run is what
// it was after the next run finishes the job: the run writes neither into
// its journal nor into the new files it left beside the tables, complete
// or not.
TEST_F(InterruptionTest, AHardLinkedSnapshotOfAnInterruptedRunKeepsItsBytes) {
  const struct {
    const char* what;
    Point point;
    int after;
  } cases[] = {
      {"a new table file half written", Point::RecordConverted, 60},
      {"new files complete beside the tables", Point::TableReplaced, 29},
      {"the office-wide tables done", Point::TableClosed, 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string office = dir + "/linked";
    const std::string snapshot = dir + "/snapshot";
    fs::remove_all(office);
    fs::remove_all(snapshot);
    fs::copy(source, office, fs::copy_options::recursive);
    ASSERT_EQ(runDriverInChild(office, c.point, c.after), kCrashed);
    test_support::linkTree(office, snapshot);
    const auto before = readTree(snapshot);
    ASSERT_EQ(runDriverInChild(office), 0);
    EXPECT_TRUE(readTree(snapshot) == before) << "the run wrote into the snapshot";
    auto differences = compareTrees(reference, office);
    EXPECT_TRUE(differences.empty()) << lines(differences);
  }
}

// An office whose files have owners, groups and modes of their own,
// interrupted while new files wait beside the tables (made fresh or of
// spares) and finished by the next run: every file keeps the owner, group
// and mode it had, and the office is the reference's.
TEST_F(InterruptionTest, AnInterruptedRunAndTheNextKeepEveryFilesOwnerAndMode) {
  const Interruption cases[] = {
      {Point::RecordConverted, 60},  // a new table file half written
      {Point::IntentRecorded, 40},   // new files complete beside the tables
      {Point::MemoReplaced, 4},      // a memo file replaced, its table file not yet
  };
  for (const Interruption& c : cases) {
    SCOPED_TRACE(describe(c));
    const std::string office = copyOfSource("owned");
    const test_support::Ownerships given = test_support::giveOwnersAndModes(office);
    const mode_t umask = ::umask(022);
    const int interrupted = runDriverInChild(office, c.point, c.after);
    const int finished = runDriverInChild(office);
    ::umask(umask);
    ASSERT_EQ(interrupted, kCrashed);
    ASSERT_EQ(finished, 0);
    EXPECT_EQ(test_support::ownershipChanges(office, given), "");
    auto differences = compareTrees(reference, office);
    EXPECT_TRUE(differences.empty()) << lines(differences);
  }
}

// Spare files without a journal are never left by a run (it removes them
// before its journal). In an office whose conversion has finished the run
// converts nothing and leaves them, as it leaves every other file.
TEST_F(InterruptionTest, ASpareFolderWithoutAJournalInAConvertedOfficeIsLeftAlone) {
  const std::string office = dir + "/leftover";
  fs::copy(reference, office, fs::copy_options::recursive);
  const std::string spares = office + "/konwersja.tmp";
  fs::create_directory(spares);
  fs::copy_file(source + "/bazza.dbf", spares + "/1");
  const auto before = readTree(office);
  ASSERT_EQ(runDriverInChild(office), 0);
  EXPECT_TRUE(readTree(office) == before);
}

}  // namespace
}  // namespace convert::testing

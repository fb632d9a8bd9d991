// The conversion on a disk that fails: a full disk at counted writes, a
// write cut short, a flush or a rename that fails. The failure is told
// naming the file; every table is then wholly old or wholly new; and after
// the operator's Quit the next run finishes the office as one run on a good
// disk does, byte for byte. With Retry offered, room made on the disk and
// Retry, the same run finishes it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert/driver.h"
#include "convert/journal.h"
#include "platform/failure/failure.h"
#include "platform/fs/durable.h"
#include "platform/fs/fault.h"
#include "platform/memvar/memfile.h"
#include "screen/failure_box.h"
#include "tests/convert/reference_office.h"

namespace convert::testing {
namespace {

using platform::fs::testing::Call;
using platform::fs::testing::Fault;
using platform::fs::testing::Faults;

constexpr std::string_view kIncompleteMessage = "Konwersja baz nie zosta";

// A table file's bytes apart from the day of writing in a table header.
std::string withoutDate(const std::string& name, std::string bytes) {
  if (fs::path(name).extension() == ".dbf" && bytes.size() > 3) bytes.replace(1, 3, 3, '\0');
  return bytes;
}

class DiskFaultTest : public ReferenceOfficeTest {
 protected:
  DiskFaultTest() : ReferenceOfficeTest(1) {}

  // One run in `office` as a fresh start makes it ("polli.mem" restored,
  // NPOLLIT = POL1), in this process. `answer` stands for the operator at
  // a failure: it returns Retry or Default when offered, or ends the run
  // (Quit) by throwing. True when the run ended by itself.
  bool run(const std::string& office,
           const std::function<platform::FailureAnswer(const platform::Failure&, platform::FailureOptions)>& answer) {
    const fs::path here = fs::current_path();
    fs::current_path(office);
    table::closeAll();
    memvar::releaseAll();
    memvar::restore("polli", false);
    if (const memvar::Value* pol1 = memvar::find("POL1")) memvar::setPublic("NPOLLIT", *pol1);
    auto previous = platform::setFailureHandler(answer);
    bool finished = true;
    try {
      konwmaz2lat();
    } catch (const platform::FailureError&) {
      finished = false;  // Quit
    }
    platform::setFailureHandler(previous);
    table::closeAll();
    fs::current_path(here);
    return finished;
  }

  // Every table and memo file of `office` holds the bytes it held before
  // the conversion or those it holds after it: none is half converted.
  std::vector<std::string> tablesWhollyOldOrNew(const std::string& office) {
    std::vector<std::string> out;
    auto before = readTree(source), after = readTree(reference);
    for (const auto& [name, bytes] : readTree(office)) {
      const std::string ext = fs::path(name).extension().string();
      if (ext != ".dbf" && ext != ".dbt") continue;
      const std::string now = withoutDate(name, bytes);
      if (before.count(name) && now == withoutDate(name, before[name])) continue;
      if (after.count(name) && now == withoutDate(name, after[name])) continue;
      out.push_back(name + ": neither the old table nor the converted one");
    }
    return out;
  }

  // The calls of one run on a good disk, to place the faults among them.
  struct Counts {
    int writes = 0, renames = 0, journalWrites = 0, memoWrites = 0, tableWrites = 0;
  };
  Counts countCalls() {
    Counts n;
    const std::string office = copyOfSource("count");
    constexpr int kNever = 1 << 30;
    Faults count({{.call = Call::Write, .nth = kNever, .file = "konwersja.jrn"},
                  {.call = Call::Write, .nth = kNever, .file = ".dbt.new"},
                  {.call = Call::Write, .nth = kNever, .file = ".dbf.new"}});
    EXPECT_TRUE(run(office, nullptr));
    n.writes = count.calls(Call::Write);
    n.renames = count.calls(Call::Rename);
    n.journalWrites = count.counted(0);
    n.memoWrites = count.counted(1);
    n.tableWrites = count.counted(2);
    EXPECT_GT(n.writes, 30);
    EXPECT_GT(n.renames, 6);
    EXPECT_GT(n.journalWrites, 3);
    EXPECT_GT(n.memoWrites, 3);
    EXPECT_GT(n.tableWrites, 3);
    return n;
  }

  enum class Operator { Quit, RetryWhenOffered };
  struct Case {
    const char* what;
    Fault fault;
    Operator op;
    bool flushes = false;  // the flushes to disk on (they are off elsewhere for speed)
    bool journalMade = true;  // false: the run failed while making the journal, so none is there
  };

  // A run on a fresh copy of the office meets the fault: the failure is
  // told once, naming the file the call failed on, and no table is torn;
  // after the operator's answer (and, after Quit, the next run on a good
  // disk) the office is the reference byte for byte.
  void expectRecovered(const Case& c) {
    SCOPED_TRACE(c.what);
    const std::string office = copyOfSource("office");
    platform::fs::durable::setEnabled(c.flushes);
    std::vector<platform::Failure> told;
    std::string failedFile;
    bool finished, quit = false;
    {
      Faults faults({c.fault});
      finished = run(office, [&](const platform::Failure& f, platform::FailureOptions o) {
        // Quit ends the process at once; here the run unwinds, and what the
        // unwinding meets is not told again.
        if (quit) throw platform::FailureError(f);
        told.push_back(f);
        if (failedFile.empty()) failedFile = faults.firstFailedFile();
        if (c.op == Operator::RetryWhenOffered && o.retry) {
          faults.clear();  // the operator made room
          return platform::FailureAnswer::Retry;
        }
        quit = true;
        throw platform::FailureError(f);
      });
      EXPECT_GE(faults.failed(), 1);
    }
    platform::fs::durable::setEnabled(false);

    // Told once, naming the file the call failed on.
    ASSERT_EQ(told.size(), 1u);
    SCOPED_TRACE(told[0].what);
    EXPECT_EQ(told[0].kind, platform::FailureKind::Write) << told[0].what;
    ASSERT_FALSE(failedFile.empty());
    EXPECT_EQ(fs::weakly_canonical(fs::path(office) / told[0].file),
              fs::weakly_canonical(fs::path(office) / failedFile));

    auto torn = tablesWhollyOldOrNew(office);
    EXPECT_TRUE(torn.empty()) << lines(torn);
    if (c.op == Operator::Quit) {
      EXPECT_FALSE(finished);
      EXPECT_EQ(fs::exists(office + "/" + std::string(kJournalFile)), c.journalMade);
      // The next run, on a good disk.
      screens.clear();
      EXPECT_TRUE(run(office, nullptr));
    } else {
      EXPECT_TRUE(finished);
    }
    EXPECT_EQ(shown(kIncompleteMessage), 0);
    EXPECT_FALSE(fs::exists(office + "/" + std::string(kJournalFile)));
    auto differences = compareTrees(reference, office);
    EXPECT_TRUE(differences.empty()) << lines(differences);
  }
};

TEST_F(DiskFaultTest, AFullDiskLosesNothingAndTheNextRunFinishes) {
  const Counts n = countCalls();
  const Case cases[] = {
      {"full disk at the first write, which makes the journal",
       {.call = Call::Write, .nth = 1, .error = ENOSPC, .lasting = true},
       Operator::Quit,
       false,
       false},
      {"full disk a third of the way",
       {.call = Call::Write, .nth = n.writes / 3, .error = ENOSPC, .lasting = true},
       Operator::Quit},
      {"full disk two thirds of the way, cutting a write short",
       {.call = Call::Write, .nth = 2 * n.writes / 3, .error = ENOSPC, .partial = true, .lasting = true},
       Operator::Quit},
      {"full disk in a memo file, room made and Retry",
       {.call = Call::Write,
        .nth = n.memoWrites / 2,
        .error = ENOSPC,
        .partial = true,
        .lasting = true,
        .file = ".dbt.new"},
       Operator::RetryWhenOffered},
      {"a new table file half written",  // the second table's: a table's new file is one write
       {.call = Call::Write, .nth = 2, .error = EIO, .partial = true, .file = ".dbf.new"},
       Operator::Quit},
      {"the journal's first entries",
       {.call = Call::Write, .nth = 1, .error = ENOSPC, .file = "/konwersja.jrn"},
       Operator::Quit},
      {"the journal's last write cut short",
       {.call = Call::Write, .nth = n.journalWrites, .error = ENOSPC, .partial = true, .file = "konwersja.jrn"},
       Operator::Quit},
  };
  for (const Case& c : cases) expectRecovered(c);
}

// A journal entry cut short by a full disk while a table is taken up
// stays the journal's last line, which the next run lets through: the
// record that the run stopped at the table is not written after it.
TEST_F(DiskFaultTest, AJournalEntryCutShortWhileATableIsTakenUpStaysTheLastLine) {
  const std::string office = copyOfSource("office");
  // Firm tables put in place whose "done" entries had not been written.
  ASSERT_EQ(runDriverInChild(office, Point::TableReplaced, 29), kCrashed);
  {
    Faults faults({{.call = Call::Write, .nth = 1, .error = ENOSPC, .partial = true, .file = "/konwersja.jrn"}});
    EXPECT_FALSE(run(office, [](const platform::Failure& f, platform::FailureOptions) -> platform::FailureAnswer {
      throw platform::FailureError(f);  // Quit
    }));
    EXPECT_EQ(faults.failed(), 1);
  }
  EXPECT_TRUE(run(office, nullptr));
  auto differences = compareTrees(reference, office);
  EXPECT_TRUE(differences.empty()) << lines(differences);
}

TEST_F(DiskFaultTest, AFailedFlushOrRenameLosesNothingAndTheNextRunFinishes) {
  const Counts n = countCalls();
  const Case cases[] = {
      {"a flush of the journal",
       {.call = Call::Flush, .nth = 3, .error = EIO, .file = "konwersja.jrn"},  // after the first entries
       Operator::Quit,
       true},
      {"a flush of the working directory", {.call = Call::Flush, .nth = 2, .error = EIO}, Operator::Quit, true},
      {"the first flush of the firm's new files",
       {.call = Call::Flush, .nth = 1, .error = EIO, .file = "/dorv1"},
       Operator::Quit,
       true},
      {"a rename putting a table in place", {.call = Call::Rename, .nth = n.renames / 2, .error = EIO}, Operator::Quit},
  };
  for (const Case& c : cases) expectRecovered(c);
}

// A failure names its files as the run's own texts do, "\\" between
// directories: in the box's file line and inside its detail alike (the
// box and the log use the same words).
TEST_F(DiskFaultTest, AFailureNamesAFirmTableAsTheOperatorWritesIt) {
  const std::string office = copyOfSource("office");
  std::vector<platform::Failure> told;
  {
    Faults faults({{.call = Call::Rename, .nth = 1, .error = EPERM, .file = "dorv1/skpl0701.dbf.new"}});
    EXPECT_FALSE(run(office, [&](const platform::Failure& f, platform::FailureOptions) -> platform::FailureAnswer {
      told.push_back(f);  // then Quit; what the unwinding meets is not told
      throw platform::FailureError(f);
    }));
    EXPECT_EQ(faults.failed(), 1);
  }
  ASSERT_FALSE(told.empty());
  const std::string entry = screen::errorLogEntry(told[0], "");
  EXPECT_NE(entry.find("Zbiór: dorv1\\skpl0701.dbf.new\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("zastąpić zbioru dorv1\\skpl0701.dbf: "), std::string::npos) << entry;
  EXPECT_EQ(entry.find('/'), std::string::npos) << entry;
  EXPECT_EQ(platform::describe(told[0]).find('/'), std::string::npos) << platform::describe(told[0]);
}

}  // namespace
}  // namespace convert::testing

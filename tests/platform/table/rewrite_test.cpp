// Writing a table anew beside its files: the bytes it writes, what it
// leaves when the process ends at any step and how the next run takes that
// up, the lock it holds, and what it refuses to start from.
#include "platform/table/rewrite.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/table/dbf.h"
#include "platform/table/spare_files.h"
#include "platform/table/value.h"
#include "tests/platform/table/table_fixture.h"

namespace platform::table {
namespace {

class RewriteTest : public testing::TableDir {
 protected:
  void SetUp() override {
    TableDir::SetUp();
    Table::create(at("notatki"), {{"nr", 'N', 3, 0}, {"tekst", 'M', 10, 0}});
    auto t = Table::open(at("notatki"), OpenMode::Exclusive);
    for (const char* text : {"pierwszy", "drugi", "trzeci"}) {
      t->appendBlank();
      t->setText("tekst", text);
    }
    t->close();
    table_ = bytes("notatki.dbf");
    memo_ = bytes("notatki.dbt");
  }

  void expectUnchanged(const char* what) {
    EXPECT_EQ(bytes("notatki.dbf"), table_) << what;
    EXPECT_EQ(bytes("notatki.dbt"), memo_) << what;
    EXPECT_FALSE(std::filesystem::exists(at("notatki.dbf.new"))) << what;
    EXPECT_FALSE(std::filesystem::exists(at("notatki.dbt.new"))) << what;
  }

  // The table's layout, stated by hand: a 98-byte header (32 + 2 fields x
  // 32 + terminator + 0x00) and 14-byte records (flag, NR 3, TEKST 10).
  static constexpr size_t kHeader = 98, kRecord = 14, kNr = 1, kMemo = 4;

  // The change every rewrite here makes: NR becomes the record number, and
  // every memo is stored anew in capitals.
  static void numberAndCapitalise(TableRewrite& r) {
    r.pass([&](char* records, uint32_t first, uint32_t n) {
      for (uint32_t i = 0; i < n; ++i) {
        char* rec = records + i * kRecord;
        char nr[4];
        std::snprintf(nr, sizeof nr, "%3u", first + i);
        std::memcpy(rec + kNr, nr, 3);
        std::string text = r.readMemo({rec + kMemo, 10});
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        encodeMemoBlock(r.writeMemo(text), rec + kMemo, 10);
      }
    });
  }

  // `table` with NR of its three records numbered 1 to 3.
  static std::string numbered(std::string table) {
    for (size_t k = 0; k < 3; ++k) table.replace(kHeader + k * kRecord + kNr, 3, "  " + std::to_string(k + 1));
    return table;
  }

  // The table file after numberAndCapitalise: the three new memos take the
  // blocks after the old memo file's last one (blocks 4, 5, 6).
  std::string newTable() const {
    std::string t = numbered(table_);
    for (size_t k = 0; k < 3; ++k) t.replace(kHeader + k * kRecord + kMemo, 10, "         " + std::to_string(k + 4));
    return t;
  }

  // The memo file after numberAndCapitalise: the old one whole, its next
  // free block 7, and each new memo in a block of its own.
  std::string newMemo() const {
    std::string m = memo_;
    m.replace(0, 4, std::string("\x07\0\0\0", 4));
    for (std::string text : {"PIERWSZY", "DRUGI", "TRZECI"}) {
      text += "\x1A\x1A";
      text.resize(512, '\0');
      m += text;
    }
    return m;
  }

  // The memo texts the table reads now, through the engine.
  std::vector<std::string> memos() {
    auto t = Table::open(at("notatki"), OpenMode::ReadOnly);
    std::vector<std::string> out;
    for (t->goTop(); !t->eof(); t->skip()) out.push_back(t->text("tekst"));
    return out;
  }

  std::string table_, memo_;
};

// What is left of a rewrite that a process began, when the process ends
// after `stop` without anything of the rewrite being undone.
enum class Stop { AfterPass, AfterFlush, BetweenRenames, AfterReplace };

// Runs `fn` in a forked process that ends with _exit, so that nothing is
// cleaned up on the way out; true when it ended where `fn` said.
bool inChild(const std::function<void()>& fn) {
  pid_t pid = ::fork();
  if (pid == 0) {
    try {
      fn();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(1);  // fn did not end the process where it should
  }
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The whole rewrite, the table taken over from its exclusive open: the new
// files are written beside the old ones, which stay as they are until
// replace() puts the new ones in their place.
TEST_F(RewriteTest, NewFilesAreWrittenBesideAndThenTakeTheNames) {
  ASSERT_EQ(table_.size(), kHeader + 3 * kRecord + 1);
  ASSERT_EQ(memo_.size(), 4 * 512u);
  ASSERT_EQ(table_.substr(kHeader + kMemo, 10), "         1");  // the layout stated above holds

  auto t = Table::open(at("notatki"), OpenMode::Exclusive);
  auto r = TableRewrite::takeOver(*t);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->recordCount(), 3u);
  EXPECT_EQ(r->recordLength(), kRecord);
  EXPECT_EQ(r->tablePath(), at("notatki.dbf"));
  EXPECT_EQ(r->newTablePath(), at("notatki.dbf.new"));
  numberAndCapitalise(*r);
  r->flush();
  EXPECT_EQ(bytes("notatki.dbf"), table_);
  EXPECT_EQ(bytes("notatki.dbt"), memo_);
  EXPECT_EQ(bytes("notatki.dbf.new"), newTable());
  EXPECT_EQ(bytes("notatki.dbt.new"), newMemo());

  r->replace();
  EXPECT_TRUE(r->replaced());
  r.reset();
  t.reset();
  EXPECT_EQ(bytes("notatki.dbf"), newTable());
  EXPECT_EQ(bytes("notatki.dbt"), newMemo());
  EXPECT_FALSE(std::filesystem::exists(at("notatki.dbf.new")));
  EXPECT_FALSE(std::filesystem::exists(at("notatki.dbt.new")));
  EXPECT_EQ(memos(), (std::vector<std::string>{"PIERWSZY", "DRUGI", "TRZECI"}));
}

// The header (its record count and date included) and whatever follows the
// last whole record are copied as they are; the records handed over are
// the whole records in the file, also past a count behind them.
TEST_F(RewriteTest, HeaderAndEndBytesAreKeptAsTheyAre) {
  const size_t end = kHeader + 3 * kRecord;
  struct Case {
    const char* what;
    std::function<void(std::string&)> change;
  };
  const Case cases[] = {
      {"as written", [](std::string&) {}},
      {"a date of another day", [](std::string& t) { t.replace(1, 3, std::string("\x5A\x05\x11", 3)); }},
      {"a count short of the records", [](std::string& t) { t[4] = 2; }},
      {"no end marker", [&](std::string& t) { t.resize(end); }},
      {"bytes after the end marker", [](std::string& t) { t += "abc"; }},
      {"part of a record after the last", [&](std::string& t) { t.replace(end, 1, "*12 "); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string before = table_;
    c.change(before);
    writeBytes("notatki.dbf", before);
    writeBytes("notatki.dbt", memo_);
    auto t = Table::open(at("notatki"), OpenMode::Exclusive);
    auto r = TableRewrite::takeOver(*t);
    EXPECT_EQ(r->recordCount(), 3u);
    r->pass([&](char* records, uint32_t first, uint32_t n) {
      for (uint32_t i = 0; i < n; ++i)
        std::memcpy(records + i * kRecord + kNr, ("  " + std::to_string(first + i)).data(), 3);
    });
    r->flush();
    r->replace();
    r.reset();
    t.reset();
    EXPECT_EQ(bytes("notatki.dbf"), numbered(before));
    EXPECT_EQ(bytes("notatki.dbt"), memo_);
  }
}

// A process that ends at any step of a rewrite leaves the table wholly old
// or wholly new, readable either way; the next run either begins again
// (the new files were not complete) or takes them up (they were), and ends
// with the same files as a rewrite never interrupted.
TEST_F(RewriteTest, ARewriteEndedAtAnyStepIsFinishedByTheNextRun) {
  const std::vector<std::string> oldMemos{"pierwszy", "drugi", "trzeci"}, newMemos{"PIERWSZY", "DRUGI", "TRZECI"};
  struct Case {
    const char* what;
    Stop stop;
    bool complete;      // flush() had returned: the next run resumes
    bool memoReplaced;  // the memo file had taken its name
    bool tableReplaced;
  };
  const Case cases[] = {
      {"after the pass", Stop::AfterPass, false, false, false},
      {"after the flush", Stop::AfterFlush, true, false, false},
      {"between the renames", Stop::BetweenRenames, true, true, false},
      {"after the renames", Stop::AfterReplace, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes("notatki.dbf", table_);
    writeBytes("notatki.dbt", memo_);
    ASSERT_TRUE(inChild([&] {
      auto t = Table::open(at("notatki"), OpenMode::Exclusive);
      auto r = TableRewrite::takeOver(*t);
      numberAndCapitalise(*r);
      if (c.stop == Stop::AfterPass) ::_exit(0);
      r->flush();
      if (c.stop == Stop::AfterFlush) ::_exit(0);
      r->replace([&] {
        if (c.stop == Stop::BetweenRenames) ::_exit(0);
      });
      ::_exit(0);
    }));

    EXPECT_EQ(bytes("notatki.dbf"), c.tableReplaced ? newTable() : table_);
    EXPECT_EQ(bytes("notatki.dbt"), c.memoReplaced ? newMemo() : memo_);
    EXPECT_EQ(memos(), c.tableReplaced ? newMemos : oldMemos);  // the old table reads the new memo file too

    auto t = Table::open(at("notatki"), OpenMode::Exclusive);
    if (c.complete) {
      auto r = TableRewrite::resume(*t);
      EXPECT_EQ(r != nullptr, !c.tableReplaced);
      if (r) {
        EXPECT_EQ(r->recordCount(), 3u);
        std::string seen;
        r->scan([&](char* records, uint32_t, uint32_t n) {
          for (uint32_t i = 0; i < n; ++i) seen.append(records + i * kRecord + kNr, 3);
        });
        EXPECT_EQ(seen, "  1  2  3");  // the new records
        r->replace();
      }
    } else {
      auto r = TableRewrite::takeOver(*t);  // writes over what was left
      numberAndCapitalise(*r);
      r->flush();
      r->replace();
    }
    t.reset();
    EXPECT_EQ(bytes("notatki.dbf"), newTable());
    EXPECT_EQ(bytes("notatki.dbt"), newMemo());
    EXPECT_FALSE(std::filesystem::exists(at("notatki.dbf.new")));
    EXPECT_FALSE(std::filesystem::exists(at("notatki.dbt.new")));
    EXPECT_FALSE(TableRewrite::resume(*Table::open(at("notatki"), OpenMode::Exclusive)));  // nothing left to take up
  }
}

// New files left by an interrupted rewrite that also have other names (a
// snapshot made with "cp -al" of the interrupted run) are never written
// into, whether the rewrite makes its new files afresh or of spares: the
// snapshot keeps its files, bytes and inodes, and the table gets files of
// its own.
TEST_F(RewriteTest, LeftNewFilesWithOtherNamesAreNeverWrittenInto) {
  namespace stdfs = std::filesystem;
  auto inode = [&](const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::stat(at(name).c_str(), &st), 0) << name;
    return st.st_ino;
  };
  const char* const leftNames[] = {"notatki.dbf.new", "notatki.dbt.new"};
  for (bool withSpares : {false, true}) {
    SCOPED_TRACE(withSpares ? "spares" : "no spares");
    writeBytes("notatki.dbf", table_);
    writeBytes("notatki.dbt", memo_);
    std::optional<SpareFiles> spares;
    if (withSpares) {
      // A rewrite before this one leaves the files it replaced as spares.
      spares.emplace(at("zapas"));
      auto t = Table::open(at("notatki"), OpenMode::Exclusive);
      auto r = TableRewrite::takeOver(*t, &*spares);
      r->pass([](char*, uint32_t, uint32_t) {});
      r->replace();
      spares->flushed(dir_);  // its renames on disk: the old files may be given
      r.reset();
      t.reset();
      writeBytes("notatki.dbf", table_);
      writeBytes("notatki.dbt", memo_);
    }
    stdfs::remove_all(at("snap"));
    stdfs::create_directory(at("snap"));
    std::vector<std::pair<std::string, ino_t>> left;
    for (const std::string name : leftNames) {
      writeBytes(name, "left by the interrupted run: " + name);
      stdfs::create_hard_link(at(name), at("snap/" + name));
      left.emplace_back(bytes(name), inode(name));
    }

    auto t = Table::open(at("notatki"), OpenMode::Exclusive);
    auto r = TableRewrite::takeOver(*t, spares ? &*spares : nullptr);
    ASSERT_TRUE(r);
    numberAndCapitalise(*r);
    r->flush();
    r->replace();
    r.reset();
    EXPECT_EQ(bytes("notatki.dbf"), newTable());
    EXPECT_EQ(bytes("notatki.dbt"), newMemo());
    for (size_t i = 0; i < std::size(leftNames); ++i) {
      const std::string snap = std::string("snap/") + leftNames[i];
      EXPECT_EQ(bytes(snap), left[i].first) << snap;
      EXPECT_EQ(inode(snap), left[i].second) << snap;
      EXPECT_EQ(stdfs::hard_link_count(at(snap)), 1u) << snap;
    }
    EXPECT_NE(inode("notatki.dbf"), left[0].second);
    EXPECT_NE(inode("notatki.dbt"), left[1].second);
  }
}

// From the take-over until the rewrite is gone, no other process opens the
// table in any mode: not while the new files are written, not in the moment
// between the renames, not once the new table file has the name.
TEST_F(RewriteTest, NoOtherProcessOpensTheTableWhileTheRewriteHoldsIt) {
  // A bit for each mode another process opened the table in.
  auto othersOpen = [&] {
    pid_t pid = ::fork();
    if (pid == 0) {
      int opened = 0;
      for (OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive, OpenMode::ReadOnly}) {
        try {
          Table::open(at("notatki"), mode);
          opened |= 1 << static_cast<int>(mode);
        } catch (const SharingConflict&) {
        } catch (...) {
          ::_exit(100);
        }
      }
      ::_exit(opened);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const int refused = 0, allOpened = 2 | 4 | 8;
  ASSERT_EQ(othersOpen(), allOpened);

  std::vector<std::pair<std::string, int>> seen;
  auto t = Table::open(at("notatki"), OpenMode::Exclusive);
  auto r = TableRewrite::takeOver(*t);
  ASSERT_TRUE(r);
  t.reset();  // closed already: its going releases nothing
  seen.emplace_back("begun", othersOpen());
  numberAndCapitalise(*r);
  seen.emplace_back("passed", othersOpen());
  r->flush();
  seen.emplace_back("flushed", othersOpen());
  r->replace([&] { seen.emplace_back("between the renames", othersOpen()); });
  seen.emplace_back("replaced", othersOpen());
  r.reset();
  seen.emplace_back("gone", othersOpen());
  const std::vector<std::pair<std::string, int>> expected{{"begun", refused},    {"passed", refused},
                                                           {"flushed", refused}, {"between the renames", refused},
                                                           {"replaced", refused}, {"gone", allOpened}};
  EXPECT_EQ(seen, expected);
}

// A table without memo fields has no memo file to copy or replace: none is
// made, none is renamed, and a memo written to it is refused.
TEST_F(RewriteTest, ATableWithoutMemoFieldsIsRewrittenAlone) {
  Table::create(at("osoby"), {{"nr", 'N', 3, 0}, {"nazwa", 'C', 10, 0}});
  {
    auto t = Table::open(at("osoby"), OpenMode::Exclusive);
    for (const char* name : {"anna", "jan"}) {
      t->appendBlank();
      t->setText("nazwa", name);
    }
  }
  const std::string before = bytes("osoby.dbf");
  ASSERT_EQ(before.size(), kHeader + 2 * kRecord + 1);
  std::string expected = before;
  expected.replace(kHeader + 4, 4, "ANNA");
  expected.replace(kHeader + kRecord + 4, 3, "JAN");

  auto t = Table::open(at("osoby"), OpenMode::Exclusive);
  auto r = TableRewrite::takeOver(*t);
  ASSERT_TRUE(r);
  r->pass([&](char* records, uint32_t, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
      for (size_t k = 4; k < kRecord; ++k) {
        char& ch = records[i * kRecord + k];
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      }
  });
  std::optional<Failure> refused;
  try {
    r->writeMemo("notatka");
  } catch (const FailureError& e) {
    refused = e.failure();
  }
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind, FailureKind::Type);
  EXPECT_EQ(refused->file, at("osoby.dbf.new"));
  r->flush();
  bool between = false;
  r->replace([&] { between = true; });
  EXPECT_FALSE(between);  // one rename only
  r.reset();
  EXPECT_EQ(bytes("osoby.dbf"), expected);
  EXPECT_FALSE(std::filesystem::exists(at("osoby.dbt")));
  EXPECT_FALSE(std::filesystem::exists(at("osoby.dbt.new")));
  EXPECT_FALSE(std::filesystem::exists(at("osoby.dbf.new")));
}

// A memo field pointing past the end of the memo file, met in the pass: the
// memo file is named with the block number the field holds, and the new
// files are gone before it is told.
TEST_F(RewriteTest, MemoPastTheEndStopsThePassAndLeavesNoNewFiles) {
  const std::string original = table_;
  for (const char* pointer : {"        40", "9999999999"}) {
    SCOPED_TRACE(pointer);
    table_ = original;
    table_.replace(98 + 14 + 4, 10, pointer);  // record 2's memo field
    writeBytes("notatki.dbf", table_);
    auto t = Table::open(at("notatki"), OpenMode::Exclusive);
    auto r = TableRewrite::takeOver(*t);
    std::optional<Failure> failure;
    try {
      r->pass([&](char* records, uint32_t, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
          char* field = records + i * 14 + 4;
          encodeMemoBlock(r->writeMemo(r->readMemo({field, 10})), field, 10);
        }
      });
    } catch (const FailureError& e) {
      failure = e.failure();
      EXPECT_FALSE(std::filesystem::exists(at("notatki.dbf.new")));  // before anything unwinds
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, FailureKind::Damaged);
    EXPECT_EQ(failure->file, at("notatki.dbt"));
    const std::string number = std::string(pointer).substr(std::string(pointer).find_first_not_of(' '));
    EXPECT_NE(failure->what.find(" " + number + " "), std::string::npos) << failure->what;
    r.reset();
    t.reset();
    expectUnchanged(pointer);
  }
}

// New memos go after the copy of the old memo file: one that ends inside a
// memo, before its 0x1A, would have that memo read on into the first new
// one. The rewrite refuses it before it makes a new file, naming the old
// memo file, whether a record points to the cut memo or none does.
TEST_F(RewriteTest, MemoFileEndingInsideAMemoIsRefusedBeforeAnyNewFile) {
  const std::string original = memo_;  // three memos in blocks 1 to 3, next free 4
  std::string abandoned = original + "porzucona notatka";
  abandoned[0] = 5;
  const std::pair<const char*, std::string> cases[] = {
      {"the last record's memo cut", original.substr(0, 3 * 512 + 4)},
      {"a memo no record points to cut", abandoned},
  };
  for (const auto& [what, cut] : cases) {
    SCOPED_TRACE(what);
    memo_ = cut;
    writeBytes("notatki.dbt", memo_);
    auto t = Table::open(at("notatki"), OpenMode::Exclusive);
    try {
      TableRewrite::takeOver(*t);
      ADD_FAILURE() << "rewritten";
    } catch (const FailureError& e) {
      EXPECT_EQ(e.failure().kind, FailureKind::Damaged);
      EXPECT_EQ(e.failure().file, at("notatki.dbt"));
      EXPECT_FALSE(std::filesystem::exists(at("notatki.dbf.new")));  // before anything unwinds
    }
    t.reset();
    expectUnchanged(what);
  }
}

// New files taken up again are read with the checks of an open: a header
// whose record length is not its fields', or a file without every record
// its header counts, is damaged, and the table keeps its old files.
TEST_F(RewriteTest, ResumedNewTableFileIsCheckedAsAnOpenChecksIt) {
  std::string otherLength = table_;
  otherLength[10] = 15;  // record length 15, the fields take 14
  const std::pair<const char*, std::string> cases[] = {
      {"record length 15", otherLength},
      {"cut inside its last record", numbered(table_).substr(0, kHeader + 3 * kRecord - 1)},
  };
  for (const auto& [what, damaged] : cases) {
    SCOPED_TRACE(what);
    writeBytes("notatki.dbf.new", damaged);
    auto t = Table::open(at("notatki"), OpenMode::Exclusive);
    try {
      TableRewrite::resume(*t);
      ADD_FAILURE() << "taken up";
    } catch (const FailureError& e) {
      EXPECT_EQ(e.failure().kind, FailureKind::Damaged);
      EXPECT_EQ(e.failure().file, at("notatki.dbf.new"));
    }
    t.reset();
    EXPECT_EQ(bytes("notatki.dbf"), table_);
    EXPECT_EQ(bytes("notatki.dbf.new"), damaged);
  }
}

// A rewrite that takes the open files over from the table's exclusive
// open holds the table from the open on: no other open gets in, and the
// table, left closed, releases nothing when it goes. Spares of any size
// become new files exactly as long as what is written into them.
TEST_F(RewriteTest, TakingTheOpenFilesOverWritesTheSameFilesAndHoldsTheTable) {
  struct Case {
    const char* what;
    std::optional<size_t> spareBytes;  // none: no spares
  };
  const Case cases[] = {
      {"fresh new files", std::nullopt},
      {"spares longer than the new files", 100'000},
      {"spares shorter than the new files", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes("notatki.dbf", table_);
    writeBytes("notatki.dbt", memo_);
    std::optional<SpareFiles> spares;
    if (c.spareBytes) {
      spares.emplace(at("zapas"));
      for (const char* old : {"stary1", "stary2"}) {  // one for each new file
        writeBytes(old, std::string(*c.spareBytes, 'x'));
        spares->keep(at(old));
        std::filesystem::remove(at(old));
      }
      spares->flushed(dir_);
    }
    auto held = [&] {
      try {
        Table::open(at("notatki"), OpenMode::ReadOnly);
      } catch (const SharingConflict&) {
        return true;
      }
      return false;
    };

    auto t = Table::open(at("notatki"), OpenMode::Exclusive);
    auto r = TableRewrite::takeOver(*t, spares ? &*spares : nullptr);
    ASSERT_TRUE(r);
    EXPECT_TRUE(held());
    t.reset();  // closed already: its going releases nothing
    EXPECT_TRUE(held());
    EXPECT_EQ(r->recordCount(), 3u);
    EXPECT_EQ(r->tablePath(), at("notatki.dbf"));
    EXPECT_EQ(r->memoPath(), at("notatki.dbt"));
    numberAndCapitalise(*r);
    r->flush();
    EXPECT_EQ(bytes("notatki.dbf.new"), newTable());
    EXPECT_EQ(bytes("notatki.dbt.new"), newMemo());
    r->replace();
    EXPECT_TRUE(held());
    r.reset();
    EXPECT_FALSE(held());
    EXPECT_EQ(bytes("notatki.dbf"), newTable());
    EXPECT_EQ(bytes("notatki.dbt"), newMemo());
    EXPECT_EQ(memos(), (std::vector<std::string>{"PIERWSZY", "DRUGI", "TRZECI"}));
  }
}

}  // namespace
}  // namespace platform::table

#include "maintenance/backup.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "platform/console/clock.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/failure/failure.h"
#include "platform/fs/fault.h"
#include "platform/memvar/store.h"
#include "tests/support/scratch_dir.h"

namespace maintenance {
namespace {

namespace stdfs = std::filesystem;
namespace console = platform::console;
namespace memvar = platform::memvar;

class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::HeadlessOptions options;
    options.onWait = [this] { screens_.push_back(console::screenText()); };
    keys_ = &console::openHeadless(options);
    clock_ = std::make_unique<console::ManualClock>();
  }
  void TearDown() override {
    clock_.reset();
    console::close();
    memvar::releaseAll();
  }

  // The program's spelling of a path below the scratch directory.
  std::string p(const std::string& rel) const {
    std::string s = root_ + (rel.empty() ? "" : "/" + rel);
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  }
  std::string at(const std::string& rel) const { return root_ + "/" + rel; }
  void put(const std::string& rel, const std::string& data) const {
    stdfs::create_directories(stdfs::path(at(rel)).parent_path());
    std::ofstream(at(rel), std::ios::binary | std::ios::trunc) << data;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(at(rel), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  bool exists(const std::string& rel) const { return stdfs::exists(stdfs::symlink_status(at(rel))); }
  // A program under `rel` that writes its arguments, one a line, to
  // args.txt, then "new" into each file of `writes` and nothing into each
  // file of `empties` (below the scratch directory), and ends with
  // `exitCode`.
  void archiver(const std::string& rel, int exitCode = 0, const std::vector<std::string>& writes = {},
                const std::vector<std::string>& empties = {}) const {
    std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + at("args.txt") + "\"\n";
    for (const std::string& w : writes) script += "printf new > '" + at(w) + "'\n";
    for (const std::string& w : empties) script += ": > '" + at(w) + "'\n";
    put(rel, script + "exit " + std::to_string(exitCode) + "\n");
    ::chmod(at(rel).c_str(), 0755);
  }
  // Runs `f` with the scratch directory as the working directory.
  template <class F>
  void inRoot(F f) const {
    stdfs::path previous = stdfs::current_path();
    stdfs::current_path(root_);
    f();
    stdfs::current_path(previous);
  }
  // The names in the directory `rel`, sorted.
  std::vector<std::string> names(const std::string& rel) const {
    std::vector<std::string> out;
    for (const auto& e : stdfs::directory_iterator(at(rel))) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // A source tree: files of several kinds, a nested directory, an empty
  // file, a hidden file and a directory with nothing selected in it.
  void makeSource() const {
    put("src/baza.dbf", "baza");
    put("src/STARE.DBF", "STARE");
    put("src/old.dbf.bak", "old");
    put("src/baza.fbf", "fbf");
    put("src/empty.dbf", "");
    put("src/.hidden.dbf", "hidden");
    put("src/dorv1/pit4.dbf", "pit4");
    put("src/dorv1/lum0701.ntx", "ntx");
    put("src/dorv1/deep/x.dbf", "deep");
    put("src/inne/notatki.txt", "txt");
    stdfs::create_directories(at("src/pusty"));
  }

  test_support::ScratchDir scratch_{"backup_test", test_support::ScratchDir::kStayOutside};
  std::string root_ = scratch_.str();
  std::unique_ptr<console::ManualClock> clock_;
  console::HeadlessBackend* keys_ = nullptr;
  std::vector<std::string> screens_;  // the screen at every wait for a key
};

TEST(SlashTest, AddsAndRemovesTheTrailingBackslash) {
  EXPECT_EQ(xsl(""), "");
  EXPECT_EQ(xsl("C:\\DANE"), "C:\\DANE\\");
  EXPECT_EQ(xsl("C:\\DANE\\"), "C:\\DANE\\");
  EXPECT_EQ(zsl("C:\\"), "C:");
  EXPECT_EQ(zsl("\\"), "");
  EXPECT_EQ(zsl("C:\\DANE\\\\"), "C:\\DANE\\");
  EXPECT_EQ(zsl("C:\\DANE"), "C:\\DANE");
  EXPECT_EQ(zsl(""), "");
}

TEST_F(BackupTest, CopiesTheTreeKeepingDatesAndPassingOverEmptyAndHiddenFiles) {
  makeSource();
  struct timespec times[2] = {{1000000000, 0}, {1100000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, at("src/dorv1/pit4.dbf").c_str(), times, 0), 0);

  EXPECT_TRUE(backup(p("src") + "\\", p("kopia\\nowa") + "\\"));
  EXPECT_EQ(cstartskad(), p("src"));
  EXPECT_EQ(read("kopia/nowa/baza.dbf"), "baza");
  EXPECT_EQ(read("kopia/nowa/STARE.DBF"), "STARE");
  EXPECT_EQ(read("kopia/nowa/dorv1/pit4.dbf"), "pit4");
  EXPECT_EQ(read("kopia/nowa/dorv1/deep/x.dbf"), "deep");
  EXPECT_EQ(read("kopia/nowa/inne/notatki.txt"), "txt");
  EXPECT_TRUE(stdfs::is_directory(at("kopia/nowa/pusty")));
  EXPECT_FALSE(exists("kopia/nowa/empty.dbf"));
  EXPECT_FALSE(exists("kopia/nowa/.hidden.dbf"));
  struct stat st;
  ASSERT_EQ(::stat(at("kopia/nowa/dorv1/pit4.dbf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1100000000);
  EXPECT_EQ(read("src/baza.dbf"), "baza");  // a copy leaves the source alone
}

TEST_F(BackupTest, PatternsSelectByPartOfTheNameWithLetterCaseCounting) {
  makeSource();
  EXPECT_TRUE(backup(p("src"), p("dbf"), std::vector<std::string>{".dbf"}));
  EXPECT_TRUE(exists("dbf/baza.dbf"));
  EXPECT_TRUE(exists("dbf/old.dbf.bak"));
  EXPECT_FALSE(exists("dbf/STARE.DBF"));
  EXPECT_FALSE(exists("dbf/baza.fbf"));
  EXPECT_FALSE(exists("dbf/dorv1/lum0701.ntx"));
  EXPECT_TRUE(exists("dbf/dorv1/pit4.dbf"));
  EXPECT_TRUE(stdfs::is_directory(at("dbf/inne")));  // made although nothing in it is selected
  EXPECT_FALSE(exists("dbf/inne/notatki.txt"));

  EXPECT_TRUE(backup(p("src"), p("q"), std::vector<std::string>{".?bf"}));
  EXPECT_TRUE(exists("q/baza.fbf"));
  EXPECT_TRUE(exists("q/baza.dbf"));
  EXPECT_FALSE(exists("q/STARE.DBF"));
}

TEST_F(BackupTest, FlatCopyTakesOnlyTheTopDirectorysFiles) {
  makeSource();
  EXPECT_TRUE(backup(p("src"), p("flat"), std::nullopt, false, true));
  EXPECT_TRUE(exists("flat/baza.dbf"));
  EXPECT_FALSE(exists("flat/dorv1"));
  EXPECT_FALSE(exists("flat/pusty"));
}

TEST_F(BackupTest, MovesSelectedFilesAndLeavesTheRestAndTheDirectories) {
  makeSource();
  EXPECT_TRUE(backup(p("src"), p("moved"), std::vector<std::string>{".dbf"}, true));
  EXPECT_EQ(read("moved/baza.dbf"), "baza");
  EXPECT_EQ(read("moved/dorv1/deep/x.dbf"), "deep");
  EXPECT_FALSE(exists("src/baza.dbf"));
  EXPECT_FALSE(exists("src/dorv1/deep/x.dbf"));
  EXPECT_TRUE(stdfs::is_directory(at("src/dorv1/deep")));
  EXPECT_TRUE(exists("src/STARE.DBF"));
  EXPECT_TRUE(exists("src/dorv1/lum0701.ntx"));
  EXPECT_TRUE(exists("src/empty.dbf"));
  EXPECT_FALSE(exists("moved/empty.dbf"));
}

TEST_F(BackupTest, AMoveStopsAtAnExistingTargetFileWhereACopyOverwrites) {
  makeSource();
  put("t/baza.dbf", "older");
  EXPECT_FALSE(backup(p("src"), p("t"), std::vector<std::string>{"baza.dbf"}, true));
  EXPECT_EQ(read("t/baza.dbf"), "older");
  EXPECT_EQ(read("src/baza.dbf"), "baza");

  EXPECT_TRUE(backup(p("src"), p("t"), std::vector<std::string>{"baza.dbf"}));
  EXPECT_EQ(read("t/baza.dbf"), "baza");
}

TEST_F(BackupTest, ATargetFileThatIsALinkGetsTheCopyAsAFileOfItsOwn) {
  makeSource();
  put("outside/kept", "kept");
  stdfs::create_directories(at("t/dorv1"));
  stdfs::create_symlink(at("outside/kept"), at("t/baza.dbf"));
  stdfs::create_symlink(at("outside/nowhere"), at("t/dorv1/pit4.dbf"));  // leads nowhere
  EXPECT_TRUE(backup(p("src"), p("t")));
  for (const char* copied : {"t/baza.dbf", "t/dorv1/pit4.dbf"})
    EXPECT_FALSE(stdfs::is_symlink(at(copied))) << copied;
  EXPECT_EQ(read("t/baza.dbf"), "baza");
  EXPECT_EQ(read("t/dorv1/pit4.dbf"), "pit4");
  EXPECT_EQ(names("outside"), std::vector<std::string>{"kept"});
  EXPECT_EQ(read("outside/kept"), "kept");
}

TEST_F(BackupTest, ATargetDirectoryThatCannotBeMadeFailsTheCopy) {
  makeSource();
  put("plik", "a file where a directory should be");
  EXPECT_FALSE(backup(p("src"), p("plik\\kopia")));
  EXPECT_EQ(read("plik"), "a file where a directory should be");
}

TEST_F(BackupTest, CopyingOntoItselfOrIntoItselfIsHarmless) {
  makeSource();
  EXPECT_TRUE(backup(p("src"), p("src")));
  EXPECT_EQ(read("src/baza.dbf"), "baza");
  EXPECT_EQ(read("src/dorv1/deep/x.dbf"), "deep");

  // A target inside the source is not copied into itself again and again.
  EXPECT_TRUE(backup(p("src"), p("src\\kopia")));
  EXPECT_EQ(read("src/kopia/baza.dbf"), "baza");
  EXPECT_EQ(read("src/kopia/dorv1/deep/x.dbf"), "deep");
  EXPECT_FALSE(exists("src/kopia/kopia"));
}

// The same directory under another spelling is the same directory: every
// file is passed over, for a copy, a move and a flat copy alike.
TEST_F(BackupTest, CopyingOntoItselfUnderAnotherSpellingIsHarmless) {
  makeSource();
  stdfs::create_directory_symlink(at("src"), at("link"));
  const std::vector<std::string> spellings = {"SRC",       "src\\.",  ".\\src",    "src\\dorv1\\..",
                                              "Src\\",    "link",    p("src"),     p("SRC\\DORV1\\..") + "\\"};
  for (const std::string& target : spellings)
    for (int mode = 0; mode < 3; ++mode) {
      SCOPED_TRACE(target + (mode == 0 ? " copy" : mode == 1 ? " move" : " flat"));
      bool ok = false;
      inRoot([&] { ok = backup("src", target, std::nullopt, mode == 1, mode == 2); });
      EXPECT_TRUE(ok);
      EXPECT_EQ(read("src/baza.dbf"), "baza");
      EXPECT_EQ(read("src/dorv1/deep/x.dbf"), "deep");
      EXPECT_FALSE(exists("src/src"));
    }
}

// A name holding "\" (legal on this platform) is passed over: it would
// read as a path leading out of the tree.
TEST_F(BackupTest, NamesHoldingABackslashAreNeitherCopiedNorMoved) {
  makeSource();
  put("src/a/in.dbf", "a");
  put("src/a\\..\\..\\out.dbf", "inside");
  put("out.dbf", "outside");
  for (bool move : {false, true}) {
    SCOPED_TRACE(move ? "move" : "copy");
    stdfs::remove_all(at("k"));
    EXPECT_TRUE(backup(p("src"), p("k\\n"), std::nullopt, move));
    EXPECT_EQ(read("out.dbf"), "outside");
    EXPECT_FALSE(exists("k/out.dbf"));
    EXPECT_EQ(read("src/a\\..\\..\\out.dbf"), "inside");
    EXPECT_TRUE(exists("k/n/dorv1/pit4.dbf"));
  }
}

TEST_F(BackupTest, ArchivesWithRarReplacingTheOldArchive) {
  makeSource();
  archiver("prog/RAR.EXE", 0, {"a/KOPIA.rar"});
  archiver("prog/ARJ.EXE");
  memvar::setPublic("CKATGLOWNY", memvar::Value::text(p("prog") + "\\"));
  for (const char* n : {"a/KOPIA.rar", "a/KOPIA.r00", "a/KOPIA.r01", "a/KOPIA.arj", "a/INNA.r00"}) put(n, "old");
  console::write(3, 4, "screen before");
  console::setCursorShape(2);

  EXPECT_TRUE(backup(p("src"), p("a\\KOPIA"), std::nullopt, false, false, true));
  EXPECT_EQ(read("args.txt"), "a\n-v1200\n-r\n" + at("a/KOPIA") + "\n" + at("src") + "/*.*\n");
  EXPECT_EQ(read("a/KOPIA.rar"), "new");
  // The old volumes are gone, nothing set aside is left, the rest stays.
  EXPECT_EQ(names("a"), (std::vector<std::string>{"INNA.r00", "KOPIA.arj", "KOPIA.rar"}));
  EXPECT_TRUE(exists("src/baza.dbf"));  // nothing is deleted from the source
  EXPECT_EQ(console::rowBytes(3).substr(4, 13), "screen before");
  EXPECT_EQ(console::cursorShape(), 0);

  // Flat, with patterns: no "-r", one source argument a pattern; no old
  // archive, so the volumes stay.
  stdfs::remove(at("a/KOPIA.rar"));
  put("a/KOPIA.r00", "old");
  EXPECT_TRUE(backup(p("src"), p("a\\KOPIA"), std::vector<std::string>{".dbf", ".ntx"}, true, true, true));
  EXPECT_EQ(read("args.txt"), "a\n-v1200\n" + at("a/KOPIA") + "\n" + at("src") + "/*.dbf\n" + at("src") + "/*.ntx\n");
  EXPECT_EQ(read("a/KOPIA.r00"), "old");
  EXPECT_TRUE(exists("src/baza.dbf"));  // the move flag means nothing to an archive
}

TEST_F(BackupTest, ArjWhenRarIsMissingAndNamesReachTheArchiverWhole) {
  put("weird -r; $(touch x)/f.dbf", "f");
  archiver("prog/ARJ.EXE", 0, {"-out.arj"});
  put("-out.arj", "old");
  put("-out.a01", "old");
  memvar::setPublic("CKATGLOWNY", memvar::Value::text(p("prog") + "\\"));
  bool ok = false;
  inRoot([&] { ok = backup("weird -r; $(touch x)", "-out", std::nullopt, false, false, true); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(read("args.txt"), "a\n-v1200\n-r\n./-out\nweird -r; $(touch x)/*.*\n");
  EXPECT_EQ(read("-out.arj"), "new");
  EXPECT_FALSE(exists("-out.a01"));
  EXPECT_FALSE(exists("x"));
}

// An archiver that fails, or ends well without writing the archive, leaves
// the old archive with all its volumes as it was, and nothing of its own.
TEST_F(BackupTest, AFailedArchiveRunKeepsTheOldArchive) {
  struct Case {
    const char* what;
    int exitCode;
    std::vector<std::string> writes;
    std::vector<std::string> empties = {};
  };
  const Case cases[] = {
      {"exit 3, nothing written", 3, {}},
      {"exit 3 after a partial archive", 3,
       {"a/KOPIA.rar", "a/KOPIA.r00", "a/KOPIA.r01", "a/KOPIA.r02", "a/KOPIA.r07"}},
      {"exit 0 without the archive", 0, {"a/KOPIA.r00"}},
      {"exit 0 with an empty archive", 0, {}, {"a/KOPIA.rar"}},
      {"exit 0 with an empty archive and a volume", 0, {"a/KOPIA.r00"}, {"a/KOPIA.rar"}},
  };
  // The old archive, and a file that holds the first name for setting it
  // aside: another name is taken.
  const std::vector<std::string> old = {"KOPIA.r00", "KOPIA.r01", "KOPIA.rar", "KOPIA.rar.old"};
  makeSource();
  memvar::setPublic("CKATGLOWNY", memvar::Value::text(p("prog") + "\\"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stdfs::remove_all(at("a"));
    for (const std::string& n : old) put("a/" + n, "old " + n);
    archiver("prog/RAR.EXE", c.exitCode, c.writes, c.empties);
    EXPECT_FALSE(backup(p("src"), p("a\\KOPIA"), std::nullopt, false, false, true));
    EXPECT_EQ(names("a"), old);
    for (const std::string& n : old) EXPECT_EQ(read("a/" + n), "old " + n);
  }

  // An archiver that cannot be started at all changes nothing either.
  put("prog/RAR.EXE", "not a program");
  ::chmod(at("prog/RAR.EXE").c_str(), 0644);
  EXPECT_FALSE(backup(p("src"), p("a\\KOPIA"), std::nullopt, false, false, true));
  EXPECT_EQ(names("a"), old);
}

// Only the archive and its numbered volumes are the old archive: files of
// the same base name with other extensions stay, and so do files holding
// the names the old archive would be set aside under.
TEST_F(BackupTest, OnlyTheArchiveAndItsNumberedVolumesAreReplaced) {
  struct Case {
    const char* program;
    std::vector<std::string> archive;  // the old archive and its volumes
    std::vector<std::string> others;   // beside it, never touched
  };
  const Case cases[] = {
      {"RAR.EXE",
       {"KOPIA.rar", "KOPIA.r00", "KOPIA.r01", "KOPIA.R42", "KOPIA.r99"},
       {"KOPIA.rtf", "KOPIA.ras", "KOPIA.r0", "KOPIA.r0a", "KOPIA.r100", "KOPIA.rar.bak", "KOPIA.rar.old", "KOPIA.a01",
        "KOPIA2.r00", "XKOPIA.r00"}},
      {"ARJ.EXE",
       {"KOPIA.arj", "KOPIA.a01", "KOPIA.a02", "KOPIA.A10"},
       {"KOPIA.ara", "KOPIA.abc", "KOPIA.a1", "KOPIA.a1x", "KOPIA.a02.old", "KOPIA.r00", "KOPIA.rar", "KOPIA.arj1"}},
  };
  makeSource();
  memvar::setPublic("CKATGLOWNY", memvar::Value::text(p("prog") + "\\"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    stdfs::remove_all(at("a"));
    stdfs::remove_all(at("prog"));
    for (const std::string& n : c.archive) put("a/" + n, "old");
    for (const std::string& n : c.others) put("a/" + n, "other");
    archiver(std::string("prog/") + c.program, 0, {"a/" + c.archive[0]});
    EXPECT_TRUE(backup(p("src"), p("a\\KOPIA"), std::nullopt, false, false, true));
    std::vector<std::string> left = c.others;
    left.push_back(c.archive[0]);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(names("a"), left);
    EXPECT_EQ(read("a/" + c.archive[0]), "new");
    for (const std::string& n : c.others) EXPECT_EQ(read("a/" + n), "other") << n;
  }
}

// An archive run ended on the way, and the runs after it. The old archive
// has three files; the archivers here write two (a rerun that succeeds
// must leave no third volume of the old one) or other volumes (a failed
// one must leave none of its own).
class EndedArchiveRunTest : public BackupTest {
 protected:
  using Files = std::map<std::string, std::string>;  // name: contents
  const Files kOld = {{"KOPIA.rar", "old rar"}, {"KOPIA.r00", "old r00"}, {"KOPIA.r01", "old r01"}};
  static Files made(const std::string& tag) { return {{"KOPIA.rar", tag}, {"KOPIA.r00", tag}}; }

  void SetUp() override {
    BackupTest::SetUp();
    makeSource();
    memvar::setPublic("CKATGLOWNY", memvar::Value::text(p("prog") + "\\"));
  }
  // An archiver that writes `tag` into `files` of the archive directory and
  // ends with `exitCode`, or, with `killCaller`, ends the run that
  // started it.
  void rar(const std::string& tag, const std::vector<std::string>& files, int exitCode = 0, bool killCaller = false) {
    std::string script = "#!/bin/sh\n";
    for (const std::string& f : files) script += "printf '" + tag + "' > '" + at("a/" + f) + "'\n";
    if (killCaller) script += "kill -KILL $PPID\nsleep 5\n";
    put("prog/RAR.EXE", script + "exit " + std::to_string(exitCode) + "\n");
    ::chmod(at("prog/RAR.EXE").c_str(), 0755);
  }
  bool archiveRun() { return backup(p("src"), p("a\\KOPIA"), std::nullopt, false, false, true); }
  // Every entry of the archive directory, hidden ones included.
  Files archiveDirectory() const {
    Files out;
    for (const std::string& n : names("a")) out[n] = read("a/" + n);
    return out;
  }
  // An archive run whose archiver succeeds leaves its new archive alone;
  // one whose archiver fails, the old archive whole.
  void expectArchiveRun(bool succeeds) {
    if (succeeds) {
      rar("second", {"KOPIA.rar", "KOPIA.r00"});
      EXPECT_TRUE(archiveRun());
      EXPECT_EQ(archiveDirectory(), made("second"));
    } else {
      rar("failed", {"KOPIA.rar", "KOPIA.r05"}, 3);
      EXPECT_FALSE(archiveRun());
      EXPECT_EQ(archiveDirectory(), kOld);
    }
  }
  void oldArchive() const {
    stdfs::remove_all(at("a"));
    for (const auto& [name, data] : kOld) put("a/" + name, data);
  }
  // An archive run in a child process that ends abruptly before its nth
  // change of the disk (0: never); its wait status.
  int runInChild(int nth) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      using platform::fs::testing::Call;
      int seen = 0;
      platform::fs::testing::Faults end({}, [&](Call c, int) {
        if (c != Call::Read && c != Call::Flush && ++seen == nth) ::_exit(77);
      });
      try {
        ::_exit(archiveRun() ? 0 : 1);
      } catch (...) {
        ::_exit(3);
      }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }
  // The changes of the disk one archive run makes.
  int changesOfOneRun() {
    using platform::fs::testing::Call;
    oldArchive();
    int changes = 0;
    {
      platform::fs::testing::Faults count({}, [&](Call c, int) { changes += c != Call::Read && c != Call::Flush; });
      archiveRun();
    }
    return changes;
  }

  // From what an ended run left: a run that succeeds leaves its new archive
  // alone; one that fails leaves whole either the old archive or the ended
  // run's new one, when that one was whole. Nothing aside, no record.
  void expectTheNextRunsFinishIt(const Files& endedRunsArchive) {
    const stdfs::path left = at("left");
    stdfs::remove_all(left);
    stdfs::copy(at("a"), left, stdfs::copy_options::recursive);

    rar("second", {"KOPIA.rar", "KOPIA.r00"});
    EXPECT_TRUE(archiveRun());
    EXPECT_EQ(archiveDirectory(), made("second"));

    stdfs::remove_all(at("a"));
    stdfs::copy(left, at("a"), stdfs::copy_options::recursive);
    rar("failed", {"KOPIA.rar", "KOPIA.r05"}, 3);
    EXPECT_FALSE(archiveRun());
    const Files after = archiveDirectory();
    EXPECT_TRUE(after == kOld || after == endedRunsArchive) << ::testing::PrintToString(after);
  }
};

// Ended before each change of the disk: the record, each rename of the
// set-aside, and, after an archiver that succeeded or failed, each delete
// and each rename back.
TEST_F(EndedArchiveRunTest, EndedAtAnyChangeTheNextRunsFinishIt) {
  struct Case {
    const char* what;
    std::vector<std::string> writes;
    int exitCode;
  };
  const Case cases[] = {
      {"the archiver succeeds", {"KOPIA.rar", "KOPIA.r00"}, 0},
      {"the archiver fails", {"KOPIA.rar", "KOPIA.r07"}, 3},
  };
  for (const Case& c : cases) {
    rar("first", c.writes, c.exitCode);
    const int changes = changesOfOneRun();
    ASSERT_GT(changes, 6) << c.what;
    for (int n = 1; n <= changes; ++n) {
      SCOPED_TRACE(std::string(c.what) + ", ended before change " + std::to_string(n));
      oldArchive();
      rar("first", c.writes, c.exitCode);
      const int status = runInChild(n);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 77) << status;
      expectTheNextRunsFinishIt(c.exitCode == 0 ? made("first") : kOld);
      if (HasFailure()) return;
    }
  }
}

// Killed while its archiver works, the old archive all aside and part of
// the new one written.
TEST_F(EndedArchiveRunTest, KilledWhileTheArchiverWorksTheNextRunsFinishIt) {
  oldArchive();
  rar("killed", {"KOPIA.r00", "KOPIA.r07"}, 0, true);
  const int status = runInChild(0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_TRUE(exists("a/KOPIA.rar.old"));
  expectTheNextRunsFinishIt(kOld);
}

// A volume of the old archive gone from both names while it stood aside:
// it cannot be whole again, so no failed run puts the rest back under the
// archive's names; the next run that succeeds deletes it. A record that
// cannot be read stops the run with nothing changed.
TEST_F(EndedArchiveRunTest, AnOldArchiveThatCannotBeWholeIsNeverPutBack) {
  oldArchive();
  rar("killed", {"KOPIA.r00"}, 0, true);
  runInChild(0);
  stdfs::remove(at("a/KOPIA.r01.old"));

  rar("failed", {"KOPIA.rar", "KOPIA.r05"}, 3);
  EXPECT_FALSE(archiveRun());
  Files after = archiveDirectory();
  for (const auto& [name, data] : kOld) EXPECT_FALSE(after.count(name)) << name;
  EXPECT_EQ(after.count("KOPIA.rar.old"), 1u);

  rar("second", {"KOPIA.rar", "KOPIA.r00"});
  EXPECT_TRUE(archiveRun());
  EXPECT_EQ(archiveDirectory(), made("second"));

  // The box names the record and tells what to do; Enter closes it.
  for (const char* record : {"", "aside\n", "aside\n.old\nKOPIA.rar", "aside\n.old\n../KOPIA.rar\n",
                             "aside\n.bak\nKOPIA.rar\n", "later\n.old\nKOPIA.rar\n"}) {
    SCOPED_TRACE(record);
    put("a/.KOPIA.rar.aside", record);
    const Files before = archiveDirectory();
    screens_.clear();
    keys_->pushKeys("Enter");
    EXPECT_FALSE(archiveRun());
    EXPECT_EQ(archiveDirectory(), before);
    ASSERT_EQ(screens_.size(), 1u);
    EXPECT_NE(screens_[0].find(p("a\\.KOPIA.rar.aside")), std::string::npos) << screens_[0];
    EXPECT_NE(screens_[0].find(".old"), std::string::npos) << screens_[0];
    EXPECT_EQ(keys_->scripted(), 0u);
  }
  // The other archiver's record as well.
  stdfs::remove(at("a/.KOPIA.rar.aside"));
  put("a/.KOPIA.arj.aside", "aside\n");
  screens_.clear();
  EXPECT_FALSE(archiveRun());
  ASSERT_EQ(screens_.size(), 1u);
  EXPECT_NE(screens_[0].find(".KOPIA.arj.aside"), std::string::npos) << screens_[0];
}

// A record that no longer describes the files beside it (copied with the
// directory, or left when the operator put the set-aside files back by
// hand) names only some of them: the others are the old archive's, never
// an archiver's. A record that says the files are aside, with every one it
// names aside, or that says the new archive stood when it is gone, has the
// old archive aside. Either way a failing run leaves the old archive whole
// and a succeeding one the new archive alone.
TEST_F(EndedArchiveRunTest, ARecordDeletesOnlyWhatTheArchiverMayHaveLeft) {
  const Files aside = {{"KOPIA.rar.old", "old rar"}, {"KOPIA.r00.old", "old r00"}, {"KOPIA.r01.old", "old r01"}};
  Files asideAndArchivers = aside;
  asideAndArchivers.insert({{"KOPIA.rar", "killed"}, {"KOPIA.r07", "killed"}});
  struct Case {
    const char* what;
    std::string record;
    const Files& files;
  };
  const Case cases[] = {
      {"the first file only", "aside\n.old\nKOPIA.rar\n", kOld},
      {"the first file and one volume", "aside\n.old\nKOPIA.rar\nKOPIA.r00\n", kOld},
      {"a volume only", "aside\n.old\nKOPIA.r00\n", kOld},
      {"every file, all aside", "aside\n.old\nKOPIA.rar\nKOPIA.r00\nKOPIA.r01\n", asideAndArchivers},
      {"the new archive stood, now gone", "new\n.old\nKOPIA.rar\nKOPIA.r00\nKOPIA.r01\n", aside},
  };
  for (const Case& c : cases) {
    for (bool succeeds : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (succeeds ? ", the archiver succeeds" : ", the archiver fails"));
      stdfs::remove_all(at("a"));
      for (const auto& [name, data] : c.files) put("a/" + name, data);
      put("a/.KOPIA.rar.aside", c.record);
      expectArchiveRun(succeeds);
    }
  }
}

// A record "started" that names part of the archive while nothing of it is
// aside (left when the operator put the files back by hand): the files
// under the archive's names are all the old archive's, none an archiver's.
// The record goes and nothing is deleted or put back, so a failing run
// leaves the old archive whole and a succeeding one the new archive alone.
TEST_F(EndedArchiveRunTest, AStartedRecordWithNothingAsideDeletesNothing) {
  for (const char* record : {"started\n.old\nKOPIA.rar\n", "started\n.old\nKOPIA.rar\nKOPIA.r00\n",
                             "started\n.old\nKOPIA.r00\n"}) {
    for (bool succeeds : {true, false}) {
      SCOPED_TRACE(std::string(record) + (succeeds ? "the archiver succeeds" : "the archiver fails"));
      oldArchive();
      put("a/.KOPIA.rar.aside", record);
      expectArchiveRun(succeeds);
      EXPECT_TRUE(screens_.empty());
    }
  }
}

// A file of the archive that is a symbolic link (the first file, a volume)
// is set aside as a link: the archiver never writes through it, and what it
// leads to keeps its bytes whatever the run's outcome. A failing run puts
// the link back; a succeeding one deletes the link alone. No record is
// left to stop the runs after.
TEST_F(EndedArchiveRunTest, ArchiveFilesThatAreLinksAreSetAsideAsLinks) {
  for (const char* linked : {"KOPIA.rar", "KOPIA.r00"}) {
    for (bool succeeds : {true, false}) {
      SCOPED_TRACE(std::string(linked) + (succeeds ? ", the archiver succeeds" : ", the archiver fails"));
      oldArchive();
      put("elsewhere/kept", "what the link leads to");
      stdfs::remove(at("a/" + std::string(linked)));
      stdfs::create_symlink(at("elsewhere/kept"), at("a/" + std::string(linked)));
      if (succeeds) {
        rar("second", {"KOPIA.rar", "KOPIA.r00"});
        EXPECT_TRUE(archiveRun());
        EXPECT_EQ(archiveDirectory(), made("second"));
        EXPECT_FALSE(stdfs::is_symlink(at("a/" + std::string(linked))));
      } else {
        rar("failed", {"KOPIA.rar", "KOPIA.r00", "KOPIA.r05"}, 3);
        EXPECT_FALSE(archiveRun());
        Files expected = kOld;
        expected[linked] = "what the link leads to";
        EXPECT_EQ(archiveDirectory(), expected);
        EXPECT_TRUE(stdfs::is_symlink(at("a/" + std::string(linked))));
      }
      EXPECT_EQ(read("elsewhere/kept"), "what the link leads to");
      EXPECT_TRUE(screens_.empty());
    }
  }
}

TEST_F(BackupTest, ArchiverFailuresAreNotReportedAsSuccess) {
  makeSource();
  archiver("prog/RAR.EXE", 2);
  memvar::setPublic("CKATGLOWNY", memvar::Value::text(p("prog") + "\\"));
  EXPECT_FALSE(backup(p("src"), p("a\\KOPIA"), std::nullopt, false, false, true));

  // An empty first file is no archive, with or without an older one: it
  // does not stay to pass for one.
  stdfs::create_directories(at("a"));
  archiver("prog/RAR.EXE", 0, {}, {"a/KOPIA.rar"});
  EXPECT_FALSE(backup(p("src"), p("a\\KOPIA"), std::nullopt, false, false, true));
  EXPECT_FALSE(exists("a/KOPIA.rar"));

  put("prog/RAR.EXE", "not a program");
  ::chmod(at("prog/RAR.EXE").c_str(), 0644);
  EXPECT_FALSE(backup(p("src"), p("a\\KOPIA"), std::nullopt, false, false, true));
}

TEST_F(BackupTest, WithoutAnArchiverTheTreeIsCopiedAsADirectory) {
  makeSource();
  memvar::setPublic("CKATGLOWNY", memvar::Value::text(p("prog") + "\\"));
  EXPECT_TRUE(backup(p("src"), p("a\\KOPIA"), std::nullopt, false, false, true));
  EXPECT_EQ(read("a/KOPIA/dorv1/pit4.dbf"), "pit4");
}

TEST_F(BackupTest, ArchiveModeNeedsTheProgramDirectoryVariable) {
  makeSource();
  try {
    backup(p("src"), p("a\\KOPIA"), std::nullopt, false, false, true);
    FAIL() << "no failure";
  } catch (const platform::FailureError& e) {
    EXPECT_EQ(e.failure().kind, platform::FailureKind::MissingVariable);
  }
  EXPECT_TRUE(backup(p("src"), p("b")));  // the copy never reads it
}

TEST_F(BackupTest, ZrobkatMakesMissingParentsWhileTheyHaveABackslash) {
  EXPECT_EQ(zrobkat(p("x\\y\\z") + "\\"), 0);
  EXPECT_TRUE(stdfs::is_directory(at("x/y/z")));
  EXPECT_LT(zrobkat(p("x\\y\\z")), 0);  // exists already

  stdfs::path previous = stdfs::current_path();
  stdfs::current_path(root_);
  int relative = zrobkat("KOPIA\\SUB");
  bool firstMade = stdfs::exists("KOPIA");
  stdfs::current_path(previous);
  EXPECT_EQ(relative, -ENOENT);
  EXPECT_FALSE(firstMade);

  put("plik", "x");
  EXPECT_EQ(zrobkat(p("plik\\a\\b")), -3);
}

TEST_F(BackupTest, DirdelDeletesTheTreeButNothingOutsideIt) {
  makeSource();
  put("outside/keep.dbf", "keep");
  stdfs::create_directory_symlink(at("outside"), at("src/dorv1/link"));
  ::chmod(at("src/baza.dbf").c_str(), 0444);

  dirdel("  " + p("src") + "  ");
  EXPECT_EQ(read("outside/keep.dbf"), "keep");
  EXPECT_FALSE(exists("src/baza.dbf"));
  EXPECT_FALSE(exists("src/inne"));
  EXPECT_FALSE(exists("src/dorv1/deep"));
  // A hidden file is never listed: it stays, and so does its directory; so
  // does the link, which is not followed.
  EXPECT_TRUE(exists("src/.hidden.dbf"));
  EXPECT_TRUE(exists("src/dorv1/link"));
  EXPECT_TRUE(stdfs::is_directory(at("src")));

  dirdel(p("bez.hidden"));  // missing: nothing happens
  stdfs::remove(at("src/.hidden.dbf"));
  stdfs::remove(at("src/dorv1/link"));
  dirdel(p("src"));
  EXPECT_FALSE(exists("src"));
}

TEST_F(BackupTest, DirdelOfAnEmptyPathOrTheRootDeletesNothing) {
  put("work/keep.dbf", "keep");
  stdfs::path previous = stdfs::current_path();
  stdfs::current_path(at("work"));
  dirdel("   ");
  dirdel("");
  stdfs::current_path(previous);
  EXPECT_EQ(read("work/keep.dbf"), "keep");
}

// Paths that name no tree of its own, the working directory or a
// directory holding it delete nothing, however spelt. The working
// directory is work/sub.
TEST_F(BackupTest, DirdelRefusesTheRootTheWorkingDirectoryAndWhatHoldsIt) {
  const std::vector<std::string> refused = {
      "",         "   ",   ".",     ".\\",  " . ",      "..",         "..\\",       "..\\.",
      "..\\..",   "\\",    "/",     "C:\\", "C:",       "c:\\.",      "..\\sub",    "..\\SUB\\",
      "x\\..",    p(""),   p("work"), p("WORK\\SUB"), p("work\\sub") + "\\", p("work\\sub\\x\\.."),
      "..\\wlink", "slink"};
  put("work/keep.dbf", "keep");
  put("work/sub/keep.dbf", "keep");
  put("work/sub/x/keep.dbf", "keep");
  stdfs::create_directory_symlink(at("work"), at("work/wlink"));
  stdfs::create_directory_symlink(at("work/sub"), at("work/sub/slink"));
  stdfs::path previous = stdfs::current_path();
  stdfs::current_path(at("work/sub"));
  for (const std::string& path : refused) {
    SCOPED_TRACE("\"" + path + "\"");
    dirdel(path);
    EXPECT_EQ(read("work/keep.dbf"), "keep");
    EXPECT_EQ(read("work/sub/keep.dbf"), "keep");
    EXPECT_EQ(read("work/sub/x/keep.dbf"), "keep");
  }
  stdfs::current_path(previous);
}

// A symbolic link is never followed: given as the path itself, or passed
// through on the way to "." or "..", it deletes nothing.
TEST_F(BackupTest, DirdelNeverFollowsASymbolicLink) {
  put("tree/own.dbf", "own");
  put("outside/deep/keep.dbf", "keep");
  put("outside/keep.dbf", "keep");
  stdfs::create_directory_symlink(at("outside/deep"), at("tree/link"));
  for (const std::string& path : {p("tree\\link"), p("tree\\link") + "\\", p("tree\\link\\."),
                                  p("tree\\LINK"), p("tree\\link\\..")}) {
    SCOPED_TRACE(path);
    dirdel(path);
    ASSERT_EQ(read("outside/keep.dbf"), "keep");
    ASSERT_EQ(read("outside/deep/keep.dbf"), "keep");
    ASSERT_EQ(read("tree/own.dbf"), "own");
  }
  EXPECT_TRUE(exists("tree/link"));
}

// A name holding "\" (legal on this platform) is not deleted: it would read
// as a path leading out of the tree.
TEST_F(BackupTest, DirdelPassesOverNamesHoldingABackslash) {
  put("outside/keep.dbf", "keep");
  put("tree/own.dbf", "own");
  put("tree/x/.hidden", "stays, and so does x");
  put("tree/y/.hidden", "stays, and so does y");
  put("tree/x\\..\\..\\outside/inner.dbf", "inner");
  put("tree/y\\..\\..\\outside\\keep.dbf", "odd");
  dirdel(p("tree"));
  EXPECT_EQ(read("outside/keep.dbf"), "keep");
  EXPECT_FALSE(exists("tree/own.dbf"));
  EXPECT_EQ(read("tree/x\\..\\..\\outside/inner.dbf"), "inner");
  EXPECT_EQ(read("tree/y\\..\\..\\outside\\keep.dbf"), "odd");
}

}  // namespace
}  // namespace maintenance

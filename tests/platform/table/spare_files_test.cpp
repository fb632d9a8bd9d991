// Spare files: the files replacements take the names from, kept and made
// into the next new files.
#include "platform/table/spare_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "platform/fs/fault.h"
#include "platform/fs/power_cut.h"
#include "platform/table/dbf.h"
#include "platform/table/rewrite.h"
#include "tests/platform/table/table_fixture.h"
#include "tests/support/file_owners.h"

namespace platform::table {
namespace {

namespace stdfs = std::filesystem;

class SpareFilesTest : public testing::TableDir {
 protected:
  // A table with a memo field and `records` records, each with a memo.
  void makeTable(const std::string& name, int records) {
    Table::create(at(name), {{"nr", 'N', 5, 0}, {"opis", 'C', 200, 0}, {"tekst", 'M', 10, 0}});
    auto t = Table::open(at(name), OpenMode::Exclusive);
    for (int i = 0; i < records; ++i) {
      t->appendBlank();
      t->setNumber("nr", i);
      t->setText("opis", "rekord " + std::to_string(i));
      t->setText("tekst", std::string(300, static_cast<char>('a' + i % 26)));
    }
  }

  // Rewrites the table unchanged with `spares`, putting the new files in place.
  void rewrite(const std::string& name, SpareFiles* spares) {
    auto t = Table::open(at(name), OpenMode::Exclusive);
    auto r = TableRewrite::takeOver(*t, spares);
    r->pass([](char*, uint32_t, uint32_t) {});
    r->flush();
    r->replace();
  }

  ino_t inode(const std::string& name) const {
    struct stat st {};
    ::stat(at(name).c_str(), &st);
    return st.st_ino;
  }
  std::set<ino_t> inodes(const std::string& dir) const {
    std::set<ino_t> out;
    for (const auto& e : stdfs::directory_iterator(at(dir)))
      out.insert(inode(dir + "/" + e.path().filename().string()));
    return out;
  }

  size_t count(const std::string& dir) const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : stdfs::directory_iterator(at(dir))) ++n;
    return n;
  }
};

// A rewrite keeps the files it replaces; the next one makes its new files
// of them, cut to the size of what it writes, and the table reads as it
// did. A run's leftovers are emptied at the start, and the folder goes
// with the spares.
TEST_F(SpareFilesTest, ReplacedFilesBecomeTheNextNewFilesCutToSize) {
  makeTable("duza", 400);
  makeTable("mala", 3);
  const std::string smallTable = bytes("mala.dbf"), smallMemo = bytes("mala.dbt");
  stdfs::create_directory(at("zapas"));
  writeBytes("zapas/7", "z poprzedniego przebiegu");
  {
    SpareFiles spares(at("zapas"));
    EXPECT_EQ(count("zapas"), 0u);

    rewrite("duza", &spares);
    EXPECT_EQ(count("zapas"), 2u);  // the big table's old table and memo files
    spares.flushed(at(""));         // the renames that freed them are on disk

    rewrite("mala", &spares);  // made of them, then its own old files kept
    EXPECT_EQ(count("zapas"), 2u);
    EXPECT_EQ(stdfs::file_size(at("zapas/3")) + stdfs::file_size(at("zapas/4")), smallTable.size() + smallMemo.size());
    EXPECT_TRUE(bytes("mala.dbf") == smallTable);
    EXPECT_TRUE(bytes("mala.dbt") == smallMemo);
    auto t = Table::open(at("mala"), OpenMode::ReadOnly);
    t->goTo(3);
    EXPECT_EQ(t->text("tekst"), std::string(300, 'c'));
  }
  EXPECT_FALSE(stdfs::exists(at("zapas")));

  // Without spares the old files go with their names: nothing is kept
  // beside the table and its memo file.
  auto names = [&] {
    std::set<std::string> out;
    for (const auto& e : stdfs::recursive_directory_iterator(at(""))) out.insert(e.path().filename().string());
    return out;
  };
  const std::set<std::string> before = names();
  rewrite("mala", nullptr);
  EXPECT_TRUE(bytes("mala.dbf") == smallTable);
  EXPECT_EQ(names(), before);

  // What a run ended abruptly left is removed with the folder.
  stdfs::create_directory(at("zapas"));
  writeBytes("zapas/1", smallTable);
  SpareFiles::remove(at("zapas"));
  EXPECT_FALSE(stdfs::exists(at("zapas")));
}

// A rewrite's renames are on disk only with the next flush: a power cut
// before it gives the table's names back to the files they took them
// from. Those files are not given as spares until then, so whenever the
// power goes while the next table's new files are written, the first
// table is whole (its old files or its new ones: the same bytes here).
TEST_F(SpareFilesTest, AFileIsGivenOnlyOnceTheRenameThatFreedItIsOnDisk) {
  namespace cut = fs::testing;
  makeTable("duza", 400);
  makeTable("mala", 3);
  const std::string bigTable = bytes("duza.dbf"), bigMemo = bytes("duza.dbt");
  const std::string source = at("zrodlo");
  stdfs::create_directory(source);
  for (const char* f : {"duza.dbf", "duza.dbt", "mala.dbf", "mala.dbt"}) stdfs::rename(at(f), source + "/" + f);
  auto fresh = [&] {
    for (const char* f : {"duza.dbf", "duza.dbt", "mala.dbf", "mala.dbt"}) {
      stdfs::remove(at(f));
      stdfs::copy_file(source + "/" + f, at(f));
    }
    stdfs::remove_all(at("zapas"));
  };
  // The big table rewritten, then the small one begun and written, with the
  // power going at operation `cutAt` (0: never); the operations counted up
  // to the small one's begin and to the end.
  auto run = [&](int cutAt, int* began, int* ended) {
    cut::PowerCut power(dir_, cutAt);
    SpareFiles spares(at("zapas"));
    rewrite("duza", &spares);
    if (began) *began = power.operations();
    auto t = Table::open(at("mala"), OpenMode::Exclusive);
    auto r = TableRewrite::takeOver(*t, &spares);
    r->pass([](char*, uint32_t, uint32_t) {});
    if (ended) *ended = power.operations();
  };
  fresh();
  int began = 0, ended = 0;
  run(0, &began, &ended);
  ASSERT_LT(began, ended);
  for (int n = began + 1; n <= ended; ++n) {
    fresh();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      run(n, nullptr, nullptr);
      ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == cut::kPowerCutExit) << n;
    EXPECT_TRUE(bytes("duza.dbf") == bigTable) << "cut at operation " << n;
    EXPECT_TRUE(bytes("duza.dbt") == bigMemo) << "cut at operation " << n;
  }
}

// Files that also have a name outside the spare folder (a snapshot made
// with hard links before the run) are never kept nor made into new files:
// after rewrites of every table the snapshot holds what it held.
TEST_F(SpareFilesTest, FilesWithAnotherNameAreNeverReused) {
  makeTable("jeden", 40);
  makeTable("dwa", 5);
  makeTable("trzy", 7);
  stdfs::create_directory(at("migawka"));
  std::vector<std::pair<std::string, std::string>> snapshot;
  for (const char* f : {"jeden.dbf", "jeden.dbt", "dwa.dbf", "dwa.dbt"}) {
    stdfs::create_hard_link(at(f), at(std::string("migawka/") + f));
    snapshot.emplace_back(std::string("migawka/") + f, bytes(f));
  }
  stdfs::create_directory(at("zapas"));
  {
    SpareFiles spares(at("zapas"));
    rewrite("jeden", &spares);
    EXPECT_EQ(count("zapas"), 0u);  // both old files live on in the snapshot
    rewrite("trzy", &spares);       // its old files are kept: nobody else has them
    EXPECT_EQ(count("zapas"), 2u);
    stdfs::create_hard_link(at("zapas/1"), at("migawka/pozniej"));  // a name given to a spare meanwhile
    snapshot.emplace_back("migawka/pozniej", bytes("migawka/pozniej"));
    rewrite("dwa", &spares);
    rewrite("jeden", &spares);
  }
  for (const auto& [file, old] : snapshot) EXPECT_TRUE(bytes(file) == old) << file;
  auto t = Table::open(at("dwa"), OpenMode::ReadOnly);
  t->goTo(5);
  EXPECT_EQ(t->text("tekst"), std::string(300, 'e'));
}

// A spare given for a file of some size is the longest one not longer,
// else the shortest: few new files are cut.
TEST_F(SpareFilesTest, TheSpareGivenIsTheLongestNotLongerThanTheFileElseTheShortest) {
  SpareFiles spares(at("zapas"));
  for (size_t size : {100, 1000, 5000}) {
    const std::string old = "stary" + std::to_string(size);
    writeBytes(old, std::string(size, 'x'));
    spares.keep(at(old));
    stdfs::remove(at(old));
  }
  spares.flushed(at(""));
  const struct {
    int64_t size;
    int64_t given;
  } cases[] = {{1200, 1000}, {50, 100}, {100000, 5000}};
  for (const auto& c : cases) {
    const std::string name = "nowy" + std::to_string(c.size);
    EXPECT_EQ(spares.take(at(name), c.size), c.given) << c.size;
    EXPECT_EQ(static_cast<int64_t>(stdfs::file_size(at(name))), c.given) << c.size;
  }
  EXPECT_EQ(spares.take(at("jeszcze"), 10), std::nullopt);  // none left
}

// Every new file has the owner, group and mode of the file it replaces,
// whether it is made fresh or of a spare that another table's file, with
// another owner and mode, left: tables and memo files of mixed owners and
// modes rewritten in turn, each using the spares of those before.
TEST_F(SpareFilesTest, ANewFileFreshOrSpareHasTheOwnerAndModeOfTheFileItReplaces) {
  const std::vector<std::string> tables = {"t0", "t1", "t2", "t3", "t4", "t5", "t6"};
  for (const std::string& t : tables) makeTable(t, 3);
  const test_support::Ownerships given = test_support::giveOwnersAndModes(dir_);
  ASSERT_EQ(given.size(), 2 * tables.size());
  const mode_t umask = ::umask(022);
  {
    SpareFiles spares(at("zapas"));
    for (const std::string& t : tables) {
      rewrite(t, &spares);
      spares.flushed(at(""));
    }
    EXPECT_EQ(count("zapas"), 2u);  // each table after the first made of the files of the one before
  }
  ::umask(umask);
  EXPECT_EQ(test_support::ownershipChanges(dir_, given), "");
  auto t = Table::open(at("t6"), OpenMode::ReadOnly);
  t->goTo(3);
  EXPECT_EQ(t->text("tekst"), std::string(300, 'c'));
}

// A firm directory linked to another file system: its tables are rewritten
// with fresh files, and the spares, which cannot be moved there, stay for
// the tables on their own file system. Nothing tries to move a file across.
TEST_F(SpareFilesTest, SparesStayOnTheirFileSystemAndServeOnlyFilesThere) {
  struct stat here {}, other {};
  if (::stat(dir_.c_str(), &here) != 0 || ::stat("/dev/shm", &other) != 0 || here.st_dev == other.st_dev ||
      ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second file system to write on (/dev/shm)";
  // An absolute stem puts the scratch directory there.
  test_support::ScratchDir away("/dev/shm/sparetest", test_support::ScratchDir::kStayOutside);
  stdfs::create_directory_symlink(away.path(), at("dorv1"));
  makeTable("duza", 40);
  makeTable("dorv1/lum", 5);
  const std::string awayTable = bytes("dorv1/lum.dbf"), awayMemo = bytes("dorv1/lum.dbt");

  SpareFiles spares(at("zapas"));
  rewrite("duza", &spares);
  spares.flushed(at(""));
  ASSERT_EQ(count("zapas"), 2u);
  const std::set<ino_t> spareFiles = inodes("zapas");
  {
    fs::testing::Faults counting(std::vector<fs::testing::Fault>{});
    rewrite("dorv1/lum", &spares);
    spares.flushed(at("dorv1"));
    EXPECT_EQ(counting.calls(fs::testing::Call::Rename), 2);  // the two new files over the old ones
    EXPECT_EQ(counting.calls(fs::testing::Call::Link), 0);    // the old ones not kept
  }
  EXPECT_EQ(inodes("zapas"), spareFiles);
  EXPECT_TRUE(bytes("dorv1/lum.dbf") == awayTable);
  EXPECT_TRUE(bytes("dorv1/lum.dbt") == awayMemo);

  // Back home the spares are given as ever.
  rewrite("duza", &spares);
  EXPECT_EQ((std::set<ino_t>{inode("duza.dbf"), inode("duza.dbt")}), spareFiles);
}

// A rename that the system refuses as crossing file systems (one file
// system mounted twice looks like one device) gives no spare and loses
// none: the new file is made fresh.
TEST_F(SpareFilesTest, ARenameRefusedAcrossFileSystemsLosesNoSpare) {
  makeTable("duza", 40);
  makeTable("mala", 3);
  const std::string smallTable = bytes("mala.dbf");
  SpareFiles spares(at("zapas"));
  rewrite("duza", &spares);
  spares.flushed(at(""));
  ASSERT_TRUE(stdfs::exists(at("zapas/1")) && stdfs::exists(at("zapas/2")));
  {
    fs::testing::Faults crossing({{.call = fs::testing::Call::Rename, .nth = 1, .error = EXDEV}});
    rewrite("mala", &spares);
    EXPECT_EQ(crossing.failed(), 1);
  }
  EXPECT_TRUE(stdfs::exists(at("zapas/1")) && stdfs::exists(at("zapas/2")));
  EXPECT_TRUE(bytes("mala.dbf") == smallTable);
}

}  // namespace
}  // namespace platform::table

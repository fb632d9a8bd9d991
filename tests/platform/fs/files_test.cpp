/*
 * Drives the file layer's listing, mask matching, copy, move, delete and directory calls against a
 * scratch directory, with names given in any case and with "\" or "/" as separator. Each test lays
 * out files through FileDir's put and at, calls the layer, then checks the result with
 * std::filesystem or read. The fixture gives every test a fresh scratch directory, so no test
 * depends on another's files. One test forks so that a file-size limit and an ignored signal stay
 * in a child process.
 */
#include "platform/fs/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/fs/path.h"
#include "tests/platform/fs/file_dir.h"

namespace platform::fs {
namespace {

namespace stdfs = std::filesystem;

class FilesTest : public testing::FileDir {
 protected:
  FilesTest() : FileDir("filestest") {}
  // Keeps only the names, in the order the listing gave them, so a whole listing compares as one
  // vector.
  static std::vector<std::string> names(const std::vector<DirEntry>& entries) {
    std::vector<std::string> out;
    for (const DirEntry& e : entries) out.push_back(e.name);
    return out;
  }
};

TEST(MaskTest, MatchesAsTheOldDirectorySearchDid) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"baza.dbf", "*.*", true},   {"README", "*.*", true},     {"baza.dbf", "*.DBF", true},
      {"baza.ntx", "*.dbf", false}, {"KOPIA.r00", "KOPIA.r??", true}, {"kopia.rar", "KOPIA.r??", true},
      {"KOPIA.r0", "KOPIA.r??", true}, {"KOPIA.a00", "KOPIA.r??", false}, {"KOPIA.r000", "KOPIA.r??", false},
      {"KOPIAX.r00", "KOPIA.r??", false}, {"baza", "baza.*", true}, {"stru0701.dbf", "stru????.dbf", true},
  };
  for (const Case& c : cases) EXPECT_EQ(matchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST_F(FilesTest, ListingShowsFilesAndOnlyOnRequestDirectoriesNeverHiddenOrLinks) {
  put("b.dbf", "12345");
  put("a.txt", "");
  put(".hidden", "x");
  stdfs::create_directory(at("sub"));
  stdfs::create_directory(at(".hiddendir"));
  stdfs::create_symlink("/", at("link"));
  stdfs::create_symlink(at("b.dbf"), at("filelink"));
  // The backslash after the root is read as a separator, as in every mask here.
  std::string mask = root_ + "\\*.*";

  EXPECT_EQ(names(listDirectory(mask, false)), (std::vector<std::string>{"a.txt", "b.dbf"}));
  std::vector<DirEntry> all = listDirectory(mask, true);
  // Hidden entries and both links are left out even when directories are asked for; "." and ".."
  // come first, so all[3] is "b.dbf", with its 5 bytes and no attributes.
  ASSERT_EQ(names(all), (std::vector<std::string>{".", "..", "a.txt", "b.dbf", "sub"}));
  EXPECT_EQ(all[0].attributes, "D");
  EXPECT_EQ(all[3].size, 5u);
  EXPECT_EQ(all[3].attributes, "");
  EXPECT_EQ(all[4].attributes, "D");
  EXPECT_EQ(names(listDirectory(root_ + "/*.DBF", true)), (std::vector<std::string>{"b.dbf"}));
  EXPECT_TRUE(listDirectory(root_ + "/missing/*.*", true).empty());

  ::chmod(at("b.dbf").c_str(), 0444);
  // With the write bits removed by the chmod, the file shows the attribute "R".
  EXPECT_EQ(listDirectory(root_ + "/b.dbf", false).at(0).attributes, "R");
}

// The directories a mask selects are known under every name that leads to
// them: a link to a directory counts as that directory, and a file, a
// dangling link or a hidden entry is none.
TEST_F(FilesTest, DirectoriesMatchingFollowLinksToTheirDirectories) {
  stdfs::create_directories(at("dorv3"));
  stdfs::create_directories(at("DORV5"));
  stdfs::create_directories(at(".dorv6.new"));
  stdfs::create_directories(at("elsewhere/firma"));
  stdfs::create_directory_symlink(at("elsewhere/firma"), at("dorv7"));
  stdfs::create_symlink(at("nowhere"), at("dorv8"));
  put("dorva1.exe", "x");
  std::vector<std::string> found;
  // "dorv8" dangles and "dorva1.exe" is a file, so neither is listed; "DORV5" sorts before "dorv3"
  // because capitals come first in byte order.
  for (const NamedDirectory& d : directoriesMatching(root_ + "\\dorv*")) {
    found.push_back(d.name);
    // For the link "dorv7" this is the identity of "elsewhere/firma", as the next check states
    // directly.
    EXPECT_EQ(d.id, identityOf(root_ + "/" + d.name)) << d.name;
  }
  EXPECT_EQ(found, (std::vector<std::string>{"DORV5", "dorv3", "dorv7"}));
  EXPECT_EQ(directoriesMatching(root_ + "\\dorv7").at(0).id, identityOf(at("elsewhere/firma")));
  EXPECT_TRUE(directoriesMatching(root_ + "\\missing\\*").empty());
}

TEST_F(FilesTest, CopyKeepsDateAndTimeAndReportsBytes) {
  put("src.dbf", std::string(100000, 'x'));
  struct timespec times[2] = {{1000000000, 0}, {1100000000, 0}};  // 2004-11-09
  ASSERT_EQ(::utimensat(AT_FDCWD, at("src.dbf").c_str(), times, 0), 0);
  put("dst.dbf", "old contents that are longer than nothing");

  // The source is named "SRC.DBF" and still found; "dst.dbf" held longer old contents, so the
  // equal read below shows it was fully replaced.
  std::optional<std::uint64_t> bytes = copyFile(root_ + "\\SRC.DBF", root_ + "\\dst.dbf");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, 100000u);
  EXPECT_EQ(read("dst.dbf"), std::string(100000, 'x'));
  struct stat st;
  ASSERT_EQ(::stat(at("dst.dbf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1100000000);
  DirEntry e = listDirectory(at("dst.dbf"), false).at(0);
  struct tm t;
  // Year and minute are taken from localtime_r for the same second, so the check holds in any time
  // zone.
  time_t when = 1100000000;
  ::localtime_r(&when, &t);
  EXPECT_EQ(e.year, t.tm_year + 1900);
  EXPECT_EQ(e.minute, t.tm_min);
}

TEST_F(FilesTest, CopyFailuresYieldNothingAndNeverHarmTheSource) {
  put("src.dbf", "data");
  EXPECT_FALSE(copyFile(at("missing.dbf"), at("x.dbf")));
  EXPECT_FALSE(stdfs::exists(at("x.dbf")));
  EXPECT_FALSE(copyFile(at("src.dbf"), at("nodir/x.dbf")));
  // Onto itself, under another spelling: refused, the file stays whole.
  EXPECT_FALSE(copyFile(at("src.dbf"), root_ + "/./SRC.dbf"));
  EXPECT_EQ(read("src.dbf"), "data");
  // A directory is not a file to copy.
  stdfs::create_directory(at("sub"));
  EXPECT_FALSE(copyFile(at("sub"), at("y")));
}

// A copy that fails midway (here a file-size limit, as a full disk would)
// leaves the old target whole and nothing of the attempt behind.
TEST_F(FilesTest, AFailedCopyLeavesTheOldTargetWhole) {
  put("src.dbf", std::string(200000, 'n'));
  put("dst.dbf", "the only backup");
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(copyFile(at("src.dbf"), at("dst.dbf")) ? 1 : 0);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the copy reported success";
  EXPECT_EQ(read("dst.dbf"), "the only backup");
  // Only "src.dbf" and "dst.dbf" remain: the attempt left no other file in the directory.
  EXPECT_EQ(std::distance(stdfs::directory_iterator(root_), stdfs::directory_iterator()), 2);
  // The same copy without the limit replaces the target.
  ASSERT_TRUE(copyFile(at("src.dbf"), at("dst.dbf")));
  EXPECT_EQ(read("dst.dbf"), std::string(200000, 'n'));
}

TEST_F(FilesTest, MoveRefusesAnExistingTarget) {
  put("a.dbf", "A");
  put("b.dbf", "B");
  EXPECT_FALSE(moveFile(at("a.dbf"), at("b.dbf")));
  EXPECT_EQ(read("a.dbf"), "A");
  EXPECT_EQ(read("b.dbf"), "B");
  stdfs::create_directory(at("sub"));
  // The source matches "a.dbf" whatever its case; the target goes into "sub" through a backslash.
  EXPECT_TRUE(moveFile(at("A.DBF"), at("sub\\a.dbf")));
  EXPECT_FALSE(stdfs::exists(at("a.dbf")));
  EXPECT_EQ(read("sub/a.dbf"), "A");
  EXPECT_FALSE(moveFile(at("gone.dbf"), at("c.dbf")));
}

TEST_F(FilesTest, DeleteByMaskTakesOnlyMatchingFiles) {
  for (const char* n : {"KOPIA.rar", "KOPIA.r00", "KOPIA.r01", "KOPIA.arj", "inna.r00"}) put(n, "x");
  stdfs::create_directory(at("KOPIA.r02"));
  // The matches are "KOPIA.rar", "KOPIA.r00" and "KOPIA.r01"; the directory "KOPIA.r02" and
  // "inna.r00" stay.
  EXPECT_EQ(deleteMatching(root_ + "\\kopia.r??"), 3);
  EXPECT_EQ(names(listDirectory(root_ + "/*.*", true)),
            (std::vector<std::string>{".", "..", "KOPIA.arj", "KOPIA.r02", "inna.r00"}));
  EXPECT_TRUE(deleteFile(at("inna.r00")));
  EXPECT_FALSE(deleteFile(at("inna.r00")));
  EXPECT_FALSE(deleteFile(at("KOPIA.r02")));  // a directory is never deleted as a file
}

TEST_F(FilesTest, DirectoriesAndTheCurrentDirectory) {
  // makeDirectory returns 0 or the negated errno, as -EEXIST and -ENOENT (missing parent) show.
  EXPECT_EQ(makeDirectory(at("one")), 0);
  EXPECT_EQ(makeDirectory(at("one")), -EEXIST);
  EXPECT_EQ(makeDirectory(at("two/three")), -ENOENT);
  EXPECT_TRUE(isDirectory(at("ONE")));
  put("one/f", "x");
  // A directory that still holds "f" is not removed.
  EXPECT_FALSE(removeDirectory(at("one")));
  ASSERT_TRUE(deleteFile(at("one/f")));
  EXPECT_TRUE(removeDirectory(at("One")));

  std::string before = currentDirectory();
  ASSERT_TRUE(changeDirectory(root_));
  // Compared with the canonical path, since currentDirectory gives the resolved directory.
  EXPECT_EQ(stdfs::path(currentDirectory()), stdfs::canonical(root_));
  EXPECT_FALSE(changeDirectory("missing"));
  // Going back keeps later tests from running in the scratch directory.
  ASSERT_TRUE(changeDirectory(before));
  EXPECT_EQ(currentDirectory(), before);
}

}  // namespace
}  // namespace platform::fs

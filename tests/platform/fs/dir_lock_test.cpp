#include "platform/fs/dir_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/table/lock.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace stdfs = std::filesystem;
using platform::fs::DirectoryLock;
using Outcome = DirectoryLock::Outcome;
namespace lock = platform::table::lock;

class DirLockTest : public ::testing::Test {
 protected:
  test_support::ScratchDir scratch_{"dir_lock_test"};  // the working directory
};

TEST_F(DirLockTest, OneHolderAtATimeAndNothingMadeInTheDirectory) {
  {
    DirectoryLock first = DirectoryLock::take(".");
    ASSERT_EQ(first.outcome(), Outcome::Taken);
    EXPECT_EQ(DirectoryLock::take("").outcome(), Outcome::HeldElsewhere);
    EXPECT_EQ(DirectoryLock::take(scratch_.str()).outcome(), Outcome::HeldElsewhere);
  }
  EXPECT_EQ(DirectoryLock::take(".").outcome(), Outcome::Taken);
  EXPECT_TRUE(stdfs::is_empty(scratch_.path()));
  EXPECT_EQ(DirectoryLock::take("no_such_directory").outcome(), Outcome::Unsupported);
}

// A holder killed outright leaves nothing held.
TEST_F(DirLockTest, AKilledHolderLetsGo) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    DirectoryLock held = DirectoryLock::take(".");
    char c = held.taken() ? 'y' : 'n';
    if (::write(ready[1], &c, 1) != 1) ::_exit(2);
    for (;;) ::pause();
  }
  ASSERT_GT(pid, 0);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  EXPECT_EQ(DirectoryLock::take(".").outcome(), Outcome::HeldElsewhere);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(DirectoryLock::take(".").outcome(), Outcome::Taken);
}

// The hold and the table engine's byte-range locks on the files inside, and
// on the directory itself, neither wait for nor refuse each other.
TEST_F(DirLockTest, IndependentOfTheByteRangeLocksOfTheTableEngine) {
  std::ofstream("baza.dbf") << "x";
  int table = ::open("baza.dbf", O_RDWR);
  int other = ::open("baza.dbf", O_RDWR);
  int dirRead = ::open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(table, 0);
  ASSERT_GE(other, 0);
  ASSERT_GE(dirRead, 0);
  {
    DirectoryLock held = DirectoryLock::take(".");
    ASSERT_TRUE(held.taken());
    EXPECT_TRUE(lock::tryLock(table, lock::kOpenMode, 1, lock::Kind::Exclusive));
    EXPECT_TRUE(lock::tryLock(table, lock::kTableFirst, lock::kTableLength, lock::Kind::Exclusive));
    EXPECT_TRUE(lock::tryLock(dirRead, 0, 0, lock::Kind::Shared));
    // The engine's locks still exclude each other as before.
    EXPECT_FALSE(lock::tryLock(other, lock::kOpenMode, 1, lock::Kind::Shared));
  }
  // With every byte-range lock still standing, the directory is taken again.
  EXPECT_TRUE(DirectoryLock::take(".").taken());
  ::close(table);
  ::close(other);
  ::close(dirRead);
}

}  // namespace

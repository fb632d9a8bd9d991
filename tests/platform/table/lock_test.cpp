// Sharing modes and byte-range locks, between two opens of one process and
// between two processes.
#include "platform/table/lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/table/dbf.h"
#include "tests/platform/table/table_fixture.h"

namespace platform::table {
namespace {

class LockTest : public testing::TableDir {
 protected:
  // "notatki": a table with a memo field and four records, each with a
  // memo; its fields.
  std::vector<Field> makeNotes() {
    const std::vector<Field> fields = {{"nr", 'N', 3, 0}, {"tekst", 'M', 10, 0}};
    Table::create(at("notatki"), fields);
    auto t = Table::open(at("notatki"), OpenMode::Exclusive);
    for (int i = 0; i < 4; ++i) {
      t->appendBlank();
      t->setText("tekst", "notatka");
    }
    return fields;
  }
  void SetUp() override {
    TableDir::SetUp();
    Table::create(at("osoby"), people());
    auto t = Table::open(at("osoby"), OpenMode::Exclusive);
    for (int i = 0; i < 8; ++i) t->appendBlank();
    t->close();
    probe_ = ::open(at("osoby.dbf").c_str(), O_RDWR);
    ASSERT_GE(probe_, 0);
  }
  void TearDown() override {
    ::close(probe_);
    TableDir::TearDown();
  }
  // Whether another user holds any lock on the byte range.
  bool held(int64_t offset, int64_t length = 1) {
    return lock::heldByOther(probe_, offset, length, lock::Kind::Exclusive);
  }
  int probe_ = -1;
};

TEST_F(LockTest, RecordLockIsByteAtBillionPlusRecord) {
  auto t = Table::open(at("osoby"), OpenMode::Shared);
  t->goTo(5);
  ASSERT_TRUE(t->lockRecord());
  EXPECT_TRUE(held(1'000'000'005));
  EXPECT_FALSE(held(1'000'000'006));
  // A second record lock first releases the first.
  ASSERT_TRUE(t->lockRecord(7));
  EXPECT_FALSE(held(1'000'000'005));
  EXPECT_TRUE(held(1'000'000'007));
  t->goTo(7);
  t->unlockRecord();
  EXPECT_FALSE(held(1'000'000'007));
}

TEST_F(LockTest, TableLockAndRecordLocksExcludeEachOther) {
  auto a = Table::open(at("osoby"), OpenMode::Shared);
  auto b = Table::open(at("osoby"), OpenMode::Shared);
  ASSERT_TRUE(a->lockRecord(3));
  EXPECT_FALSE(b->lockTable());
  EXPECT_FALSE(b->lockRecord(3));
  EXPECT_TRUE(b->lockRecord(4));
  a->unlockAll();
  ASSERT_TRUE(b->lockTable());  // releases b's own record lock first
  EXPECT_TRUE(held(1'000'000'001, 1'000'000'000));
  EXPECT_FALSE(a->lockRecord(8));
  b->close();  // closing releases everything
  EXPECT_TRUE(a->lockRecord(8));
}

TEST_F(LockTest, SharedAppendLeavesTheNewRecordLocked) {
  auto t = Table::open(at("osoby"), OpenMode::Shared);
  t->goTo(2);
  ASSERT_TRUE(t->lockRecord());
  t->appendBlank();
  EXPECT_EQ(t->recno(), 9u);
  EXPECT_TRUE(held(1'000'000'009));
  EXPECT_FALSE(held(1'000'000'002));
  EXPECT_FALSE(held(1'000'000'000));  // the append lock is given back
}

TEST_F(LockTest, ExclusiveUserIsGrantedLocksWithoutTakingThem) {
  auto t = Table::open(at("osoby"), OpenMode::Exclusive);
  EXPECT_TRUE(t->lockTable());
  EXPECT_TRUE(t->lockRecord(2));
  EXPECT_FALSE(held(1'000'000'002));
  EXPECT_FALSE(held(1'000'000'001, 1'000'000'000));
}

TEST_F(LockTest, ReadOnlyUserCanLockARecord) {
  auto t = Table::open(at("osoby"), OpenMode::ReadOnly);
  t->goTo(2);
  EXPECT_TRUE(t->lockRecord());
  EXPECT_TRUE(held(1'000'000'002));
}

TEST_F(LockTest, OpenModesConflictInOneProcess) {
  struct Case {
    OpenMode first, second;
    bool conflict;
  };
  const Case cases[] = {
      {OpenMode::Shared, OpenMode::Shared, false},       {OpenMode::Shared, OpenMode::ReadOnly, false},
      {OpenMode::ReadOnly, OpenMode::ReadOnly, false},   {OpenMode::Shared, OpenMode::Exclusive, true},
      {OpenMode::ReadOnly, OpenMode::Exclusive, true},   {OpenMode::Exclusive, OpenMode::Shared, true},
      {OpenMode::Exclusive, OpenMode::ReadOnly, true},   {OpenMode::Exclusive, OpenMode::Exclusive, true},
  };
  for (const Case& c : cases) {
    auto a = Table::open(at("osoby"), c.first);
    bool refused = false;
    try {
      Table::open(at("osoby"), c.second);
    } catch (const SharingConflict& e) {
      refused = true;
      EXPECT_EQ(e.file(), at("osoby.dbf"));
    }
    EXPECT_EQ(refused, c.conflict) << static_cast<int>(c.first) << " then " << static_cast<int>(c.second);
  }
  // Creating over a table that someone holds open is a conflict too.
  auto a = Table::open(at("osoby"), OpenMode::Shared);
  EXPECT_THROW(Table::create(at("osoby"), people()), SharingConflict);
}

// Runs `child` in a forked process that holds the table open in `mode`
// until the parent has tried its own open; returns whether the parent's
// open in `mine` met a sharing conflict.
bool conflictAcrossProcesses(const std::string& file, OpenMode theirs, OpenMode mine) {
  int ready[2], done[2];
  if (pipe(ready) != 0 || pipe(done) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    int code = 0;
    try {
      auto t = Table::open(file, theirs);
      char c = 1;
      if (write(ready[1], &c, 1) != 1) code = 2;
      if (read(done[0], &c, 1) != 1) code = 3;
    } catch (...) {
      code = 1;
    }
    _exit(code);
  }
  char c;
  EXPECT_EQ(read(ready[0], &c, 1), 1);
  bool refused = false;
  try {
    Table::open(file, mine);
  } catch (const SharingConflict&) {
    refused = true;
  }
  c = 1;
  EXPECT_EQ(write(done[1], &c, 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
  return refused;
}

TEST_F(LockTest, OpenModesConflictBetweenProcesses) {
  EXPECT_TRUE(conflictAcrossProcesses(at("osoby"), OpenMode::Exclusive, OpenMode::Shared));
  EXPECT_TRUE(conflictAcrossProcesses(at("osoby"), OpenMode::Exclusive, OpenMode::ReadOnly));
  EXPECT_TRUE(conflictAcrossProcesses(at("osoby"), OpenMode::Shared, OpenMode::Exclusive));
  EXPECT_FALSE(conflictAcrossProcesses(at("osoby"), OpenMode::Shared, OpenMode::Shared));
  EXPECT_FALSE(conflictAcrossProcesses(at("osoby"), OpenMode::ReadOnly, OpenMode::Shared));
  // After the other process ended, the exclusive open succeeds.
  EXPECT_NO_THROW(Table::open(at("osoby"), OpenMode::Exclusive));
}

// A process of its own holding one lock on a file, as a user of the payroll
// program does while it works in a table: a classic byte-range lock of
// `type`, or with type kFlock an flock() on the whole file, taken without
// this engine (and so without its sharing lock).
constexpr short kFlock = -1;

class ForeignLock {
 public:
  ForeignLock(const std::string& file, int64_t offset, int64_t length, short type) {
    if (pipe(ready_) != 0 || pipe(done_) != 0) ADD_FAILURE() << "no pipe";
    pid_ = fork();
    if (pid_ == 0) {
      int fd = ::open(file.c_str(), O_RDWR);
      struct flock fl = {};
      fl.l_type = type;
      fl.l_whence = SEEK_SET;
      fl.l_start = offset;
      fl.l_len = length;
      bool locked = type == kFlock ? flock(fd, LOCK_EX | LOCK_NB) == 0 : fcntl(fd, F_SETLK, &fl) == 0;
      char c = fd >= 0 && locked ? 1 : 0;
      if (write(ready_[1], &c, 1) != 1 || read(done_[0], &c, 1) != 1) _exit(2);
      _exit(0);
    }
    char c = 0;
    EXPECT_EQ(read(ready_[0], &c, 1), 1);
    EXPECT_EQ(c, 1) << "the other process could not take its lock";
  }
  ~ForeignLock() {
    char c = 1;
    EXPECT_EQ(write(done_[1], &c, 1), 1);
    int status = 0;
    waitpid(pid_, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {ready_[0], ready_[1], done_[0], done_[1]}) close(fd);
  }
  ForeignLock(const ForeignLock&) = delete;
  ForeignLock& operator=(const ForeignLock&) = delete;

 private:
  pid_t pid_ = -1;
  int ready_[2] = {-1, -1}, done_[2] = {-1, -1};
};

// While another process holds any lock on the table or its memo file (the
// payroll program's users lock the lock bytes and byte 0 of the memo file,
// other programs that read these tables lock elsewhere, at any offset, or
// take an flock() on either file), an exclusive open and a create over the
// table are sharing conflicts, as they are while it holds the table open;
// a shared open is not. Once the holder has ended, the exclusive open
// succeeds.
TEST_F(LockTest, ExclusiveUseWaitsForAnyLockOfAnotherProcess) {
  const std::vector<Field> fields = makeNotes();
  const std::string table = bytes("notatki.dbf"), memo = bytes("notatki.dbt");
  const int64_t tableEnd = static_cast<int64_t>(table.size()), memoEnd = static_cast<int64_t>(memo.size());
  struct Case {
    const char* what;
    const char* file;
    int64_t offset, length;
    short type;
  };
  const Case cases[] = {
      {"record lock", "notatki.dbf", 1'000'000'003, 1, F_WRLCK},
      {"record lock of a read-only user", "notatki.dbf", 1'000'000'003, 1, F_RDLCK},
      {"whole-table lock", "notatki.dbf", 1'000'000'001, 1'000'000'000, F_WRLCK},
      {"header and append lock", "notatki.dbf", 1'000'000'000, 1, F_WRLCK},
      {"memo write lock", "notatki.dbt", 0, 1, F_WRLCK},
      {"one byte past the table's end", "notatki.dbf", tableEnd, 1, F_WRLCK},
      {"shared, one byte past the table's end", "notatki.dbf", tableEnd, 1, F_RDLCK},
      {"at 3,000,000,000 in the table", "notatki.dbf", 3'000'000'000, 1, F_WRLCK},
      {"from 3,000,000,000 to the end of any file", "notatki.dbf", 3'000'000'000, 0, F_RDLCK},
      {"past the open-mode byte", "notatki.dbf", 2'000'000'002, 1, F_WRLCK},
      {"on the table's first byte", "notatki.dbf", 0, 1, F_RDLCK},
      {"flock on the table", "notatki.dbf", 0, 0, kFlock},
      {"one byte past the memo file's end", "notatki.dbt", memoEnd, 1, F_WRLCK},
      {"at 3,000,000,000 in the memo file", "notatki.dbt", 3'000'000'000, 1, F_RDLCK},
      {"flock on the memo file", "notatki.dbt", 0, 0, kFlock},
  };
  for (const Case& c : cases) {
    {
      ForeignLock other(at(c.file), c.offset, c.length, c.type);
      EXPECT_THROW(Table::open(at("notatki"), OpenMode::Exclusive), SharingConflict) << c.what;
      EXPECT_THROW(Table::create(at("notatki"), fields), SharingConflict) << c.what;
      EXPECT_NO_THROW(Table::open(at("notatki"), OpenMode::Shared)->close()) << c.what;
      EXPECT_EQ(bytes("notatki.dbf"), table) << c.what;
      EXPECT_EQ(bytes("notatki.dbt"), memo) << c.what;
    }
    // The holder has ended.
    EXPECT_NO_THROW(Table::open(at("notatki"), OpenMode::Exclusive)->close()) << c.what;
  }
}

// Classic byte-range locks this process holds itself are nobody else's,
// and hide no other lock before or after them; the locks of another open of
// this engine, in this process too, count.
TEST_F(LockTest, OwnClassicLocksAreNotAnotherUsers) {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 3'000'000'000;
  fl.l_len = 10;
  ASSERT_EQ(fcntl(probe_, F_SETLK, &fl), 0);
  EXPECT_FALSE(lock::fileInUse(probe_));
  for (int64_t offset : {int64_t{2'999'999'999}, int64_t{3'000'000'010}, int64_t{0}}) {
    ForeignLock other(at("osoby.dbf"), offset, 1, F_RDLCK);
    EXPECT_TRUE(lock::fileInUse(probe_)) << offset;
  }
  EXPECT_FALSE(lock::fileInUse(probe_));
  {
    auto other = Table::open(at("osoby"), OpenMode::Shared);
    EXPECT_TRUE(lock::fileInUse(probe_));
  }  // closing it drops this process's classic lock too
  EXPECT_NO_THROW(Table::open(at("osoby"), OpenMode::Exclusive)->close());
}

}  // namespace
}  // namespace platform::table

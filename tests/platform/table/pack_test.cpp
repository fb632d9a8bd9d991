// Packing: the result is byte for byte what moving the live records together
// gives, and a pack ended at any point leaves the table either as it was or
// wholly packed, never with records twice.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>

#include "platform/fs/durable.h"
#include "platform/fs/fault.h"
#include "platform/table/pack_file.h"
#include "platform/table/settings.h"
#include "tests/platform/table/table_fixture.h"

namespace platform::table {
namespace {

using testing::failureOf;

struct Fixture {
  const char* name;
  std::vector<Field> fields;
  int records;
  std::vector<int> deleted;  // record numbers marked deleted
};

// A wide table spans several blocks of a pass (256 KiB each), with deleted
// records first, around a block's end and last.
const Fixture kWide = {"szerokie", {{"nr", 'N', 5, 0}, {"tekst", 'C', 3000, 0}}, 200,
                       {1, 2, 60, 87, 88, 89, 150, 199, 200}};
const Fixture kMemo = {"notatki", {{"nr", 'N', 3, 0}, {"opis", 'M', 10, 0}}, 6, {2, 5}};
const Fixture kNoneDeleted = {"wszystkie", {{"nr", 'N', 3, 0}, {"nazwa", 'C', 20, 0}}, 5, {}};
const Fixture kAllDeleted = {"puste", {{"nr", 'N', 3, 0}, {"nazwa", 'C', 20, 0}}, 4, {1, 2, 3, 4}};

uint32_t le16(const std::string& f, size_t at) {
  return static_cast<unsigned char>(f[at]) | static_cast<unsigned char>(f[at + 1]) << 8;
}

// What moving the live records of the table file `f` together in place
// gives: the header (date today, count, byte 28 keeping its lowest bit),
// the descriptors as they are, the live records and 0x1A, nothing after.
std::string packedBytes(const std::string& f) {
  const uint32_t headerLength = le16(f, 8), recordLength = le16(f, 10);
  std::string out = f.substr(0, headerLength);
  const size_t count = (f.size() - headerLength) / recordLength;
  uint32_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    std::string r = f.substr(headerLength + i * recordLength, recordLength);
    if (r[0] == '*') continue;
    out += r;
    ++kept;
  }
  std::time_t now = std::time(nullptr);
  std::tm tm = {};
  localtime_r(&now, &tm);
  out[1] = static_cast<char>(tm.tm_year);
  out[2] = static_cast<char>(tm.tm_mon + 1);
  out[3] = static_cast<char>(tm.tm_mday);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>((kept >> (8 * i)) & 0xFF);
  out[28] = static_cast<char>(out[28] & 1);
  return out + '\x1A';
}

class PackTest : public testing::TableDir {
 protected:
  // Writes the fixture's table as another program may have left it: an old
  // date, bytes 12-31 not zero, a stale count, no end marker and part of a
  // record after the last one. Returns the table file's bytes.
  std::string make(const Fixture& fx) {
    Table::create(at(fx.name), fx.fields);
    auto t = Table::open(at(fx.name), OpenMode::Exclusive);
    for (int i = 1; i <= fx.records; ++i) {
      t->appendBlank();
      t->setNumber("nr", i);
      const Field& second = t->field(1);
      t->setText(1, std::string(second.type == 'M' ? 600 : 20, static_cast<char>('a' + i % 26)) + std::to_string(i));
      if (std::count(fx.deleted.begin(), fx.deleted.end(), i)) t->markDeleted();
    }
    t->close();
    std::string f = bytes(file(fx));
    f[1] = 95;
    f[2] = 7;
    f[3] = 3;
    f[4] = 1;
    for (int i = 12; i < 32; ++i) f[i] = static_cast<char>(0xF0 + (i % 8));
    f.pop_back();
    f += "resztka";
    writeBytes(file(fx), f);
    return f;
  }

  static std::string file(const Fixture& fx) { return std::string(fx.name) + ".dbf"; }

  // Every entry of the directory, hidden ones included.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  void pack(const Fixture& fx) {
    auto t = Table::open(at(fx.name), OpenMode::Exclusive);
    t->pack();
    t->close();
  }
};

TEST_F(PackTest, WritesWhatMovingTheLiveRecordsTogetherGives) {
  for (const Fixture* fx : {&kWide, &kMemo, &kNoneDeleted, &kAllDeleted}) {
    SCOPED_TRACE(fx->name);
    const std::string before = make(*fx);
    const std::string memo = bytes(std::string(fx->name) + ".dbt");
    const std::set<std::string> names = entries();
    auto t = Table::open(at(fx->name), OpenMode::Exclusive);
    t->pack();
    EXPECT_EQ(t->recordCount(), static_cast<uint32_t>(fx->records - fx->deleted.size()));
    t->close();
    const std::string expected = packedBytes(before);
    EXPECT_TRUE(bytes(file(*fx)) == expected) << "the packed table differs";
    EXPECT_EQ(bytes(std::string(fx->name) + ".dbt"), memo);
    EXPECT_EQ(entries(), names);  // nothing left beside it
  }
  // Memo texts still read through the packed records.
  auto t = Table::open(at(kMemo.name), OpenMode::ReadOnly);
  std::vector<std::string> firsts;
  for (t->goTop(); !t->eof(); t->skip()) firsts.push_back(t->text("opis").substr(600));
  EXPECT_EQ(firsts, (std::vector<std::string>{"1", "3", "4", "6"}));
}

TEST_F(PackTest, AnInterruptedPackLeavesTheOldTableOrThePackedOne) {
  fs::durable::setEnabled(false);  // a killed process leaves the page cache behind
  for (const Fixture* fx : {&kWide, &kMemo}) {
    SCOPED_TRACE(fx->name);
    const std::string before = make(*fx);
    const std::string memo = bytes(std::string(fx->name) + ".dbt");
    const std::string packed = packedBytes(before);
    const std::set<std::string> names = entries();
    bool finished = false;
    int kills = 0;
    for (int k = 1; !finished && k < 100; ++k) {
      SCOPED_TRACE("killed at write " + std::to_string(k));
      writeBytes(file(*fx), before);
      pid_t pid = ::fork();
      if (pid == 0) {
        int code = 1;
        try {
          auto t = Table::open(at(fx->name), OpenMode::Exclusive);
          // Ends the process at the k-th write (counted from 1).
          fs::testing::Faults watch({}, [k](fs::testing::Call call, int n) {
            if (call == fs::testing::Call::Write && n == k) ::kill(::getpid(), SIGKILL);
          });
          t->pack();
          code = 0;
        } catch (...) {
        }
        ::_exit(code);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      finished = WIFEXITED(status);
      kills += !finished;
      ASSERT_TRUE(finished ? WEXITSTATUS(status) == 0 : WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
      const std::string now = bytes(file(*fx));
      EXPECT_TRUE(now == before || now == packed) << "neither the old table nor the packed one";
      EXPECT_EQ(bytes(std::string(fx->name) + ".dbt"), memo);
      // A file the killed pack left behind is never the table, and the
      // next pack gives the packed table and leaves nothing beside it.
      pack(*fx);
      EXPECT_TRUE(bytes(file(*fx)) == packed) << "the pack after the kill differs";
      EXPECT_EQ(entries(), names);
    }
    EXPECT_TRUE(finished);
    EXPECT_GE(kills, 3);
  }
  fs::durable::setEnabled(true);
}

// A pack that cannot write its file (the disk full) or cannot make it
// reports the failure naming that file and leaves the table as it was;
// Retry after room was made packs it.
TEST_F(PackTest, FailuresLeaveTheTableAsItWas) {
  const std::string before = make(kWide);
  const std::string packedFile = platform::fs::besideFileFor(at(file(kWide)));
  std::filesystem::create_directory(packedFile);
  std::ofstream(packedFile + "/x") << "x";
  {
    auto t = Table::open(at(kWide.name), OpenMode::Exclusive);
    EXPECT_EQ(failureOf([&] { t->pack(); }), FailureKind::Open);
    t->goTo(1);
    EXPECT_EQ(t->number("nr"), 1);  // still the old table
  }
  EXPECT_TRUE(bytes(file(kWide)) == before);
  EXPECT_TRUE(std::filesystem::is_directory(packedFile));  // not ours to remove
  std::filesystem::remove_all(packedFile);

  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_IGN);
  std::vector<Failure> seen;
  bool retry = false;
  FailureHandler previous = setFailureHandler([&](const Failure& f, FailureOptions o) {
    seen.push_back(f);
    EXPECT_FALSE(std::filesystem::exists(packedFile));  // removed before asking
    if (!retry || !o.retry) throw FailureError(f);
    setrlimit(RLIMIT_FSIZE, &saved);  // room again
    return FailureAnswer::Retry;
  });
  rlimit small = saved;
  small.rlim_cur = before.size() / 2;
  for (bool answer : {false, true}) {
    retry = answer;
    setrlimit(RLIMIT_FSIZE, &small);
    auto t = Table::open(at(kWide.name), OpenMode::Exclusive);
    std::optional<FailureKind> kind = failureOf([&] { t->pack(); });
    setrlimit(RLIMIT_FSIZE, &saved);
    if (!retry) {
      EXPECT_EQ(kind, FailureKind::Write);
      t->close();
      EXPECT_TRUE(bytes(file(kWide)) == before);
    } else {
      EXPECT_EQ(kind, std::nullopt);
      t->close();
      EXPECT_TRUE(bytes(file(kWide)) == packedBytes(before));
    }
  }
  setFailureHandler(previous);
  ASSERT_EQ(seen.size(), 2u);
  for (const Failure& f : seen) {
    EXPECT_EQ(f.kind, FailureKind::Write);
    EXPECT_EQ(f.file, packedFile);
  }
}

// Runs `fn` in a forked process; true when it exited with 0.
template <typename F>
bool inChild(F&& fn) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(fn() ? 0 : 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool refusedShared(const std::string& name) {
  try {
    Table::open(name, OpenMode::Shared);
  } catch (const SharingConflict&) {
    return true;
  }
  return false;
}

TEST_F(PackTest, PackNeedsTheTableAloneAndKeepsItSo) {
  const std::string before = make(kWide);
  const std::string name = at(kWide.name);
  // While another process holds the table shared, no exclusive open, and a
  // shared user is refused the pack.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    auto t = Table::open(name, OpenMode::Shared);
    char c = 1;
    if (::write(ready[1], &c, 1) != 1 || ::read(done[0], &c, 1) != 1) ::_exit(2);
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_THROW(Table::open(name, OpenMode::Exclusive), SharingConflict);
  {
    auto t = Table::open(name, OpenMode::Shared);
    EXPECT_EQ(failureOf([&] { t->pack(); }), FailureKind::NotExclusive);
  }
  EXPECT_TRUE(bytes(file(kWide)) == before);
  ASSERT_EQ(::write(done[1], &c, 1), 1);
  int status = 0;
  ::waitpid(holder, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);

  // The packed table stays held: no other process opens it until it is
  // closed. And the table goes on with it.
  auto t = Table::open(name, OpenMode::Exclusive);
  t->pack();
  EXPECT_TRUE(inChild([&] { return refusedShared(name); }));
  t->goBottom();
  t->setNumber("nr", 999);
  t->appendBlank();
  t->setNumber("nr", 1000);
  t->close();
  EXPECT_FALSE(inChild([&] { return refusedShared(name); }));
  t = Table::open(name, OpenMode::ReadOnly);
  EXPECT_EQ(t->recordCount(), 192u);
  t->goTo(190);
  EXPECT_EQ(t->number("nr"), 197);
  t->skip();
  EXPECT_EQ(t->number("nr"), 999);
  t->skip();
  EXPECT_EQ(t->number("nr"), 1000);
}

}  // namespace
}  // namespace platform::table

// The firm half of a transfer ended abruptly at every file operation of one
// firm, and run again: the rerun gives the installation that one
// uninterrupted transfer gives, byte for byte. A generated previous
// installation ("stara") and a new one ("nowa") after the office-wide
// transfer; the firm is the last one of the previous installation, whose
// directory the transfer makes from the office templates, so its operations
// are those of the directory's making and of its tables' transfer.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/console/clock.h"
#include "platform/console/console.h"
#include "platform/fs/durable.h"
#include "platform/fs/fault.h"
#include "platform/memvar/store.h"
#include "platform/table/workarea.h"
#include "tests/support/headless_test.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/table_files.h"
#include "tests/support/tree_compare.h"
#include "tests/transfer/layout_fixture.h"
#include "tools/sample/sample.h"
#include "transfer/firm_dirs.h"
#include "transfer/office_transfer.h"
#include "transfer/przenfir.h"

namespace transfer {
namespace {

namespace fs = std::filesystem;
namespace console = platform::console;
namespace memvar = platform::memvar;
namespace table = platform::table;
using platform::fs::testing::Call;
using platform::fs::testing::Faults;

constexpr int kEnded = 77;

// The calls that change what is on disk. Ending a process before a read or
// a flush leaves what ending it after the call before leaves (the page
// cache outlives the process), so only these are places of their own.
bool changesTheDisk(Call c) { return c != Call::Read && c != Call::Flush; }

// Where the firm's operations lie among the counted calls of one transfer.
struct Span {
  int from = 0, to = 0;  // calls from..to, both included
};

// The directories under `dir`, hidden ones included, by relative path.
std::set<std::string> directories(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_directory()) out.insert(fs::relative(e.path(), dir).string());
  return out;
}

class TransferInterruptionTest : public test_support::HeadlessTest {
 protected:
  void SetUp() override {
    root_ = scratch_.str();
    sample::InstallOptions o;
    o.office.firms = 1;
    o.office.months = 1;
    o.office.records = 2;
    fs::create_directory(root_ + "/base");
    fs::create_directory(root_ + "/stara");
    sample::makeInstallation(root_ + "/base", o);
    sample::makePreviousInstallation(root_ + "/stara", o);

    previousDir_ = fs::current_path();
    openConsole(Keep::Nothing, 1000);
    layout_testing::prepareTransfer(1);  // the generated texts are in Mazovia
    memvar::setPublic("KATBAZ1", memvar::Value::text(root_ + "/stara/"));
    // A killed process leaves the page cache behind; only a power cut needs
    // the flushes.
    platform::fs::durable::setEnabled(false);

    // The office-wide transfer, once: every run below starts after it.
    fs::current_path(root_ + "/base");
    ASSERT_TRUE(instwsp());
    table::closeAll();
    fs::current_path(previousDir_);
  }
  void TearDown() override {
    platform::fs::durable::setEnabled(true);
    table::closeAll();
    memvar::releaseAll();
    console::close();
    fs::current_path(previousDir_);
  }

  std::string copyOfBase(const std::string& name) {
    const std::string copy = root_ + "/" + name;
    fs::remove_all(copy);
    fs::copy(root_ + "/base", copy, fs::copy_options::recursive);
    return copy;
  }

  // The firm transfer in `office`, in a child process. With `endAt` > 0 the
  // child ends abruptly before the endAt-th call that changes the disk.
  // With `span`, the child writes to it where the last firm's calls lie.
  // The child's exit status: 0 the transfer returned true, 1 false,
  // kEnded ended at the call, 3 a failure left it.
  static int runInChild(const std::string& office, int endAt, const std::string& spanFile = "") {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      int seen = 0, lastMade = 0;
      std::string kinds;  // of every call counted, one letter each
      std::vector<Span> firms;
      bool ok = false;
      try {
        fs::current_path(office);
        table::closeAll();
        Faults watch({}, [&](Call c, int) {
          if (!changesTheDisk(c)) return;
          if (++seen == endAt) ::_exit(kEnded);
          kinds += static_cast<char>('a' + static_cast<int>(c));
          if (c == Call::MakeDirectory && firms.empty()) lastMade = seen;
        });
        ok = inst1biur([&](const std::string& ckat) {
          firms.push_back({seen + 1, 0});
          przenfir(ckat);
          firms.back().to = seen;
        });
        table::closeAll();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "child failed: %s\n", e.what());
        ::_exit(3);
      }
      if (!spanFile.empty() && !firms.empty()) {
        // The making of the last firm's directory (its hidden directory made
        // up to the second pass), then its tables.
        std::ofstream(spanFile) << lastMade << " " << firms.front().from - 1 << " " << firms.back().from << " "
                                << firms.back().to << "\n" << kinds << "\n";
      }
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
  }

  test_support::ScratchDir scratch_{"transfer_kill", test_support::ScratchDir::kStayOutside};
  std::string root_;
  fs::path previousDir_;
  console::ManualClock clock{1};
};

TEST_F(TransferInterruptionTest, EndedAtAnyFileOperationOfAFirmTheRerunGivesOneTransfersResult) {
  const std::string reference = copyOfBase("reference");
  const std::string spanFile = root_ + "/span.txt";
  ASSERT_EQ(runInChild(reference, 0, spanFile), 0);
  Span making, tables;
  std::string kinds;
  std::ifstream(spanFile) >> making.from >> making.to >> tables.from >> tables.to >> kinds;
  std::printf("the firm's directory: calls %d to %d; its tables: %d to %d\n", making.from, making.to, tables.from,
              tables.to);
  ASSERT_GT(making.from, 0);
  ASSERT_GT(making.to - making.from, 61) << "the templates' copies";
  ASSERT_GT(tables.to - tables.from, 200) << "the tables' refills and index files";
  // Every kStride-th call of the directory's making and of the tables'
  // transfer, which spreads the places over every kind of call; all of
  // them (some two thousand, hours of runs) when MODYFIKATOR_EVERY_POINT is
  // set.
  const int stride = std::getenv("MODYFIKATOR_EVERY_POINT") != nullptr ? 1 : 97;
  std::vector<int> points;
  std::map<char, int> byKind;
  for (const Span& s : {making, tables})
    for (int n = s.from; n <= s.to; ++n) {
      ++byKind[kinds.at(static_cast<size_t>(n - 1))];
      if ((n - s.from) % stride == 0 || n == s.to) points.push_back(n);
    }
  for (const auto& [kind, count] : byKind) std::printf("calls of kind %d: %d\n", kind - 'a', count);
  // The reference run again: the same transfer over its own result changes
  // nothing but what the comparison leaves out.
  {
    const std::string twice = copyOfBase("twice");
    ASSERT_EQ(runInChild(twice, 0), 0);
    ASSERT_EQ(runInChild(twice, 0), 0);
    auto differences = test_support::compareTrees(reference, twice);
    ASSERT_TRUE(differences.empty()) << test_support::lines(differences);
    fs::remove_all(twice);
  }

  // One office at a time, in a process of its own: ended at its point,
  // then run again to its end. (Offices at work at once would share the
  // previous installation, and each transfer would find the other one a
  // user of its tables.)
  constexpr size_t kAtOnce = 1;
  std::map<pid_t, size_t> running;
  std::vector<std::string> offices(points.size());
  std::vector<int> statuses(points.size(), -1);
  auto collect = [&] {
    int status = 0;
    const pid_t pid = ::wait(&status);
    ASSERT_GT(pid, 0);
    const size_t i = running.at(pid);
    running.erase(pid);
    statuses[i] = WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
  };
  const std::set<std::string> wantDirectories = directories(reference);
  size_t compared = 0;
  int failures = 0;
  auto compare = [&](size_t upTo) {
    for (; compared < upTo; ++compared) {
      if (statuses[compared] == -1) return;
      SCOPED_TRACE("ended before the change " + std::to_string(points[compared]));
      EXPECT_EQ(statuses[compared], 0) << "1: the rerun failed; 2: the first run was not ended at its point";
      if (statuses[compared] == 0) {
        auto differences = test_support::compareTrees(reference, offices[compared]);
        EXPECT_TRUE(differences.empty()) << test_support::lines(differences);
        EXPECT_EQ(directories(offices[compared]), wantDirectories);
        failures += !differences.empty();
      } else {
        ++failures;
      }
      fs::remove_all(offices[compared]);
    }
  };
  for (size_t i = 0; i < points.size() && failures < 5; ++i) {
    offices[i] = copyOfBase("run" + std::to_string(points[i]));
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (runInChild(offices[i], points[i]) != kEnded) ::_exit(2);
      ::_exit(runInChild(offices[i], 0) == 0 ? 0 : 1);
    }
    running[pid] = i;
    if (running.size() >= kAtOnce) collect();
    compare(i + 1);
  }
  while (!running.empty()) collect();
  compare(points.size());
  std::printf("%zu points of ending tried\n", compared);
}

// A snapshot of the new installation made with "cp -al" before the firm
// transfer shares every file with it; the transfer makes firm tables anew,
// refills them and builds their indexes, and the snapshot keeps every byte.
TEST_F(TransferInterruptionTest, AHardLinkedSnapshotOfTheNewInstallationKeepsItsFiles) {
  const std::string office = copyOfBase("office");
  const std::string before = copyOfBase("before");
  test_support::linkTree(office, root_ + "/snapshot");
  ASSERT_EQ(runInChild(office, 0), 0);
  auto differences = test_support::compareTrees(before, root_ + "/snapshot");
  EXPECT_TRUE(differences.empty()) << test_support::lines(differences);
  EXPECT_FALSE(test_support::compareTrees(before, office).empty()) << "the transfer changed nothing";
}

}  // namespace
}  // namespace transfer

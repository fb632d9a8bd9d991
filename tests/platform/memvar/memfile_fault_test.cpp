// Saving a memory-variable file while the disk fails: the old file stays as
// it was and nothing is left beside it; Retry once the disk works writes the
// new one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/failure/failure.h"
#include "platform/fs/fault.h"
#include "platform/memvar/memfile.h"
#include "platform/memvar/store.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/table_files.h"

namespace {

namespace stdfs = std::filesystem;
using namespace platform;
using namespace platform::memvar;
using platform::fs::testing::Call;
using platform::fs::testing::Fault;
using platform::fs::testing::Faults;

std::vector<std::string> entries() {
  std::vector<std::string> out;
  for (const auto& e : stdfs::directory_iterator(".")) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

class MemFileFaultTest : public ::testing::Test {
 protected:
  void SetUp() override { releaseAll(); }
  void TearDown() override {
    setFailureHandler(nullptr);
    releaseAll();
  }
  test_support::ScratchDir root_{"memfile_fault"};  // the working directory
};

TEST_F(MemFileFaultTest, AFailingDiskKeepsTheOldFile) {
  struct Case {
    const char* what;
    Fault fault;
  } cases[] = {
      // Each lasts until the operator made the disk work again.
      {"the disk full at the first write", {.call = Call::Write, .nth = 1, .error = ENOSPC, .lasting = true}},
      {"the disk filling up halfway through the write",
       {.call = Call::Write, .nth = 1, .error = ENOSPC, .partial = true, .lasting = true}},
      {"the flush failing", {.call = Call::Flush, .nth = 1, .error = EIO, .lasting = true}},
      {"the rename failing", {.call = Call::Rename, .nth = 1, .error = EIO, .lasting = true}},
      {"no room for the new file",
       {.call = Call::Open, .nth = 2, .error = ENOSPC, .lasting = true}},  // the old file opens first
  };
  // The file a good save writes, to compare with.
  setPublic("POL1", Value::integer(2));
  setPublic("POL2", Value::integer(2));
  ASSERT_TRUE(save("polli", "pol???"));
  const std::string saved = test_support::fileBytes("polli.mem");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string old = "an old file of the run before";
    std::ofstream("polli.mem", std::ios::binary) << old;
    Faults faults({c.fault});
    std::vector<Failure> seen;
    setFailureHandler([&](const Failure& f, FailureOptions o) {
      seen.push_back(f);
      EXPECT_TRUE(o.retry && o.byDefault);
      EXPECT_EQ(test_support::fileBytes("polli.mem"), old);  // while the operator is asked
      return FailureAnswer::Default;
    });
    EXPECT_FALSE(save("polli", "pol???"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(stdfs::path(seen[0].file).filename(), "polli.mem");
    EXPECT_EQ(faults.failed(), 1);
    EXPECT_EQ(test_support::fileBytes("polli.mem"), old);
    EXPECT_EQ(entries(), std::vector<std::string>{"polli.mem"});  // no temporary file left

    // Retry once the disk works again writes the new file whole.
    setFailureHandler([&](const Failure& f, FailureOptions) {
      seen.push_back(f);
      faults.clear();
      return FailureAnswer::Retry;
    });
    EXPECT_TRUE(save("polli", "pol???"));
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(test_support::fileBytes("polli.mem"), saved);
    EXPECT_EQ(entries(), std::vector<std::string>{"polli.mem"});
  }
}

// A save killed at any file operation leaves the old file or the new one
// under the name; what it left beside is removed by the next save, or by
// removeLeftBehind when no save follows, so nothing stays for good.
TEST_F(MemFileFaultTest, AKilledSaveLeavesNothingOnceTheNextRunHasFinished) {
  setPublic("POL1", Value::integer(2));
  setPublic("POL2", Value::integer(2));
  ASSERT_TRUE(save("polli", "pol???"));
  const std::string saved = test_support::fileBytes("polli.mem");
  const std::string old = "an old file of the run before";
  int leftBeside = 0;
  for (int stop = 1;; ++stop) {
    ASSERT_LT(stop, 50);
    std::ofstream("polli.mem", std::ios::binary | std::ios::trunc) << old;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int calls = 0;
      Faults faults({}, [&](Call, int) {
        if (++calls == stop) ::_exit(3);
      });
      ::_exit(save("polli", "pol???") ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    const std::string now = test_support::fileBytes("polli.mem");
    EXPECT_TRUE(now == old || now == saved) << "killed at call " << stop;
    if (WEXITSTATUS(status) == 0) break;
    ASSERT_EQ(WEXITSTATUS(status), 3);
    if (entries().size() > 1) {
      ++leftBeside;
      // Every other kill finished by a save, the rest by the run's start.
      if (stop % 2) {
        ASSERT_TRUE(save("polli", "pol???"));
        EXPECT_EQ(test_support::fileBytes("polli.mem"), saved);
      } else {
        EXPECT_TRUE(removeLeftBehind("polli"));
      }
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"polli.mem"}) << "killed at call " << stop;
  }
  EXPECT_GE(leftBeside, 2);
}

}  // namespace

// Saving a memory-variable file while the disk fails: the old file stays as
// it was and nothing is left beside it; Retry once the disk works writes the
// new one.
#include <gtest/gtest.h>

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

}  // namespace

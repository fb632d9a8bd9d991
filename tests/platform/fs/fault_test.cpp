// The faults a test installs: which call they meet, what they leave on
// disk, and that the calls go on as before once they are gone.
#include "platform/fs/fault.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/fs/io.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/table_files.h"

namespace platform::fs {
namespace {

using testing::Call;
using testing::Fault;
using testing::Faults;

class FaultTest : public ::testing::Test {
 protected:
  test_support::ScratchDir scratch_{"fault_test"};
};

// Four writes of 8 bytes, to "a" (appended) and "b" (at offsets 0 and 8) in
// turn; each case says which fail and what the files hold afterwards.
TEST_F(FaultTest, AFaultMeetsTheCountedCallAndLeavesWhatItSays) {
  struct Case {
    const char* what;
    Fault fault;
    std::vector<bool> ok;  // of the four writes
    std::string a, b;      // the files afterwards
  } cases[] = {
      {"the second write",
       {.call = Call::Write, .nth = 2, .error = ENOSPC},
       {true, false, true, true},
       "AAAAAAAAaaaaaaaa",
       std::string(8, '\0') + "bbbbbbbb"},
      {"the second write, half done",
       {.call = Call::Write, .nth = 2, .error = ENOSPC, .partial = true},
       {true, false, true, true},
       "AAAAAAAAaaaaaaaa",
       std::string("BBBB") + std::string(4, '\0') + "bbbbbbbb"},
      {"a full disk from the second write",
       {.call = Call::Write, .nth = 2, .error = ENOSPC, .lasting = true},
       {true, false, false, false},
       "AAAAAAAA",
       ""},
      {"the second write to b",
       {.call = Call::Write, .nth = 2, .error = EIO, .file = "/b"},
       {true, true, true, false},
       "AAAAAAAAaaaaaaaa",
       "BBBBBBBB"},
      {"a flush",
       {.call = Call::Flush, .nth = 1, .error = EIO},
       {true, true, true, true},
       "AAAAAAAAaaaaaaaa",
       "BBBBBBBBbbbbbbbb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int a = io::openFile("a", O_RDWR | O_CREAT | O_TRUNC | O_APPEND);
    int b = io::openFile("b", O_RDWR | O_CREAT | O_TRUNC);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    std::vector<bool> ok;
    {
      Faults faults({c.fault});
      ok.push_back(io::write(a, "AAAAAAAA", 8));
      ok.push_back(io::writeAt(b, "BBBBBBBB", 8, 0));
      if (!ok.back()) {
        EXPECT_EQ(errno, c.fault.error);
      }
      ok.push_back(io::write(a, "aaaaaaaa", 8));
      ok.push_back(io::writeAt(b, "bbbbbbbb", 8, 8));
      EXPECT_EQ(faults.calls(Call::Write), 4);
      const int failures = static_cast<int>(std::count(ok.begin(), ok.end(), false));
      EXPECT_EQ(faults.failed(), failures);
      if (failures) {
        EXPECT_EQ(std::filesystem::path(faults.firstFailedFile()).filename(), "b");
      }
      EXPECT_EQ(io::flushData(a), c.fault.call != Call::Flush);
    }
    EXPECT_EQ(ok, c.ok);
    EXPECT_TRUE(io::flushData(a));  // none installed: the calls work again
    io::closeFile(a);
    io::closeFile(b);
    EXPECT_EQ(test_support::fileBytes("a"), c.a);
    EXPECT_EQ(test_support::fileBytes("b"), c.b);
  }
}

TEST_F(FaultTest, RenameAndUnlinkFailWithTheErrorGivenAndChangeNothing) {
  std::ofstream("x") << "x";
  {
    Faults faults(
        {{.call = Call::Rename, .nth = 1, .error = EACCES}, {.call = Call::Unlink, .nth = 1, .error = EBUSY}});
    EXPECT_FALSE(io::rename("x", "y"));
    EXPECT_EQ(errno, EACCES);
    EXPECT_FALSE(io::unlink("x"));
    EXPECT_EQ(errno, EBUSY);
    EXPECT_EQ(faults.firstFailedFile(), "x");
  }
  EXPECT_TRUE(std::filesystem::exists("x"));
  EXPECT_FALSE(std::filesystem::exists("y"));
  EXPECT_TRUE(io::rename("x", "y"));
  EXPECT_TRUE(io::unlink("y"));
}

}  // namespace
}  // namespace platform::fs

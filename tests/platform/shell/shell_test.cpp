/*
 * Runs small /bin/sh scripts named like DOS programs to check that run hands over arguments
 * verbatim, says why a program couldn't start, and reports exit codes and signals; freeMemoryKb
 * gets a plausibility check. Each test's scripts live in the scratch directory root_.
 */
#include "platform/shell/shell.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/scratch_dir.h"

namespace platform::shell {
namespace {

namespace stdfs = std::filesystem;

class ShellTest : public ::testing::Test {
 protected:
  // ECHOARGS.EXE writes its arguments to args.txt beside itself and exits 3, so a test sees both
  // what arrived and a non-zero exit code.
  void SetUp() override {
    // A program that writes each of its arguments on a line of its own.
    script("ECHOARGS.EXE", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\nexit 3\n");
  }

  // The body goes under a #!/bin/sh line; a mode of 0644 leaves a file that exists but can't be
  // executed.
  void script(const std::string& name, const std::string& body, mode_t mode = 0755) {
    std::string path = root_ + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), mode);
  }
  std::string read(const std::string& name) {
    std::ifstream in(root_ + "/" + name);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  test_support::ScratchDir scratch_{"shelltest", test_support::ScratchDir::kStayOutside};
  std::string root_ = scratch_.str();
};

// The path has a backslash and lower case yet finds ECHOARGS.EXE, and the shell metacharacters
// reach the program as plain text, so no pwned file appears in the scratch or current directory.
TEST_F(ShellTest, EveryArgumentArrivesWhole) {
  std::vector<std::string> args = {"a", "-v1200", "dir with blanks\\*.*", "x; touch pwned", "$(touch pwned)",
                                   "\"quoted\" 'single'", "`touch pwned`", "a|b>c&d"};
  RunResult r = run(root_ + "\\echoargs.exe", args);
  ASSERT_TRUE(r.started) << r.error;
  EXPECT_EQ(r.exitCode, 3);
  // An exit code of 3 counts as not succeeded.
  EXPECT_FALSE(r.succeeded());
  std::string expected;
  for (const std::string& a : args) expected += a + "\n";
  EXPECT_EQ(read("args.txt"), expected);
  EXPECT_FALSE(stdfs::exists(root_ + "/pwned"));
  EXPECT_FALSE(stdfs::exists("pwned"));
}

// A missing file, a file that isn't executable and a directory all give started false, with an
// error that names the program or says it cannot start.
TEST_F(ShellTest, ProgramsThatCannotRunAreClearFailures) {
  RunResult missing = run(root_ + "/RAR.EXE", {"a"});
  EXPECT_FALSE(missing.started);
  EXPECT_NE(missing.error.find("RAR.EXE"), std::string::npos);

  script("NOEXEC.EXE", "exit 0\n", 0644);
  RunResult noexec = run(root_ + "/NOEXEC.EXE", {});
  EXPECT_FALSE(noexec.started);
  EXPECT_NE(noexec.error.find("cannot start"), std::string::npos);

  EXPECT_FALSE(run(root_, {}).started);  // a directory
  // A bare name is looked for in the current directory only, not in the search path.
  EXPECT_FALSE(run("sh", {"-c", "exit 0"}).started);
}

TEST_F(ShellTest, ExitAndSignalAreReported) {
  script("OK.EXE", "exit 0\n");
  script("KILLED.EXE", "kill -9 $$\n");
  EXPECT_TRUE(run(root_ + "/OK.EXE", {}).succeeded());
  RunResult killed = run(root_ + "/KILLED.EXE", {});
  EXPECT_TRUE(killed.started);
  // The script kills itself with signal 9, which shows in signal while started stays true.
  EXPECT_EQ(killed.signal, 9);
  EXPECT_FALSE(killed.succeeded());
}

TEST(FreeMemoryTest, IsSomethingPlausible) {
  long kb = freeMemoryKb();
  EXPECT_GT(kb, 0);
  // The upper bound of 2^40 kB fails a garbage or overflowed reading.
  EXPECT_LT(kb, 1L << 40);
}

}  // namespace
}  // namespace platform::shell

// The tool takes no arguments: whatever is given, nothing of the
// installation may change, since the conversion cannot be undone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/start/run_fixture.h"

namespace start {
namespace {

using testing::changed;
using testing::RunResult;
using testing::snapshot;

class Arguments : public testing::RunTest {};

TEST_F(Arguments, AnyArgumentPrintsTheUsageAndTouchesNothing) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    bool onStdout;  // the usage on standard output (help asked for) or standard error
  } cases[] = {
      {{"--help"}, 0, true},
      {{"-h"}, 0, true},
      {{"--version"}, 2, false},
      {{"."}, 2, false},
      {{"-x"}, 2, false},
      {{""}, 2, false},
      {{"--help", "-x"}, 2, false},
  };
  install(smallInstallation());
  const auto before = snapshot(dir);
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    // A directory name: the installation itself, as an operator would give it.
    std::vector<std::string> args = c.args;
    for (auto& a : args)
      if (a == ".") a = dir.string();
    RunResult r = run({}, {}, args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    const std::string& usage = c.onStdout ? r.screens : r.errors;
    const std::string& other = c.onStdout ? r.errors : r.screens;
    EXPECT_NE(usage.find("Usage: modyfikator"), std::string::npos) << usage;
    EXPECT_NE(usage.find("no arguments"), std::string::npos) << usage;
    EXPECT_NE(usage.find("bie\xC5\xBC\xC4\x85" "cym katalogu"), std::string::npos) << usage;
    EXPECT_EQ(other, "");  // no screen drawn, nothing else said
    EXPECT_EQ(changed(before, snapshot(dir)), "");
  }
}

// Without arguments the same installation is converted, so the cases above
// prove the arguments, not a broken installation, kept it unchanged.
TEST_F(Arguments, WithoutArgumentsTheSameInstallationIsConverted) {
  install(smallInstallation());
  const auto before = snapshot(dir);
  RunResult r = run();
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_NE(changed(before, snapshot(dir)), "");
}

}  // namespace
}  // namespace start

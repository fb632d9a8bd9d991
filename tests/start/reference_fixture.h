// Runs of the real program on an installation compared with one
// uninterrupted run on a copy of it: whatever happened to the runs in
// between, the office must come out as from exactly one clean conversion.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/convert/office_check.h"
#include "tests/start/run_fixture.h"
#include "tools/sample/expect.h"

namespace start::testing {

class ReferenceRunTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    if (IsSkipped()) return;
    auto options = smallInstallation();
    options.office.firms = 2;
    plan = install(options);
    source = root / "source";
    reference = root / "reference";
    fs::copy(dir, source, fs::copy_options::recursive);
    fs::copy(dir, reference, fs::copy_options::recursive);
    RunResult r = finish(launch(reference, "/dev/null", "-reference"));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
  }

  // The unconverted installation again in `dir`.
  void freshInstallation() {
    fs::remove_all(dir);
    fs::copy(source, dir, fs::copy_options::recursive);
  }

  // The same files as the uninterrupted run, every text converted once,
  // nothing of the conversion left behind.
  void expectOneCleanConversion() {
    EXPECT_FALSE(fs::exists(dir / "konwersja.jrn"));
    EXPECT_FALSE(fs::exists(dir / "konwersja.tmp"));
    auto differences = convert::testing::compareTrees(reference.string(), dir.string());
    EXPECT_TRUE(differences.empty()) << convert::testing::lines(differences);
    auto problems = sample::expectConverted(dir.string(), plan);
    EXPECT_TRUE(problems.empty()) << sample::describe(problems);
  }

  // Stops the started copy as soon as `path` exists. False when the copy
  // ended first, or a minute passed.
  static bool stopOnceThere(const Started& s, const fs::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (fs::exists(path)) {
        ::kill(s.pid, SIGSTOP);
        int status = 0;
        return ::waitpid(s.pid, &status, WUNTRACED) == s.pid && WIFSTOPPED(status);
      }
      int status = 0;
      if (::waitpid(s.pid, &status, WNOHANG) != 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  sample::OfficePlan plan;
  fs::path source, reference;  // the installation as made; one uninterrupted run's result
};

}  // namespace start::testing

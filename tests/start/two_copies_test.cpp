// Two copies of the program started in one installation at once: one
// converts, the other tells the operator and touches nothing.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/fs/dir_lock.h"
#include "tests/start/reference_fixture.h"

namespace start {
namespace {

using testing::changed;
using testing::RunResult;
using testing::snapshot;

constexpr const char* kAlreadyRunning = "Modyfikacja danych jest już uruchomiona w tym katalogu.";
constexpr int kRefused = 1;

class TwoCopies : public testing::ReferenceRunTest {
 protected:
  static void expectRefused(const RunResult& r) {
    EXPECT_EQ(r.exitCode, kRefused) << r.errors;
    EXPECT_EQ(r.screensShowing(kAlreadyRunning), 1) << r.screens;
  }
  static void expectConverted(const RunResult& r) {
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(r.screensShowing(kAlreadyRunning), 0) << r.screens;
  }
};

TEST_F(TwoCopies, ACopyFindingTheDirectoryHeldSaysSoAndTouchesNothing) {
  const auto before = snapshot(dir);
  {
    platform::fs::DirectoryLock held = platform::fs::DirectoryLock::take(dir.string());
    ASSERT_TRUE(held.taken());
    expectRefused(run());
    EXPECT_EQ(changed(before, snapshot(dir)), "");
  }
  expectConverted(run());
  expectOneCleanConversion();
}

// The copy stopped in the middle of its conversion holds the directory,
// whether it was started first or overtook one started before it.
TEST_F(TwoCopies, TheCopyAtWorkKeepsTheOtherOutInEitherOrder) {
  for (bool laterOvertakes : {false, true}) {
    SCOPED_TRACE(laterOvertakes ? "the copy started later gets there first" : "the copy started first gets there first");
    freshInstallation();
    Started first = launch(dir, "/dev/null", "-1", /*stopped=*/laterOvertakes);
    Started second;
    if (laterOvertakes) second = launch(dir, "/dev/null", "-2");
    const Started& working = laterOvertakes ? second : first;
    ASSERT_TRUE(stopOnceThere(working, dir / "konwersja.jrn"));

    const auto during = snapshot(dir);
    if (laterOvertakes) ::kill(first.pid, SIGCONT);
    else second = launch(dir, "/dev/null", "-2");
    expectRefused(finish(laterOvertakes ? first : second));
    EXPECT_EQ(changed(during, snapshot(dir)), "");

    ::kill(working.pid, SIGCONT);
    expectConverted(finish(working));
    expectOneCleanConversion();
  }
}

// As an operator does it: the second copy started a moment after the
// first. Whichever takes the directory converts; a copy that starts after
// the first has finished finds nothing left to convert.
TEST_F(TwoCopies, TwoCopiesStartedAMomentApartConvertOnce) {
  for (int delay : {0, 150, 400}) {
    SCOPED_TRACE(delay);
    freshInstallation();
    Started a = launch(dir, "/dev/null", "-a");
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    Started b = launch(dir, "/dev/null", "-b");
    const RunResult ra = finish(a), rb = finish(b);
    EXPECT_FALSE(ra.exitCode == kRefused && rb.exitCode == kRefused);
    for (const RunResult* r : {&ra, &rb}) {
      if (r->exitCode == kRefused) expectRefused(*r);
      else expectConverted(*r);
    }
    expectOneCleanConversion();
  }
}

}  // namespace
}  // namespace start

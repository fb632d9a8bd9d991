// The real program killed at the very end of its conversion: the next run
// leaves the office as one uninterrupted conversion does, with nothing of
// the conversion left behind.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/start/reference_fixture.h"

namespace start {
namespace {

using testing::RunResult;

class EndOfRun : public testing::ReferenceRunTest {
 protected:
  // Waits until `name` is deleted from `dir` (false after a minute).
  static bool waitForDeletion(int watch, const std::string& name) {
    alignas(inotify_event) char buf[4096];
    for (;;) {
      pollfd p{watch, POLLIN, 0};
      if (::poll(&p, 1, 60'000) <= 0) return false;
      ssize_t n = ::read(watch, buf, sizeof buf);
      if (n <= 0) return false;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (e->len > 0 && name == e->name) return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  }
};

// Killed the moment the journal is removed (the conversion finished), or
// the moment the spare folder is (the journal still there).
TEST_F(EndOfRun, AKillAsTheJournalOrTheSpareFolderGoesLeavesNothingBehind) {
  for (const char* watched : {"konwersja.jrn", "konwersja.tmp"}) {
    SCOPED_TRACE(watched);
    freshInstallation();
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_DELETE), 0);
    Started s = launch(dir, "/dev/null", "");
    const bool seen = waitForDeletion(watch, watched);
    ::kill(s.pid, SIGKILL);
    ::close(watch);
    const RunResult killed = finish(s);
    ASSERT_TRUE(seen) << killed.errors;
    // Killed, or (rarely) ended by itself just before.
    EXPECT_TRUE(killed.exitCode == 128 + SIGKILL || killed.exitCode == 0) << killed.exitCode;

    const RunResult next = run();
    EXPECT_EQ(next.exitCode, 0) << next.errors;
    expectOneCleanConversion();
  }
}

}  // namespace
}  // namespace start

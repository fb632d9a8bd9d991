// The boxes and the opening of the console on a real terminal (a pseudo-
// terminal driven by the test): keys typed too early, a window too small,
// a terminal that cannot draw.
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/console/console.h"
#include "platform/failure/failure.h"
#include "screen/alert.h"
#include "screen/failure_box.h"
#include "tests/screen/pty_session.h"
#include "tests/start/run_fixture.h"
#include "tests/support/scratch_dir.h"

namespace screen::testing {
namespace {

namespace console = platform::console;
namespace fs = std::filesystem;

// Waits until the terminal holds bytes typed for this process (the keys
// are in before the box appears), at most a few seconds.
void waitForTypedKeys() {
  for (int i = 0; i < 1000; ++i) {
    int n = 0;
    if (::ioctl(STDIN_FILENO, FIONREAD, &n) == 0 && n > 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A key pressed while the run is busy does not answer the box that appears
// later: the box waits for a key pressed while it is up.
TEST(Terminal, KeysTypedBeforeABoxAreNotItsAnswer) {
  struct Case {
    const char* name;
    const char* early;   // typed while busy; on its own it would answer the box
    const char* shows;   // a piece of the box
    const char* answer;  // typed once the box is up
    int exitCode;        // what the child ends with after that answer
    int (*box)();
  };
  const Case cases[] = {
      {"message box", "\r", "PYTANIE", "n", 2,
       [] { return walert("PYTANIE", {"Tak", "Nie"}); }},
      {"failure box", "\x1b", "BAZA.DBF", "p", 7,
       [] {
         installFailureBox();
         platform::FailureAnswer a = platform::unhandled(
             platform::Failure{platform::FailureKind::Missing, "nie znaleziono zbioru", "dorv60/BAZA.DBF"},
             {.retry = true});
         return a == platform::FailureAnswer::Retry ? 7 : 8;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchDir scratch{"typeahead"};  // error.log, if the box ended the run
    PtySession s(25, 80, "xterm", [&] {
      console::open();
      console::write(0, 0, "ZAJETY");
      waitForTypedKeys();
      return c.box();
    });
    ASSERT_TRUE(s.waitFor("ZAJETY")) << s.output();
    s.type(c.early);
    ASSERT_TRUE(s.waitFor(c.shows)) << s.output();
    EXPECT_EQ(s.exitCode(c.answer), c.exitCode) << s.output();
  }
}

// A window smaller than 80 x 25 gets a notice instead of a clipped screen;
// the console opens once it is large enough.
TEST(Terminal, ASmallWindowWaitsUntilItIsEnlarged) {
  PtySession s(20, 70, "xterm", [] {
    console::open();
    console::write(0, 0, "OTWARTE");
    return 5;
  });
  ASSERT_TRUE(s.waitFor("co najmniej 80 x 25")) << s.output();
  ASSERT_TRUE(s.waitFor("jest 70 x 20")) << s.output();
  s.resize(25, 79);  // still one column short
  ASSERT_TRUE(s.waitFor("jest 79 x 25")) << s.output();
  s.resize(30, 100);
  EXPECT_EQ(s.exitCode(), 5) << s.output();
  EXPECT_NE(s.output().find("OTWARTE"), std::string::npos) << s.output();
}

// A window made smaller while a box waits shows the notice instead of a
// clipped box, and the box again once it is large enough.
TEST(Terminal, AWindowMadeSmallerWhileABoxWaitsShowsTheNotice) {
  PtySession s(25, 80, "xterm", [] {
    console::open();
    return walert("PYTANIE", {"Tak", "Nie"});
  });
  ASSERT_TRUE(s.waitFor("PYTANIE")) << s.output();
  s.resize(20, 70);
  ASSERT_TRUE(s.waitFor("aby kontynuowa")) << s.output();
  s.resize(25, 80);
  ASSERT_TRUE(s.waitFor("PYTANIE")) << s.output();
  EXPECT_EQ(s.exitCode("n"), 2) << s.output();
}

// The real program in an installation: a terminal that cannot show the
// screen ends the run before anything in the directory is changed.
class TerminalRun : public start::testing::RunTest {};

TEST_F(TerminalRun, ATerminalThatCannotShowTheScreenChangesNothing) {
  struct Case {
    const char* name;
    int rows, cols;
    const char* term;
    const char* says;
    const char* keys;  // what the operator types on seeing it
  };
  const Case cases[] = {
      {"too small, Esc", 24, 80, "xterm", "co najmniej 80 x 25", "\x1b"},
      {"cannot place the cursor", 25, 80, "dumb", "nie umie rysowa", ""},
      {"unknown terminal type", 25, 80, "no-such-terminal", "jest nieznany", ""},
  };
  install(smallInstallation());
  const auto before = start::testing::snapshot(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession s(c.rows, c.cols, c.term, program, dir.string());
    ASSERT_TRUE(s.waitFor(c.says)) << s.output();
    s.type(c.keys);
    EXPECT_EQ(s.exitCode(), 1) << s.output();
    EXPECT_NE(s.output().find("nic nie zosta"), std::string::npos) << s.output();
    EXPECT_EQ(start::testing::changed(before, start::testing::snapshot(dir)), "");
  }
}

}  // namespace
}  // namespace screen::testing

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

// Whatever the locale says, the frames and the Polish letters reach the
// terminal as UTF-8: a character type that is not UTF-8 (or one that is not
// installed) would draw each of them as a blank.
TEST(Terminal, FramesAndPolishLettersAreUtf8InAnyLocale) {
  for (const char* locale : {"C", "POSIX", "pl_PL.UTF-8", "pl_PL.ISO-8859-2", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    PtySession s(
        25, 80, "xterm",
        [] {
          console::open();
          // A frame corner, a line and a corner, and a text with two Polish
          // letters, in code page 852 (the display page before the start-up
          // reads the selector).
          console::write(3, 0, "\xDA\xC4\xBF");
          console::write(4, 0, "Nie mo\xBEna odczyta\x86");
          console::waitEvent();
          return 3;
        },
        locale);
    EXPECT_TRUE(s.waitFor("\u250C\u2500\u2510")) << s.output();
    EXPECT_TRUE(s.waitFor("Nie mo\u017Cna odczyta\u0107")) << s.output();
    EXPECT_EQ(s.exitCode("x"), 3) << s.output();
  }
}

// The SGR sequence (the attributes the terminal is told to use) in force
// where output byte `at` is written: the last "ESC [ ... m" before it.
std::string attributesAt(const std::string& output, std::size_t at) {
  std::size_t from = output.rfind("\x1b[", at);
  while (from != std::string::npos) {
    std::size_t end = output.find_first_not_of("0123456789;", from + 2);
    if (end != std::string::npos && end < at && output[end] == 'm') return output.substr(from, end + 1 - from);
    if (from == 0) break;
    from = output.rfind("\x1b[", from - 1);
  }
  return "";
}

// On a terminal without colours the selected button is still told apart:
// moving the selection redraws the buttons, and a button is drawn with
// other attributes once it is no longer selected. Both boxes with buttons
// (a question and the failure box with its three) are built on the alert box.
TEST(Terminal, TheSelectedButtonShowsOnATerminalWithoutColours) {
  struct Case {
    const char* name;
    const char* first;   // the first button (UTF-8), selected when the box appears
    const char* second;  // the button after it
    int (*box)();
  };
  const Case cases[] = {
      {"question", "Powt\u00F3rz", "Wyj\u015Bcie", [] { return walert("PYTANIE", {"Powt\xA2rz", "Wyj\x98\x63ie"}); }},
      {"failure box", "Zako\u0144cz", "Pon\u00F3w",
       [] {
         installFailureBox();
         platform::unhandled(
             platform::Failure{platform::FailureKind::Missing, "nie znaleziono zbioru", "dorv60/BAZA.DBF"},
             {.retry = true, .byDefault = true});
         return 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchDir scratch{"monochrome"};  // error.log, if the box ended the run
    PtySession s(25, 80, "vt100", [&] {
      console::open();
      return c.box();
    });
    ASSERT_TRUE(s.waitFor(c.first)) << s.output();
    const std::string selected = attributesAt(s.output(), s.seen() - std::string(c.first).size());
    ASSERT_TRUE(s.waitFor(c.second)) << s.output();
    const std::string unselected = attributesAt(s.output(), s.seen() - std::string(c.second).size());
    EXPECT_NE(selected, unselected);

    s.type("\x1b[C");  // Right: the second button is selected
    ASSERT_TRUE(s.waitFor(c.first)) << "nothing redrawn after Right: " << s.output();
    EXPECT_EQ(attributesAt(s.output(), s.seen() - std::string(c.first).size()), unselected);
    s.exitCode("\x1b");
  }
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

/*
 * Tests sciepop, which looks in the working directory for either of two DORVA executables. When
 * one is there it returns true, empties KATBAZ1 and leaves the window count as it was. When
 * neither is there it shows its message again after each Enter, rechecking each time, and returns
 * false on Esc with KATBAZ1 untouched. Keystrokes are queued through keys, and onWait runs while
 * the message waits.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/memvar/store.h"
#include "screen/window.h"
#include "start/start.h"
#include "tests/start/start_fixture.h"

namespace start {
namespace {

namespace memvar = platform::memvar;
namespace console = platform::console;
namespace table = platform::table;
using testing::StartTest;

class SciepopTest : public StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    // KATBAZ1 is seeded so that each test can see whether sciepop emptied it (program found) or
    // left it alone (not found).
    memvar::setPublic("KATBAZ1", memvar::Value::text("\\DORVA\\"));
  }
};

const char* const kMessage = "Brak programu DORVA w tym katalogu";

TEST_F(SciepopTest, FindsEitherExecutableAndEmptiesKatbaz1) {
  // The two names are tried one per pass, and each file is removed at the end of its pass, so the
  // second pass can only succeed through its own name.
  for (const char* program : {"dorva1.exe", "DORVA32.EXE"}) {
    writeBytes(program, "MZ");
    // This is set again on every pass because the first pass empties it.
    memvar::setPublic("KATBAZ1", memvar::Value::text("\\DORVA\\"));
    const int windows = screen::O_LICZ();
    EXPECT_TRUE(sciepop()) << program;
    EXPECT_EQ(memvar::get("KATBAZ1").text(), "") << program;
    EXPECT_EQ(screen::O_LICZ(), windows);
    EXPECT_EQ(shown(kMessage), 0);
    std::filesystem::remove(program);
  }
}

TEST_F(SciepopTest, RepeatsTheMessageUntilEsc) {
  keys->pushKeys("Enter Enter Esc");
  const int windows = screen::O_LICZ();
  EXPECT_FALSE(sciepop());
  // The two Enters each bring the message back after a fresh check, and the Esc ends it, so there
  // are three showings.
  EXPECT_EQ(shown(kMessage), 3);
  EXPECT_EQ(memvar::get("KATBAZ1").text(), "\\DORVA\\");
  EXPECT_EQ(screen::O_LICZ(), windows);
}

TEST_F(SciepopTest, TheProgramCopiedInWhileTheMessageIsUpIsFound) {
  keys->pushKeys("Enter");
  // The file appears while the first showing waits, so the recheck after Enter finds it and the
  // message is shown only once.
  onWait = [] { writeBytes("dorva1.exe", "MZ"); };
  EXPECT_TRUE(sciepop());
  EXPECT_EQ(shown(kMessage), 1);
}

TEST_F(SciepopTest, AnEscReadBeforeTheCheckDoesNotEndIt) {
  // An Esc that meant Retry in an earlier question.
  keys->pushKeys("Esc");
  // The Esc is consumed here, yet lastKey still reports it when sciepop starts, so sciepop must
  // not take this stale key as the answer to its own message.
  ASSERT_EQ(console::waitEvent().code, console::key::Esc);
  ASSERT_EQ(console::lastKey(), console::key::Esc);
  writeBytes("dorva1.exe", "MZ");
  EXPECT_TRUE(sciepop());

  // And without the program the message is still shown.
  std::filesystem::remove("dorva1.exe");
  keys->pushKeys("Esc");
  ASSERT_EQ(console::waitEvent().code, console::key::Esc);
  // This is the Esc for the message itself, so exactly one showing is expected.
  keys->pushKeys("Esc");
  EXPECT_FALSE(sciepop());
  EXPECT_EQ(shown(kMessage), 1);
}

}  // namespace
}  // namespace start

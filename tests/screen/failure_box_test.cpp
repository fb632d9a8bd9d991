#include "screen/failure_box.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "screen/alert.h"
#include "tests/support/scratch_dir.h"
#include "tests/screen/screen_fixture.h"

namespace screen::testing {
namespace {

namespace fs = std::filesystem;
using platform::Failure;
using platform::FailureKind;

class FailureBoxTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    installFailureBox();
  }
  void TearDown() override {
    platform::setFailureHandler(nullptr);
    ScreenTest::TearDown();
  }
  std::string log() const {
    std::ifstream in(dir / "error.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  test_support::ScratchDir scratch{"failure_box"};  // the working directory
  fs::path dir = scratch.path();
  const Failure memFailure{FailureKind::Open, "cannot create the file", "polli.mem"};
};

TEST_F(FailureBoxTest, RetryAndDefaultReturnToTheOperation) {
  bool looked = false;
  onWait = [&] {
    if (looked) return;
    looked = true;
    AlertLayout box = alertLayout("cannot open: cannot create the file;polli.mem", {"Quit", "Retry", "Default"});
    EXPECT_EQ(console::rowBytes(box.top + 1).find("cannot open: cannot create the file"), 
              static_cast<std::size_t>(box.left + 1 + (box.inner - 35 + 1) / 2));
    EXPECT_NE(console::rowBytes(box.top + 2).find("polli.mem"), std::string::npos);
    EXPECT_EQ(console::rowBytes(box.buttonRow).substr(box.buttonColumns[0], 26), " Quit    Retry    Default ");
  };
  keys->pushKeys("Right Enter");
  EXPECT_EQ(platform::unhandled(memFailure, {.retry = true, .byDefault = true}), platform::FailureAnswer::Retry);
  EXPECT_TRUE(looked);
  keys->pushKeys("d");
  EXPECT_EQ(platform::unhandled(memFailure, {.retry = true, .byDefault = true}), platform::FailureAnswer::Default);
  keys->pushKeys("Right Enter");
  EXPECT_EQ(platform::unhandled(memFailure, {.byDefault = true}), platform::FailureAnswer::Default);
  expectPatternEverywhere();
  EXPECT_FALSE(fs::exists(dir / "error.log"));
}

TEST_F(FailureBoxTest, QuitWritesTheLogAndEndsWithCodeOne) {
  console::write(0, 0, "Konwersja firmy 7");
  EXPECT_EXIT(
      {
        keys->pushKeys("Enter");
        platform::unhandled(Failure{FailureKind::Damaged, "the header is too short", "dorv7/pracow.dbf"});
      },
      ::testing::ExitedWithCode(1), "");
  std::string text = log();
  EXPECT_NE(text.find("damaged file"), std::string::npos) << text;
  EXPECT_NE(text.find("What failed: the header is too short\n"), std::string::npos) << text;
  EXPECT_NE(text.find("File: dorv7/pracow.dbf\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Screen:\nKonwersja firmy 7"), std::string::npos) << text;
  EXPECT_EQ(text.find("Quit"), std::string::npos) << "the log holds the screen under the box";
}

TEST_F(FailureBoxTest, EscAndQuitEndTheRunEvenWhenRetryIsOffered) {
  EXPECT_EXIT(
      {
        keys->pushKeys("Esc");
        platform::unhandled(memFailure, {.retry = true, .byDefault = true});
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(
      {
        keys->pushKeys("q");
        platform::unhandled(memFailure, {.retry = true});
      },
      ::testing::ExitedWithCode(1), "");
  // Two runs, two entries: the log is appended to.
  std::string text = log();
  EXPECT_NE(text.find("polli.mem"), std::string::npos);
  EXPECT_NE(text.find("polli.mem", text.find("polli.mem") + 20), std::string::npos);
}

TEST_F(FailureBoxTest, EndedInputEndsTheRunThroughTheBox) {
  // A run that keeps asking after its input ended: the message boxes answer
  // Esc a few times, then "no answer" ends it with the log written.
  EXPECT_EXIT(
      {
        for (;;) walert("Brak programu DORVA w tym katalogu");
      },
      ::testing::ExitedWithCode(1), "");
  std::string text = log();
  EXPECT_NE(text.find("no answer"), std::string::npos) << text;
  EXPECT_NE(text.find("Brak programu DORVA"), std::string::npos) << text;
}

TEST(ErrorLogEntry, NamesWhatAndWhere) {
  std::string e = errorLogEntry(Failure{FailureKind::Write, "disk full", ""}, "line one\n");
  EXPECT_NE(e.find(" write failed\nWhat failed: disk full\nFile: -\nScreen:\nline one\n----\n"), std::string::npos)
      << e;
  EXPECT_EQ(e[4], '-');  // starts with the date, YYYY-MM-DD
}

}  // namespace
}  // namespace screen::testing

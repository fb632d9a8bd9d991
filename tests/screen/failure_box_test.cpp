#include "screen/failure_box.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/console/codepage.h"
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

// The box speaks Polish, with the letters right in both screen code pages.
TEST_F(FailureBoxTest, RetryAndDefaultReturnToTheOperation) {
  struct Case {
    const char* page;
    int selector;
  };
  for (const Case c : {Case{"852", 2}, Case{"Mazovia", 1}}) {
    SCOPED_TRACE(c.page);
    console::setCodePageSource([&] { return c.selector; });
    bool looked = false;
    onWait = [&] {
      if (looked) return;
      looked = true;
      const std::string screen = console::screenText();
      EXPECT_NE(screen.find("Nie można otworzyć zbioru"), std::string::npos) << screen;
      EXPECT_NE(screen.find("Zbiór: polli.mem"), std::string::npos) << screen;
      EXPECT_NE(screen.find("Szczegóły: cannot create the file"), std::string::npos) << screen;
      EXPECT_NE(screen.find(" Zakończ    Ponów    Domyślnie "), std::string::npos) << screen;
    };
    keys->pushKeys("Right Enter");
    EXPECT_EQ(platform::unhandled(memFailure, {.retry = true, .byDefault = true}), platform::FailureAnswer::Retry);
    EXPECT_TRUE(looked);
    onWait = nullptr;
    keys->pushKeys("d");
    EXPECT_EQ(platform::unhandled(memFailure, {.retry = true, .byDefault = true}), platform::FailureAnswer::Default);
    keys->pushKeys("p");
    EXPECT_EQ(platform::unhandled(memFailure, {.retry = true}), platform::FailureAnswer::Retry);
    keys->pushKeys("Right Enter");
    EXPECT_EQ(platform::unhandled(memFailure, {.byDefault = true}), platform::FailureAnswer::Default);
  }
  console::setCodePageSource(nullptr);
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
      ::testing::ExitedWithCode(1), "Zbiór jest uszkodzony: dorv7\\\\pracow.dbf");
  std::string text = log();
  EXPECT_NE(text.find(" Zbiór jest uszkodzony\nZbiór: dorv7\\pracow.dbf\nSzczegóły: the header is too short\n"
                      "Ekran:\nKonwersja firmy 7"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Zako"), std::string::npos) << "the log holds the screen under the box";
}

TEST(OperatorPath, BackslashesAndRelativeToTheWorkingDirectory) {
  const std::string here = fs::current_path().string();
  struct Case {
    std::string file, shown;
  };
  const Case cases[] = {
      {"dorv60/baza.dbf", "dorv60\\baza.dbf"},
      {"polli.mem", "polli.mem"},
      {here + "/dorv60/baza.dbf", "dorv60\\baza.dbf"},
      {"/nie/tu/baza.dbf", "\\nie\\tu\\baza.dbf"},
  };
  for (const Case& c : cases) EXPECT_EQ(operatorPath(c.file), c.shown) << c.file;
}

// A full disk: the entry is written whole or not at all, and the file keeps
// what it held (or stays absent). The file size limit makes the write fail.
TEST_F(FailureBoxTest, LogThatCannotBeWrittenWholeIsLeftAsItWas) {
  const std::string earlier = "2026-01-02 03:04:05 Brak zbioru\n----\n";
  for (bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "log existed" : "no log");
    fs::remove(dir / "error.log");
    if (existed) std::ofstream(dir / "error.log", std::ios::binary) << earlier;
    const rlim_t limit = existed ? earlier.size() + 20 : 20;
    EXPECT_EXIT(
        {
          std::signal(SIGXFSZ, SIG_IGN);
          struct rlimit r {};
          r.rlim_cur = r.rlim_max = limit;
          setrlimit(RLIMIT_FSIZE, &r);
          keys->pushKeys("Esc");
          platform::unhandled(memFailure);
        },
        ::testing::ExitedWithCode(1), "");  // standard error is under the same limit here
    EXPECT_EQ(fs::exists(dir / "error.log"), existed);
    if (existed) {
      EXPECT_EQ(log(), earlier);
    }
  }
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
  EXPECT_NE(text.find("Brak odpowiedzi na pytanie"), std::string::npos) << text;
  EXPECT_NE(text.find("Brak programu DORVA"), std::string::npos) << text;
}

TEST(ErrorLogEntry, NamesWhatAndWhere) {
  std::string e = errorLogEntry(Failure{FailureKind::Write, "disk full", ""}, "line one\n");
  EXPECT_NE(e.find(" Nie można zapisać zbioru\nSzczegóły: disk full\nEkran:\nline one\n----\n"), std::string::npos)
      << e;
  EXPECT_EQ(e[4], '-');  // starts with the date, YYYY-MM-DD
}

}  // namespace
}  // namespace screen::testing

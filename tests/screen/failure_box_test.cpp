#include "screen/failure_box.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/console/codepage.h"
#include "platform/table/dbf.h"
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
  const Failure memFailure{FailureKind::Open, "nie mo~zna utworzy~c zbioru zmiennych", "polli.mem"};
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
      EXPECT_NE(screen.find("Szczegóły: nie można utworzyć zbioru zmiennych"), std::string::npos) << screen;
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
        platform::unhandled(
            Failure{FailureKind::Damaged, "nag~l~owek zbioru jest kr~otszy ni~z 32 bajty", "dorv7/pracow.dbf"});
      },
      ::testing::ExitedWithCode(1), "Zbiór jest uszkodzony: dorv7\\\\pracow.dbf");
  std::string text = log();
  EXPECT_NE(text.find(" Zbiór jest uszkodzony\nZbiór: dorv7\\pracow.dbf\n"
                      "Szczegóły: nagłówek zbioru jest krótszy niż 32 bajty\n"
                      "Ekran:\nKonwersja firmy 7"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Zako"), std::string::npos) << "the log holds the screen under the box";
}

// The detail the failing layer gives is in tilde notation: its Polish
// letters are right on a Mazovia screen, on a code page 852 screen and in
// the log; a tilde before no base letter stays; system texts stay as given.
TEST_F(FailureBoxTest, DetailShowsItsPolishLettersOnBothScreensAndInTheLog) {
  struct Case {
    const char* what;
    const char* reads;  // UTF-8
  };
  const Case cases[] = {
      {"notatka w bloku 7 le~zy za ko~ncem zbioru notatek", "notatka w bloku 7 leży za końcem zbioru notatek"},
      {"~A~a~C~c~E~e~L~l~N~n~O~o~S~s~Z~z~X~x", "ĄąĆćĘęŁłŃńÓóŚśŻżŹź"},
      {"b~l~ad zapisu: No space left on device", "błąd zapisu: No space left on device"},
      {"nie mo~zna skopiowa~c DANE~1.DBF do 50~%", "nie można skopiować DANE~1.DBF do 50~%"},
      {"klucz \"a~~b\": z~la d~lugo~s~c ~", "klucz \"a~~b\": zła długość ~"},
      {"~~a", "~ą"},
  };
  struct Page {
    const char* name;
    int selector;
    char aOgonek;  // the byte of "ą" on that screen
  };
  for (const Page page : {Page{"Mazovia", 1, '\x86'}, Page{"852", 2, '\xA5'}}) {
    console::setCodePageSource([&] { return page.selector; });
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(page.name) + ": " + c.what);
      const Failure failure{FailureKind::Damaged, c.what, "dorv7/pracow.dbt"};
      bool looked = false;
      onWait = [&] {
        if (looked) return;
        looked = true;
        const std::string screen = console::screenText();
        EXPECT_NE(screen.find(std::string("Szczegóły: ") + c.reads), std::string::npos) << screen;
        if (std::string_view(c.reads).find("ą") != std::string_view::npos) {
          bool found = false;
          for (int r = 0; r < console::kRows; ++r)
            found |= console::rowBytes(r).find(page.aOgonek) != std::string::npos;
          EXPECT_TRUE(found);
        }
      };
      keys->pushKeys("p");
      EXPECT_EQ(platform::unhandled(failure, {.retry = true}), platform::FailureAnswer::Retry);
      EXPECT_TRUE(looked);
      onWait = nullptr;
      const std::string entry = errorLogEntry(failure, "");
      EXPECT_NE(entry.find(std::string("\nSzczegóły: ") + c.reads + "\n"), std::string::npos) << entry;
    }
  }
  console::setCodePageSource(nullptr);
}

// A failure given by the table layer, on a Mazovia screen, Quit: the log
// and standard error read it in UTF-8.
TEST_F(FailureBoxTest, TableLayerFailureReadsRightInTheLog) {
  fs::create_directory(dir / "dorv7");
  std::ofstream(dir / "dorv7" / "zly.dbf", std::ios::binary) << "\x03 za kr\xA2tki";
  EXPECT_EXIT(
      {
        console::setCodePageSource([] { return 1; });
        keys->pushKeys("Esc");
        platform::table::Table::open("dorv7\\zly", platform::table::OpenMode::Shared);
      },
      ::testing::ExitedWithCode(1), "nagłówek zbioru jest krótszy niż 32 bajty");
  const std::string text = log();
  EXPECT_NE(text.find(" Zbiór jest uszkodzony\nZbiór: dorv7\\zly.dbf\n"
                      "Szczegóły: nagłówek zbioru jest krótszy niż 32 bajty\n"),
            std::string::npos)
      << text;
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
  std::string e = errorLogEntry(Failure{FailureKind::Write, "nie mo~zna zapisa~c zbioru: No space left on device", ""},
                                "line one\n");
  EXPECT_NE(e.find(" Nie można zapisać zbioru\nSzczegóły: nie można zapisać zbioru: No space left on device\n"
                   "Ekran:\nline one\n----\n"),
            std::string::npos)
      << e;
  EXPECT_EQ(e[4], '-');  // starts with the date, YYYY-MM-DD
}

}  // namespace
}  // namespace screen::testing

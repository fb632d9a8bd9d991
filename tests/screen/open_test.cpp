/*
 * Checks how otworz opens a table into the selected work area, how blokzb takes the whole-table
 * lock and how koniec closes every area, while a Holder child process keeps the table open or
 * locked. Each StepClock pause moves time on by kStep, so a 3-second period is 60 pauses. The
 * fixture's onWait records the clock time of every question, and the tests compare those times
 * with the period. Keys are queued before each call and answer the questions in turn. onQuestion
 * and onPause let a test release the holder at a chosen moment.
 */
#include "screen/open.h"

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/failure/failure.h"
#include "platform/table/dbf.h"
#include "platform/table/workarea.h"
#include "tests/screen/open_fixture.h"
#include "tests/screen/screen_fixture.h"

namespace screen::testing {
namespace {

namespace table = platform::table;
using table::OpenMode;

// Another process that holds a table: it opens it in `mode` (and takes the
// whole-table lock when asked) and keeps it until released or destroyed.
class Holder {
 public:
  // The child sends a byte once the table is open (and locked, when asked), waits for the release
  // byte, closes the table and sends a second byte. It exits with 0 on success, 1 if opening
  // threw, 4 if the lock was refused, and 2 or 3 if a pipe failed; the destructor fails the test
  // on anything but 0.
  Holder(const std::string& file, OpenMode mode, bool lockTable = false) {
    if (pipe(toChild_) != 0 || pipe(fromChild_) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      int code = 0;
      char c = 1;
      try {
        auto t = table::Table::open(file, mode);
        if (lockTable && !t->lockTable()) code = 4;
        if (write(fromChild_[1], &c, 1) != 1) code = 2;
        if (read(toChild_[0], &c, 1) != 1) code = 3;
        t->close();
      } catch (...) {
        code = 1;
        // Even on failure the start byte is sent so the parent's constructor returns, and the
        // closing byte below still answers release.
        if (write(fromChild_[1], &c, 1) != 1) code = 2;
      }
      if (write(fromChild_[1], &c, 1) != 1) code = 2;
      _exit(code);
    }
    char c;
    // Returns only once the child holds the table, so the code under test meets the conflict from
    // its very first attempt.
    if (read(fromChild_[0], &c, 1) != 1) throw std::runtime_error("holder did not start");
  }
  // Makes the other process let the table go and waits until it has.
  void release() {
    if (released_) return;
    // Set first so that the destructor's own call does nothing after an explicit release.
    released_ = true;
    char c = 1;
    EXPECT_EQ(write(toChild_[1], &c, 1), 1);
    // This is the byte the child writes after closing the table, so on return the table is free.
    EXPECT_EQ(read(fromChild_[0], &c, 1), 1);
  }
  ~Holder() {
    release();
    int status = 0;
    waitpid(pid_, &status, 0);
    // A nonzero status means the child could not open or lock the table as asked.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int fd : {toChild_[0], toChild_[1], fromChild_[0], fromChild_[1]}) close(fd);
  }

 private:
  pid_t pid_ = -1;
  int toChild_[2] = {-1, -1};
  int fromChild_[2] = {-1, -1};
  bool released_ = false;
};

// Each pause moves the clock 50 ms, so a 3-second period takes 3000 / 50 = 60 pauses.
constexpr platform::console::Millis kStep = 50;

class OpenTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The tables below are created inside this directory; resetting it in TearDown closes all work
    // areas before it is removed.
    dir_ = std::make_unique<ScratchDir>();
    std::filesystem::create_directory("dorv12");
    // Each table gets one record whose NAZWA is its own name, so a test can tell which file an
    // area holds.
    for (const char* name : {"osoby", "dorv12/baza"}) {
      table::Table::create(name, {{"NR", 'N', 4, 0}, {"NAZWA", 'C', 20, 0}});
      auto t = table::Table::open(name, OpenMode::Exclusive);
      t->appendBlank();
      t->setText("NAZWA", name);
      t->close();
    }
    // Runs whenever the screen waits for a key: it records the clock time of that question (-1
    // without a clock), notes when the access question is not on screen, and then calls the test's
    // hook.
    onWait = [this] {
      questions.push_back(clock ? clock->time() : -1);
      if (console::screenText().find("Brak dostepu do zbioru") == std::string::npos) noQuestionOnScreen = true;
      if (onQuestion) onQuestion();
    };
  }
  void TearDown() override {
    dir_.reset();
    ScreenTest::TearDown();
  }

  std::unique_ptr<ScratchDir> dir_;
  StepClock* clock = nullptr;
  std::vector<platform::console::Millis> questions;  // clock time at each question
  bool noQuestionOnScreen = false;
  std::function<void()> onQuestion;
};

TEST_F(OpenTest, ConflictIsRetriedForThePeriodThenAskedAndExitGivesFalse) {
  struct Case {
    OpenMode theirs;
    int mine;
    platform::console::Millis start;
  };
  // Each case conflicts: an exclusive holder blocks modes 1, 2 and 3, and a shared holder blocks
  // mode 2, which opens exclusively.
  const Case cases[] = {
      {OpenMode::Exclusive, 1, 0},
      {OpenMode::Exclusive, 3, 0},
      {OpenMode::Exclusive, 2, 0},
      {OpenMode::Shared, 2, 0},
      // 23:59:59 on a clock of milliseconds since midnight: the period ends
      // at 00:00:02 like any other.
      {OpenMode::Exclusive, 1, 86'399'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mine);
    Holder holder("osoby", c.theirs);
    StepClock steps(c.start, kStep);
    clock = &steps;
    questions.clear();
    keys->pushKeys("w");  // Exit, by its hot letter
    table::selectArea(4);
    // With a period of 3 the single question comes after 60 pauses and 'w' answers it; area 4
    // stays empty and selected, and the screen is restored.
    EXPECT_FALSE(otworz("osoby", "osoby", c.mine, 3));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], c.start + 3000);  // the first reading at or past the period
    EXPECT_EQ(steps.pauses(), 3000 / kStep);
    EXPECT_FALSE(noQuestionOnScreen);
    EXPECT_FALSE(table::areaUsed(4));
    EXPECT_EQ(table::currentArea(), 4);
    expectPatternEverywhere();
    // steps ends with this iteration, so the fixture must not read it afterwards.
    clock = nullptr;
  }
}

TEST_F(OpenTest, RetryOrEscTriesAtOnceAndThenForAnotherPeriod) {
  Holder holder("osoby", OpenMode::Exclusive);
  StepClock steps(0, kStep);
  clock = &steps;
  keys->pushKeys("Enter Esc w");  // Retry, Esc, Exit
  EXPECT_FALSE(otworz("osoby", "", 1, 3));
  // Retry and Esc each start a new period after one immediate attempt, so questions come at 3000,
  // 6000 and 9000.
  EXPECT_EQ(questions, (std::vector<platform::console::Millis>{3000, 6000, 9000}));
}

TEST_F(OpenTest, ReleaseDuringThePeriodOpensWithoutAQuestion) {
  Holder holder("osoby", OpenMode::Exclusive);
  StepClock steps(0, kStep);
  steps.onPause = [&](platform::console::Millis t) {
    // The release comes on the 20th pause (1000 / 50), and the attempt after it succeeds, so no
    // question is asked.
    if (t == 1000) holder.release();
  };
  table::selectArea(7);
  EXPECT_TRUE(otworz("osoby", "", 2, 3));
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(steps.pauses(), 1000 / kStep);
  ASSERT_TRUE(table::areaUsed(7));
  EXPECT_TRUE(table::current().exclusive());
  // With an empty alias the area is named after the file, upper-cased.
  EXPECT_EQ(table::areaAlias(7), "OSOBY");
}

TEST_F(OpenTest, RetryAfterTheQuestionMakesOneImmediateAttempt) {
  Holder holder("osoby", OpenMode::Exclusive);
  StepClock steps(0, kStep);
  clock = &steps;
  // The holder lets go while the question is up, so the attempt made at once on Retry succeeds.
  onQuestion = [&] { holder.release(); };
  keys->pushKeys("Enter");
  EXPECT_TRUE(otworz("osoby", "", 1, 3));
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_EQ(steps.pauses(), 3000 / kStep);  // no pause after the question
}

TEST_F(OpenTest, PeriodZeroAsksAtOnce) {
  Holder holder("osoby", OpenMode::Exclusive);
  StepClock steps(500, kStep);
  clock = &steps;
  keys->pushKeys("w");
  EXPECT_FALSE(otworz("osoby", "", 1, 0));
  // With a zero period the first failed attempt goes straight to the question, at the start time
  // of 500 and without a pause.
  EXPECT_EQ(questions, std::vector<platform::console::Millis>{500});
  EXPECT_EQ(steps.pauses(), 0);
}

TEST_F(OpenTest, FreeTableOpensAtOnceUnderTheAliasAfterTheLastBackslash) {
  StepClock steps(0, kStep);
  table::selectArea(3);
  // The backslashed name opens dorv12/baza, as its record shows; the alias is the part after the
  // last backslash, upper-cased.
  EXPECT_TRUE(otworz("dorv12\\baza", "dorv12\\baza", 1, 3));
  EXPECT_EQ(table::areaAlias(3), "BAZA");
  EXPECT_EQ(table::current().text("NAZWA").substr(0, 11), "dorv12/baza");
  EXPECT_EQ(table::current().mode(), OpenMode::Shared);
  EXPECT_TRUE(otworz("osoby", "a\\b\\Zrodlo", 3, 3));  // replaces what area 3 held
  EXPECT_EQ(table::areaAlias(3), "ZRODLO");
  // Mode 3 opens read-only, while mode 1 above opened shared.
  EXPECT_EQ(table::current().mode(), OpenMode::ReadOnly);
  EXPECT_EQ(steps.pauses(), 0);
  EXPECT_EQ(keys->waits(), 0);
}

TEST_F(OpenTest, OtherOpenFailuresAreNotRetriedOrAsked) {
  StepClock steps(0, kStep);
  // Returns the kind of the FailureError that f throws, or nullopt when it throws none.
  auto failure = [](auto&& f) -> std::optional<platform::FailureKind> {
    try {
      f();
    } catch (const platform::FailureError& e) {
      return e.failure().kind;
    }
    return std::nullopt;
  };
  EXPECT_EQ(failure([] { otworz("brak", "", 1, 3); }), platform::FailureKind::Missing);
  // Mode 4 fails as Other; neither failure pauses or asks.
  EXPECT_EQ(failure([] { otworz("osoby", "", 4, 3); }), platform::FailureKind::Other);
  EXPECT_EQ(steps.pauses(), 0);
  EXPECT_EQ(keys->waits(), 0);
}

TEST_F(OpenTest, BlokzbOnAnExclusiveTableIsGrantedAtOnce) {
  StepClock steps(0, kStep);
  ASSERT_TRUE(otworz("osoby", "", 2, 3));
  EXPECT_TRUE(blokzb(3));
  EXPECT_EQ(steps.pauses(), 0);
  EXPECT_EQ(keys->waits(), 0);
}

TEST_F(OpenTest, BlokzbWaitsForAnotherProcessesTableLock) {
  // The holder opens shared, so a shared open here succeeds, but its whole-table lock blocks
  // blokzb.
  Holder holder("osoby", OpenMode::Shared, /*lockTable=*/true);
  StepClock steps(0, kStep);
  clock = &steps;
  ASSERT_TRUE(otworz("osoby", "", 1, 3));
  keys->pushKeys("Esc w");
  EXPECT_FALSE(blokzb(3));
  // Esc starts another period, so questions come at 3000 and 6000 before 'w' gives up.
  EXPECT_EQ(questions, (std::vector<platform::console::Millis>{3000, 6000}));
  EXPECT_TRUE(table::areaUsed(1));  // the table stays open, unlocked

  questions.clear();
  steps.onPause = [&](platform::console::Millis t) {
    // The second call starts at 6000, so 9000 is the pause that ends its period; the lock attempt
    // after that pause still succeeds and no question is asked.
    if (t == 9000) holder.release();
  };
  EXPECT_TRUE(blokzb(3));
  EXPECT_TRUE(questions.empty());
}

TEST_F(OpenTest, KoniecClosesEveryAreaAndSelectsAreaOne) {
  for (int area : {1, 5, 255}) {
    table::selectArea(area);
    // Areas 1, 5 and 255 are filled, so koniec must clear areas far past the first.
    ASSERT_TRUE(otworz(area == 5 ? "dorv12\\baza" : "osoby", "", 1, 3));
  }
  koniec();
  EXPECT_EQ(table::currentArea(), 1);
  for (int area = 1; area <= table::kAreaCount; ++area) EXPECT_FALSE(table::areaUsed(area)) << area;
  // Nothing holds the files any more: an exclusive open elsewhere succeeds.
  EXPECT_NO_THROW(table::Table::open("osoby", OpenMode::Exclusive));
}

}  // namespace
}  // namespace screen::testing

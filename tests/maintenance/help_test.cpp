/*
 * Tests help1, which shows or edits the text of help topic layout().nrHelpu kept in the "help"
 * table, together with opisdol, which draws the key-help line on row 24, and tytokna, which puts a
 * title on a window frame. The fixture sets some colour entries and writes topic 1 (tilde
 * notation, a tab and a line break) and an empty topic 2. It then sets up a caller's screen: its
 * own key-help pairs, colour, cursor and area 6. Surroundings records all this state when it is
 * constructed, and each test compares it after help1. Keys are queued with pushKeys, and onWait
 * runs each time a key is awaited, which is where the open help window is inspected.
 */
#include "maintenance/help.h"

#include <string>
#include <vector>

#include "platform/fs/path.h"
#include "platform/memvar/store.h"
#include "platform/table/dbf.h"
#include "platform/table/workarea.h"
#include "screen/layout.h"
#include "screen/open.h"
#include "tests/screen/open_fixture.h"
#include "tests/screen/screen_fixture.h"

namespace maintenance {
namespace {

namespace console = platform::console;
namespace memvar = platform::memvar;
namespace table = platform::table;
using table::OpenMode;

// Colours with attributes of their own: help window 0x1E, key-help
// descriptions 0x30, key names 0x5F, shadow 0x07.
constexpr std::uint8_t kHelpAttr = 0x1E, kDescAttr = 0x30, kKeyAttr = 0x5F, kShadowAttr = 0x07;

// Read-only help shows this with the tildes gone ("al") and the tab as three blanks; editing shows
// it as stored.
const std::string kTopic1 = "Pomoc do ~a~l\tkoniec\r\ndrugi wiersz";

// What a help window must leave as it found it.
struct Surroundings {
  // Members are initialised at construction, so a Surroundings made just before help1 captures the
  // caller's state.
  std::vector<std::uint8_t> screen = console::saveRegion(0, 0, 24, 79);
  std::string colour = console::colour();
  std::string shadow = screen::wsetshadow();
  int row = console::cursorRow(), col = console::cursorCol(), shape = console::cursorShape();
  int area = table::currentArea();
  int windows = screen::O_LICZ(), window = screen::O_NR();
  KeyHelp keyHelp = screen::layout().trescDol;

  void expectUnchanged() const {
    EXPECT_TRUE(console::saveRegion(0, 0, 24, 79) == screen) << console::screenText();
    EXPECT_EQ(console::colour(), colour);
    EXPECT_EQ(screen::wsetshadow(), shadow);
    EXPECT_EQ(console::cursorRow(), row);
    EXPECT_EQ(console::cursorCol(), col);
    EXPECT_EQ(console::cursorShape(), shape);
    EXPECT_EQ(table::currentArea(), area);
    // Area 10 is where help opens its table (checked inside the read-only test), so it must be
    // free again afterwards.
    EXPECT_FALSE(table::areaUsed(10));
    EXPECT_EQ(screen::O_LICZ(), windows);
    EXPECT_EQ(screen::O_NR(), window);
    EXPECT_EQ(screen::layout().trescDol, keyHelp);
  }
};

class HelpTest : public screen::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    dir_ = std::make_unique<screen::testing::ScratchDir>();
    // The entries are written as n - 1, so the colour numbers count from 1.
    screen::KOLORY()[3 - 1] = "14/1";
    screen::KOLORY()[6 - 1] = "0/3";
    screen::KOLORY()[7 - 1] = "15/5";
    screen::KOLORY()[9 - 1] = "7/0";
    screen::layout() = screen::Layout{};
    // Topic 1 is the default; the tests change it through this field.
    screen::layout().nrHelpu = 1;
    table::Table::create("help", {{"NR", 'N', 4, 0}, {"TRESC", 'M', 10, 0}});
    auto t = table::Table::open("help", OpenMode::Exclusive);
    for (const auto& [nr, text] : {std::pair<int, std::string>{1, kTopic1}, {2, ""}}) {
      t->appendBlank();
      t->setNumber("NR", nr);
      t->setText("TRESC", text);
    }
    // The records are appended as 1 then 2, so stored() can reach topic nr by record number.
    t->buildIndex("help", "nr");
    t->close();
    // A caller's screen: its own key-help line, colour, cursor and area.
    opisdol({{"F1", "Pomoc"}});
    console::setColour("2/1,3/1");
    console::setCursor(3, 4);
    console::setCursorShape(2);
    table::selectArea(6);
  }
  void TearDown() override {
    memvar::releaseAll();
    dir_.reset();
    ScreenTest::TearDown();
  }

  // When ED_HELP is not set, help1 edits, as the editing test shows; false makes it read-only.
  static void readOnly() { memvar::setPublic("ED_HELP", memvar::Value::logical(false)); }

  // Reads through its own shared handle, so the result is what is on disk, not what help's work
  // area holds.
  static std::string stored(int nr) {
    auto t = table::Table::open("help", OpenMode::Shared);
    t->goTo(nr);
    return t->text("TRESC");
  }

  // Whether the help window is up: framed at rows 5-19, columns 10-70.
  static bool helpWindowShown() {
    // A count of 2 is the caller's window plus the help window; TAB_OKNA()[1] is the second one.
    return screen::O_LICZ() == 2 && screen::TAB_OKNA()[1].top == 5 && screen::TAB_OKNA()[1].left == 10 &&
           screen::TAB_OKNA()[1].bottom == 19 && screen::TAB_OKNA()[1].right == 70 && screen::TAB_OKNA()[1].framed;
  }

  std::unique_ptr<screen::testing::ScratchDir> dir_;
};

TEST_F(HelpTest, ReadOnlyShowsTheConvertedTextAndLeavesEverythingAsFound) {
  readOnly();
  int pressed = 0;
  for (int code : {console::key::F1, console::key::F4, console::key::ShiftF1})
    console::setKeyBinding(code, [&] { ++pressed; });
  const Surroundings before;
  bool looked = false;
  onWait = [&] {
    // onWait runs at every key wait; the checks are made only at the first.
    if (looked) return;
    looked = true;
    ASSERT_TRUE(helpWindowShown());
    EXPECT_EQ(console::cursorShape(), 0);
    EXPECT_EQ(table::currentArea(), 10);
    EXPECT_EQ(table::current().mode(), OpenMode::ReadOnly);
    // Frame and title in the help colour; the title centred over 60 columns.
    EXPECT_EQ(console::cell(5, 10), (console::Cell{0xDA, kHelpAttr}));
    EXPECT_EQ(console::rowBytes(5).substr(37, 7), "\xC4Pomoc\xC4");
    EXPECT_EQ(console::cell(5, 38).attr, kHelpAttr);
    // The text, converted for the screen, tab as 3 blanks, in the help colour.
    EXPECT_EQ(console::rowBytes(6).substr(10, 61), "\xB3Pomoc do al   koniec" + std::string(39, ' ') + "\xB3");
    EXPECT_EQ(console::rowBytes(7).substr(11, 12), "drugi wiersz");
    EXPECT_EQ(console::cell(6, 11).attr, kHelpAttr);
    EXPECT_EQ(console::cell(18, 69), (console::Cell{' ', kHelpAttr}));
    // The shadow below and to the right.
    EXPECT_EQ(console::cell(20, 12).attr, kShadowAttr);
    EXPECT_EQ(console::cell(6, 72).attr, kShadowAttr);
    // The shadow is two columns to the right, so column 11 of row 20 keeps the background pattern.
    EXPECT_EQ(console::cell(20, 11), screen::testing::patternAt(20, 11));
    // The key-help line.
    std::string line = " PgUp PgDn-Przegl. Esc-Wyjscie";
    EXPECT_EQ(console::rowBytes(24), line + std::string(80 - line.size(), ' '));
    for (int c = 0; c < 80; ++c) {
      // In " PgUp PgDn-Przegl. Esc-Wyjscie" the dash and description at 10-17 and 22-29 take the
      // description colour; key names, blanks and the rest of the row take the key colour.
      bool desc = c == 10 || (c >= 11 && c <= 17) || c == 22 || (c >= 23 && c <= 29);
      ASSERT_EQ(console::cell(24, c).attr, desc ? kDescAttr : kKeyAttr) << c;
    }
  };
  // In read-only help the bound keys, a letter, Backspace, Enter and PgDn change nothing; Esc
  // leaves.
  keys->pushKeys("F1 F4 Shift+F1 x Backspace Enter PgDn Esc");
  help1();
  EXPECT_TRUE(looked);
  EXPECT_EQ(pressed, 0);  // none of the help keys ran inside
  before.expectUnchanged();
  EXPECT_EQ(stored(1), kTopic1);
  // The bindings are back.
  for (int code : {console::key::F1, console::key::F4, console::key::ShiftF1}) console::keyBinding(code)();
  EXPECT_EQ(pressed, 3);
}

TEST_F(HelpTest, EditingStoresWithCtrlWAndKeepsWithEsc) {
  const Surroundings before;
  auto other = table::Table::open("help", OpenMode::Shared);
  bool lockedWhileShown = false;
  onWait = [&] {
    EXPECT_TRUE(helpWindowShown());
    EXPECT_EQ(console::cursorShape(), 1);  // editing shows the cursor
    // The text as stored, tilde notation and all.
    EXPECT_EQ(console::rowBytes(6).substr(11, 16), "Pomoc do ~a~l   ");
    other->goTo(1);
    // The other handle cannot lock record 1 while the editor is up, so editing holds the record
    // lock.
    lockedWhileShown = !other->lockRecord();
  };

  // The "!" is typed and then Esc throws it away.
  keys->pushKeys("End ! Esc");
  help1();
  EXPECT_TRUE(lockedWhileShown);
  EXPECT_EQ(stored(1), kTopic1);
  before.expectUnchanged();

  keys->pushKeys("End ! Ctrl+W");
  help1();
  // Saving with Ctrl+W writes the tab back as three blanks, along with the "!".
  EXPECT_EQ(stored(1), "Pomoc do ~a~l   koniec!\r\ndrugi wiersz");
  before.expectUnchanged();
  // The lock went with the help table.
  other->goTo(1);
  // Once help has closed its table, the lock is free for another handle.
  EXPECT_TRUE(other->lockRecord());
  other->unlockAll();

  // An empty text opens an empty editor.
  bool first = true;
  onWait = [&] {
    if (!first) return;
    first = false;
    EXPECT_TRUE(helpWindowShown());
    EXPECT_EQ(console::rowBytes(6).substr(11, 59), std::string(59, ' '));
  };
  screen::layout().nrHelpu = 2;
  keys->pushKeys("n o w y Ctrl+W");
  // The test expects area 12 to be free after this call, as area 10 is after the default call.
  help1(12);
  EXPECT_EQ(stored(2), "nowy");
  EXPECT_FALSE(table::areaUsed(12));
  before.expectUnchanged();
}

TEST_F(HelpTest, WhatCannotBeShownIsSaidInAMessageBox) {
  struct Case {
    const char* what;
    bool editing;
    int topic;
    const char* removed;  // a file taken away first
    const char* message;
  };
  // Cases run in order and removed files stay removed, so the last case also has no index file.
  const Case cases[] = {
      {"no topic 0", true, 0, nullptr, "Brak pomocy dla tej opcji"},
      {"empty text read-only", false, 2, nullptr, "Brak pomocy dla tej opcji"},
      {"no index file", true, 1, "help.ntx", "Blad w zbiorach."},
      {"no help table", true, 1, "help.dbf", "Brak pomocy dla programu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memvar::setPublic("ED_HELP", memvar::Value::logical(c.editing));
    screen::layout().nrHelpu = c.topic;
    if (c.removed) std::filesystem::remove(c.removed);
    const Surroundings before;
    int waits = 0;
    onWait = [&] {
      ++waits;
      // Only the message box's window is open on top of the caller's; no help window is shown.
      EXPECT_EQ(screen::O_LICZ(), 2);  // only the message box's own window
      EXPECT_NE(console::screenText().find(c.message), std::string::npos) << console::screenText();
    };
    keys->pushKeys("Enter");
    help1();
    EXPECT_EQ(waits, 1);
    before.expectUnchanged();
  }
}

TEST_F(HelpTest, ReadOnlyHelpWaitsForTheRecordLockOfAnotherUser) {
  readOnly();
  // At the wait the clock reads 3000, and pauses() later gives 3000 / 50 = 60, so help retries the
  // lock in steps of 50 until 3000 and only then asks.
  screen::testing::StepClock steps(0, 50);
  auto other = table::Table::open("help", OpenMode::Shared);
  other->goTo(1);
  ASSERT_TRUE(other->lockRecord());
  const Surroundings before;
  std::vector<std::string> seen;
  onWait = [&] {
    seen.push_back(console::screenText());
    EXPECT_EQ(steps.time(), 3000);
  };
  keys->pushKeys("w");  // Exit
  help1();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].find("Brak dostepu do zbioru"), std::string::npos);
  before.expectUnchanged();

  // Released: the read-only table (mode 3) gets its lock at once.
  other->unlockAll();
  // Once the other user's lock is gone the lock is taken without another pause, so the pause count
  // stays at 60.
  ASSERT_TRUE(screen::otworz("help", "", 3, 3));
  table::current().goTo(1);
  EXPECT_TRUE(blokrek(3));
  EXPECT_FALSE(other->lockRecord());
  EXPECT_EQ(steps.pauses(), 3000 / 50);
}

TEST_F(HelpTest, KeyHelpLineReturnsThePairsShownBefore) {
  screen::wopen(3, 3, 8, 30);
  const int window = screen::O_NR();
  console::setCursor(4, 5);
  const std::string colour = console::colour();

  KeyHelp shown = opisdol({{"F2", "Zapis"}, {"Esc", "Koniec"}});
  // opisdol returns the pairs it replaces: here the ones the fixture showed.
  EXPECT_EQ(shown, (KeyHelp{{"F1", "Pomoc"}}));
  std::string line = " F2-Zapis Esc-Koniec";
  EXPECT_EQ(console::rowBytes(24), line + std::string(80 - line.size(), ' '));
  // In " F2-Zapis Esc-Koniec" column 1 is the key "F", column 3 the dash (description colour) and
  // column 9 the blank between pairs (key colour).
  EXPECT_EQ(console::cell(24, 1).attr, kKeyAttr);
  EXPECT_EQ(console::cell(24, 3).attr, kDescAttr);
  EXPECT_EQ(console::cell(24, 9).attr, kKeyAttr);
  EXPECT_EQ(console::cell(24, 79).attr, kKeyAttr);

  // An empty list blanks the whole row in the key colour and clears trescDol, leaving the current
  // window, cursor and colour as they were.
  shown = opisdol({});
  EXPECT_EQ(shown, (KeyHelp{{"F2", "Zapis"}, {"Esc", "Koniec"}}));
  EXPECT_EQ(screen::layout().trescDol, KeyHelp{});
  for (int c = 0; c < 80; ++c) ASSERT_EQ(console::cell(24, c), (console::Cell{' ', kKeyAttr})) << c;
  EXPECT_EQ(screen::O_NR(), window);
  EXPECT_EQ(console::cursorRow(), 4);
  EXPECT_EQ(console::cursorCol(), 5);
  EXPECT_EQ(console::colour(), colour);
}

TEST_F(HelpTest, TitleIsCentredOnTheTopFrameLine) {
  screen::wopen(5, 10, 19, 70);
  screen::wbox(1);
  tytokna("Pomoc", 60);
  EXPECT_EQ(console::rowBytes(5).substr(37, 7), "\xC4Pomoc\xC4");
  // Outside help the title uses the standard colour.
  EXPECT_EQ(console::cell(5, 38).attr, console::colourAttr(console::kStandard));
  const std::string row = console::rowBytes(5);
  // An empty title leaves the frame row untouched.
  tytokna("", 60);
  EXPECT_EQ(console::rowBytes(5), row);
}

}  // namespace
}  // namespace maintenance

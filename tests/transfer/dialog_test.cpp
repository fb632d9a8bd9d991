#include "transfer/dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/layout.h"
#include "screen/window.h"
#include "tests/transfer/layout_fixture.h"

namespace transfer {
namespace {

using layout_testing::LayoutTest;
namespace console = platform::console;

// Three buttons on row OX + 2 of a plain window, with messages on two.
MenuTable threeButtons() {
  return {
      {1, "[ One ]", 'O', 3, "first message", 101},
      {10, "[ Two ]", 'T', 3, std::nullopt, 102},
      {19, "[ Bee ]", 'b', 3, "third", 103},
  };
}

class MenuTest : public LayoutTest {
 protected:
  int menu(const std::string& tokens, int position = 1) {
    keys->pushKeys(tokens);
    return menpoz(threeButtons(), position, "0/3", "15/2", "4/3", 2);
  }
  void SetUp() override {
    LayoutTest::SetUp();
    screen::wopen(5, 10, 9, 60);  // OX 5, OY 10: the bar on row 7 from column 11
  }
};

TEST_F(MenuTest, KeysOfTheMenuBar) {
  struct Case {
    const char* keys;
    int position;
    int result;
  };
  const Case cases[] = {
      {"Enter", 1, 1},
      {"Down", 2, 2},
      {"Esc", 1, 0},
      {"Left Enter", 1, 3},              // the first wraps to the last
      {"Right Enter", 3, 1},             // the last wraps to the first
      {"Tab Enter", 3, 1},
      {"Right Right Left Enter", 1, 2},
      {"Up x 9 F1 click:7,22 Enter", 1, 1},  // none of these moves it
      {"b", 1, 3},                       // hot letters in either case
      {"B", 1, 3},
      {"t", 3, 2},
      {"o", 3, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(menu(c.keys, c.position), c.result) << c.keys;
    EXPECT_EQ(keys->scripted(), 0u) << c.keys;
  }
}

TEST_F(MenuTest, DrawsLabelsHotLettersTheSelectionAndItsMessage) {
  std::vector<std::string> seen;
  onWait = [&] { seen.push_back(bytesAt(7, 11, 25) + "|" + bytesAt(22, 2, 76)); };
  menu("Right Right Enter");
  // Button 1 selected: its message centred on the message line. A plain
  // button shows its hot letter as the table gives it ("b").
  EXPECT_EQ(seen[0], "[ One ]  [ Two ]  [ bee ]|" + std::string(31, ' ') + "first message" + std::string(32, ' '));
  // Button 2 has no message: the line keeps what it showed.
  EXPECT_EQ(seen[1], seen[0]);
  EXPECT_EQ(seen[2].substr(26), std::string(35, ' ') + "third" + std::string(36, ' '));
  // After the last move: button 3 selected, the others plain with hot letters.
  EXPECT_EQ(console::cell(7, 11).attr, 0x30);
  EXPECT_EQ(console::cell(7, 13), (console::Cell{'O', 0x34}));
  EXPECT_EQ(console::cell(7, 22), (console::Cell{'T', 0x34}));
  EXPECT_EQ(console::cell(7, 29), (console::Cell{'[', 0x2F}));
  EXPECT_EQ(console::cell(7, 31), (console::Cell{'B', 0x2F}));  // the label's own letter, selected colour
  EXPECT_EQ(console::cell(22, 40).attr, 0x5E);
}

TEST_F(MenuTest, HelpTopicFollowsTheSelectionAndCursorAndTopicComeBack) {
  screen::layout().nrHelpu = 7;
  console::setCursorShape(2);
  const std::string colour = console::colour();
  std::vector<int> topics;
  std::vector<int> shapes;
  onWait = [&] {
    topics.push_back(screen::layout().nrHelpu);
    shapes.push_back(console::cursorShape());
  };
  menu("Right Right Esc");
  EXPECT_EQ(topics, (std::vector<int>{101, 102, 103}));
  EXPECT_EQ(shapes, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(screen::layout().nrHelpu, 7);
  EXPECT_EQ(console::cursorShape(), 2);
  EXPECT_EQ(console::colour(), colour);
}

TEST_F(MenuTest, JumpsWrapToTheEndNotRoundTheBar) {
  const char* colours[] = {"0/3", "15/2", "4/3"};
  int calls = 0;
  onWait = [&] {
    if (calls++ == 0) {
      skokpozm(1, colours[0], colours[1], colours[2], 2);   // 1 -> 2
      skokpozm(3, colours[0], colours[1], colours[2], 2);   // 2 + 3 beyond the last: 1
      skokpozm(-3, colours[0], colours[1], colours[2], 2);  // 1 - 3 below the first: 3
    }
  };
  EXPECT_EQ(menu("Enter"), 3);
  skokpozm(1, colours[0], colours[1], colours[2], 2);  // no menu bar runs: nothing happens
}

// The firm-range dialog as the operator sees and uses it.
class RangeDialogTest : public LayoutTest {
 protected:
  int run(const std::string& tokens) {
    keys->pushKeys(tokens);
    dialog = obKmod(3, 12);
    return dialog.run(dialog);
  }
  Pair numbers() const { return std::any_cast<Pair>(dialog.current); }
  Dialog dialog;
};

TEST_F(RangeDialogTest, Layout) {
  std::string rows[25];
  onWait = [&] {
    if (rows[10].empty())
      for (int r = 0; r < 25; ++r) rows[r] = console::rowBytes(r);
  };
  const std::string before = console::screenText();
  const int window = screen::wselect();
  EXPECT_EQ(run("Esc"), 0);

  EXPECT_EQ(rows[10].substr(29, 24), "\xC9" + std::string(22, '\xCD') + "\xBB");
  EXPECT_EQ(rows[11].substr(29, 24), "\xBA Zak\xA5" "dy:" + std::string(14, ' ') + "\xBA");
  EXPECT_EQ(rows[12].substr(30, 16), " Pierwszy:     3");
  EXPECT_EQ(rows[13].substr(30, 16), " Ostatni:     12");
  EXPECT_EQ(rows[14].substr(29, 24), "\xBA" + std::string(22, '\xC4') + "\xBA");
  EXPECT_EQ(rows[15].substr(30, 22), " [ Dalej ] [ Zmiany ] ");
  EXPECT_EQ(rows[16].substr(29, 24), "\xC8" + std::string(22, '\xCD') + "\xBC");
  EXPECT_EQ(rows[24].substr(0, 26), " \x1B\x1A-Wskazanie Enter-Wyb\xA2r ");

  // Everything is put back: screen, window, colour, key-help line.
  EXPECT_EQ(console::screenText(), before);
  EXPECT_EQ(screen::wselect(), window);
  EXPECT_EQ(console::colourAttr(console::kStandard), 0x07);
}

TEST_F(RangeDialogTest, ColoursOfTheDialog) {
  std::vector<console::Cell> cells;
  onWait = [&] {
    if (cells.empty())
      for (auto [r, c] : {std::pair{11, 31}, {14, 30}, {15, 31}, {15, 41}, {15, 46}, {10, 29}})
        cells.push_back(console::cell(r, c));
  };
  run("Esc");
  EXPECT_EQ(cells[0].attr, 0x70);  // data in the dialog colour
  EXPECT_EQ(cells[1].attr, 0x70);  // separator
  EXPECT_EQ(cells[2].attr, 0x2F);  // "[ Dalej ]" selected
  EXPECT_EQ(cells[3].attr, 0x30);  // "[ Zmiany ]" label
  EXPECT_EQ(cells[4], (console::Cell{'a', 0x34}));  // its hot letter
  EXPECT_EQ(cells[5].attr, 0x70);  // frame
}

TEST_F(RangeDialogTest, Endings) {
  struct Case {
    const char* keys;
    int result;
    Pair pair;
  };
  const Case cases[] = {
      {"Enter", 1, {3, 12}},
      {"d", 1, {3, 12}},
      {"Esc", 0, {3, 12}},
      {"Right Right Enter", 1, {3, 12}},
      // Changes: the entry fields, then back to the menu on "Zmiany".
      {"a 5 Enter 9 PgDn Left Enter", 1, {5, 9}},
      {"A 5 Enter 9 PgDn Enter Esc Esc", 0, {5, 9}},  // Enter on "Zmiany" edits again
      {"Right Down 7 Ctrl+W d", 1, {7, 12}},
      // Enter on the second field reads both again; Esc keeps the first.
      {"a 5 Enter 9 Enter 7 Esc d", 1, {5, 9}},
      {"a 4 0 Enter Esc Esc", 0, {40, 12}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.keys), c.result) << c.keys;
    EXPECT_EQ(numbers(), c.pair) << c.keys;
    EXPECT_EQ(keys->scripted(), 0u) << c.keys;
    EXPECT_EQ(console::pendingEntryFields(), 0u);
  }
}

TEST_F(RangeDialogTest, ChangedNumbersAreRedrawnAndZmianyStaysSelected) {
  std::vector<std::string> seen;
  onWait = [&] { seen.push_back(bytesAt(12, 42, 4) + bytesAt(13, 42, 4) + std::to_string(console::cell(15, 41).attr)); };
  run("a 5 Enter 9 PgDn Esc");
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.back(), "   5   9" + std::to_string(0x2F));
}

TEST_F(RangeDialogTest, EntryFieldsTheirKeyHelpAndCursor) {
  console::setCursorShape(0);
  std::vector<std::string> seen;
  onWait = [&] {
    seen.push_back(bytesAt(24, 0, 14) + "@" + std::to_string(console::cursorRow()) + "," +
                   std::to_string(console::cursorCol()) + "/" + std::to_string(console::cursorShape()));
  };
  run("a PgDn Esc");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1], " PgDn-Wyj\x98" "cie @12,42/1");
  EXPECT_EQ(seen[2].substr(0, 12), " \x1B\x1A-Wskazani");  // the dialog's key help again
  EXPECT_EQ(console::cursorShape(), 0);
}

TEST_F(RangeDialogTest, HandlerRepeatsOnlyForEditing) {
  Dialog d;
  int edits = 0;
  d.current = 1;
  d.edit = [&](std::any a) {
    ++edits;
    return std::any(std::any_cast<int>(a) + 1);
  };
  EXPECT_EQ(rozkstr(2, d), -1);
  EXPECT_EQ(std::any_cast<int>(d.current), 2);
  EXPECT_EQ(rozkstr(1, d), 1);
  EXPECT_EQ(rozkstr(0, d), 0);
  EXPECT_EQ(edits, 1);
}

TEST_F(RangeDialogTest, NoDataOpensAndClosesTheWindowOnly) {
  const std::string before = console::screenText();
  Dialog d = konfnow(10, 29, 16, 52);
  int calls = 0;
  d.data = [] { return std::any(); };
  d.display = [&](const std::any&) { ++calls; };
  d.menu = [&](const MenuTable&, int) { return ++calls; };
  d.handler = [&](int, Dialog&) { return ++calls; };
  EXPECT_EQ(d.run(d), 0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(keys->waits(), 0);
  EXPECT_EQ(console::screenText(), before);
  EXPECT_EQ(screen::O_LICZ(), 5);  // the layout's windows only
}

TEST_F(RangeDialogTest, Buttons) {
  const MenuTable t = mKmod();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].label, "[ Dalej ]");
  EXPECT_EQ(t[1].label, "[ Zmiany ]");
  EXPECT_EQ((std::vector<int>{t[0].column, t[0].hotPosition, t[0].helpTopic, t[1].column, t[1].hotPosition, t[1].helpTopic}),
            (std::vector<int>{1, 3, 1024, 11, 6, 1023}));
  EXPECT_EQ(t[0].hotLetter, 'D');
  EXPECT_EQ(t[1].hotLetter, 'a');
  EXPECT_FALSE(t[0].message || t[1].message);
}

}  // namespace
}  // namespace transfer

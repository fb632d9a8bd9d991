/*
 * Tests the message box. alertLayout splits the text at semicolons, wraps lines longer than 58
 * characters, supplies Ok when no real button is given and centres the box. alert and walert draw
 * the box inside a frame window, wait for a key or click, and return the chosen button's 1-based
 * number, or 0 for Esc. onWait runs while the box waits, so a test can inspect the screen at that
 * moment. Afterwards the fixture's pattern, the window count, the cursor and the colour must all
 * be as they were before.
 */
#include "screen/alert.h"

#include "platform/failure/failure.h"
#include "tests/screen/screen_fixture.h"

namespace screen::testing {
namespace {

using AlertTest = ScreenTest;

// "Brak dostępu do zbioru" with the buttons "Powtórz" and "Wyjście", in code
// page 852 as the callers pass them once converted.
const std::string kText = "Brak dost\xA9pu do zbioru";
const std::vector<std::string> kButtons = {"Powt\xA2rz", "Wyj\x98" "cie"};

TEST_F(AlertTest, LayoutOfTheExample) {
  AlertLayout box = alertLayout(kText, kButtons);
  EXPECT_EQ(box.lines, std::vector<std::string>{kText});
  // kText has 22 characters, and a single line gets three blanks on each side, so inner is 28 and
  // the framed box is 30 wide. Centring gives left INT((79 - 30) / 2 + 0.5) = 25 and, for a
  // five-row box, top INT((24 - 5) / 2 + 0.5) = 10.
  EXPECT_EQ(box.inner, 28);
  EXPECT_EQ(box.top, 10);
  EXPECT_EQ(box.left, 25);
  EXPECT_EQ(box.buttonRow, 13);
  // Each button is padded with one blank on each side to 9 columns. The pair with its 2-column gap
  // is 20 wide and starts INT((28 - 20) / 2) = 4 columns into the inner area at 26, so the buttons
  // start at 30 and 41.
  EXPECT_EQ(box.buttonColumns, (std::vector<int>{30, 41}));
}

TEST_F(AlertTest, MessageBoxIsDrawnCellByCellWithTheFrameWindowsShadow) {
  wsetshadow("7/0");
  console::setCursor(3, 4);
  console::setCursorShape(2);
  std::string colourBefore = console::setColour("2/1,3/1");
  bool looked = false;
  // The hook may run more than once, so the looked flag limits the cell-by-cell check to the first
  // wait.
  onWait = [&] {
    if (looked) return;
    looked = true;
    EXPECT_EQ(O_LICZ(), 2);  // the frame window is open: rows 10-14, columns 26-53
    const Window& w = TAB_OKNA()[1];
    EXPECT_EQ((std::array<int, 4>{w.top, w.left, w.bottom, w.right}), (std::array<int, 4>{10, 26, 14, 53}));
    // The cursor is hidden while the box waits; it must be back at row 3, column 4, shape 2 once
    // the box returns.
    EXPECT_EQ(console::cursorShape(), 0);
    const std::uint8_t box = 0x4F, selected = 0x1F;
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c) {
        console::Cell got = console::cell(r, c);
        bool inBox = r >= 10 && r <= 14 && c >= 25 && c <= 54;
        // The box spans rows 10-14 and columns 25-54, one column wider on each side than the frame
        // window. The shadow is the window's rectangle moved one row down and two columns right,
        // minus the box. Those cells keep the character beneath but take the attribute 0x07.
        bool shadow = (r == 15 && c >= 28 && c <= 55) || (c == 55 && r >= 11 && r <= 15);
        if (inBox) {
          // Only the first button, which starts out selected, is drawn in the selected attribute,
          // across its padded columns 30-38.
          ASSERT_TRUE(got.attr == box || (r == 13 && c >= 30 && c <= 38 && got.attr == selected))
              << r << "," << c << " " << int(got.attr);
        } else if (shadow) {
          ASSERT_EQ(got, (console::Cell{patternAt(r, c).ch, 0x07})) << r << "," << c;
        } else {
          ASSERT_EQ(got, patternAt(r, c)) << r << "," << c;
        }
      }
    }
    EXPECT_EQ(console::rowBytes(10).substr(25, 30), "\xDA" + std::string(28, '\xC4') + "\xBF");
    EXPECT_EQ(console::rowBytes(11).substr(25, 30), "\xB3   " + kText + "   \xB3");
    EXPECT_EQ(console::rowBytes(12).substr(25, 30), "\xB3" + std::string(28, ' ') + "\xB3");
    EXPECT_EQ(console::rowBytes(13).substr(25, 30), "\xB3     Powt\xA2rz    Wyj\x98" "cie     \xB3");
    EXPECT_EQ(console::rowBytes(14).substr(25, 30), "\xC0" + std::string(28, '\xC4') + "\xD9");
    // The columns just outside each padded button keep the box attribute, and the unselected
    // second button at 41 does too.
    EXPECT_EQ(console::cell(13, 29).attr, box);
    EXPECT_EQ(console::cell(13, 30).attr, selected);
    EXPECT_EQ(console::cell(13, 38).attr, selected);
    EXPECT_EQ(console::cell(13, 39).attr, box);
    EXPECT_EQ(console::cell(13, 41).attr, box);
  };
  keys->pushKeys("Esc");
  // Esc returns 0, and the screen must still come back exactly, as checked below.
  EXPECT_EQ(walert(kText, kButtons), 0);
  EXPECT_TRUE(looked);
  expectPatternEverywhere();
  EXPECT_EQ(O_LICZ(), 1);
  EXPECT_EQ(O_NR(), 1);
  EXPECT_EQ(console::cursorRow(), 3);
  EXPECT_EQ(console::cursorCol(), 4);
  EXPECT_EQ(console::cursorShape(), 2);
  // The colour is the one set before the box, now read back with all five of its parts.
  EXPECT_EQ(console::colour(), "2/1,3/1,0/0,0/0,0/7");
  console::setColour(colourBefore);
}

struct KeyCase {
  const char* keys;
  int result;
};

TEST_F(AlertTest, KeysOfTwoButtons) {
  // Enter and Space pick the selected button, which starts as the first. A letter picks the button
  // whose text starts with it, in either case. Right, Left, Tab and Shift+Tab move the selection
  // and wrap at both ends, and other keys are ignored. A click counts only on a button's padded
  // columns in the button row, 30-38 and 41-49. Clicks on the gap at 39-40, on column 50 or on row
  // 12 are not answers.
  const KeyCase cases[] = {
      {"Esc", 0},           {"Enter", 1},          {"Space", 1},           {"W", 2},
      {"w", 2},             {"p", 1},              {"Right Enter", 2},     {"Left Enter", 2},
      {"Right Right Enter", 1}, {"Tab Space", 2},  {"Shift+Tab Enter", 2}, {"x F1 Home Enter", 1},
      {"click:13,41", 2},   {"click:13,30", 1},    {"click:13,38", 1},     {"click:13,49", 2},
      {"click:13,39 click:13,40 click:13,50 click:12,41 Esc", 0},
  };
  for (const KeyCase& c : cases) {
    keys->pushKeys(c.keys);
    EXPECT_EQ(alert(kText, kButtons), c.result) << c.keys;
    // Every scripted key must be used up, so no case ends before its last key.
    EXPECT_EQ(keys->scripted(), 0u) << c.keys;
    expectPatternEverywhere();
  }
}

TEST_F(AlertTest, TheFirstButtonWithTheLetterWins) {
  keys->pushKeys("t");
  // Both Tak and Tylko raz start with t; the earlier one, number 2, is chosen.
  EXPECT_EQ(alert("?", {"Nie", "Tak", "Tylko raz"}), 2);
  keys->pushKeys("Left Left t");
  // The letter chooses by button text, not by where the selection has moved.
  EXPECT_EQ(alert("?", {"Nie", "Tak", "Tylko raz"}), 2);
}

TEST_F(AlertTest, WithoutButtonsTheBoxHasOk) {
  AlertLayout box = alertLayout("Gotowe", {});
  EXPECT_EQ(box.buttons, std::vector<std::string>{"Ok"});
  EXPECT_EQ(box.inner, 12);  // 6 + 2 + 4 for a single line; buttons need 8
  bool looked = false;
  onWait = [&] {
    looked = true;
    EXPECT_EQ(console::rowBytes(box.buttonRow).substr(box.buttonColumns[0], 4), " Ok ");
  };
  keys->pushKeys("Enter");
  EXPECT_EQ(alert("Gotowe"), 1);
  EXPECT_TRUE(looked);
  onWait = nullptr;
  keys->pushKeys("Esc");
  EXPECT_EQ(walert("Gotowe"), 0);
  // One button: Left and Right do not move, and "o" chooses it.
  keys->pushKeys("Left Right Tab Enter");
  // Blank and empty texts are dropped, so Dalej is the only button and gets number 1. With three
  // buttons, Left, Right and Tab would have moved the selection to the second.
  EXPECT_EQ(alert("Gotowe", {"  ", "", "Dalej"}), 1);
  keys->pushKeys("o");
  // With only blank texts the box falls back to Ok, and its letter o chooses it.
  EXPECT_EQ(alert("Gotowe", {" "}), 1);
  expectPatternEverywhere();
}

TEST_F(AlertTest, LinesAreCutAtSemicolonsAndWrappedAt58) {
  // Two semicolons in a row give an empty line, and an empty text still yields one line.
  EXPECT_EQ(alertLayout("Pierwsza;;Trzecia", {}).lines, (std::vector<std::string>{"Pierwsza", "", "Trzecia"}));
  EXPECT_EQ(alertLayout("", {}).lines, std::vector<std::string>{""});

  std::string seventy = std::string(49, 'a') + " " + std::string(20, 'b');
  // 70 characters exceed 58, so the text is cut at the last blank within the first 58.
  EXPECT_EQ(alertLayout(seventy, {}).lines, (std::vector<std::string>{std::string(49, 'a'), std::string(20, 'b')}));

  std::string solid(70, 'c');
  // With no blank among the first 58 characters, the cut falls hard at 58.
  EXPECT_EQ(alertLayout(solid, {}).lines, (std::vector<std::string>{std::string(58, 'c'), std::string(12, 'c')}));

  // Trailing blanks of the kept part go; a tab is a cut point too; the rest
  // is cut again while too long.
  std::string blanks = std::string(40, 'd') + "     " + std::string(30, 'e');
  EXPECT_EQ(alertLayout(blanks, {}).lines, (std::vector<std::string>{std::string(40, 'd'), std::string(30, 'e')}));
  std::string tabbed = std::string(57, 'f') + "\t" + std::string(70, 'g');
  EXPECT_EQ(alertLayout(tabbed, {}).lines,
            (std::vector<std::string>{std::string(57, 'f'), std::string(58, 'g'), std::string(12, 'g')}));
  std::string exact(58, 'h');
  // A line of exactly 58 characters stays whole.
  EXPECT_EQ(alertLayout(exact, {}).lines, std::vector<std::string>{exact});
  std::string blankAt59 = std::string(58, 'i') + " j";
  // The blank is the 59th character, outside the first 58, so the cut falls hard at 58 and the
  // rest keeps its leading blank.
  EXPECT_EQ(alertLayout(blankAt59, {}).lines, (std::vector<std::string>{std::string(58, 'i'), " j"}));
}

TEST_F(AlertTest, WrappedBoxIsCentredOnItsLines) {
  std::string text = std::string(49, 'a') + " " + std::string(20, 'b') + ";kropka";
  AlertLayout box = alertLayout(text, {});
  ASSERT_EQ(box.lines.size(), 3u);
  EXPECT_EQ(box.inner, 51);   // M + 2 (more than one line)
  EXPECT_EQ(box.top, 9);      // INT((24 - 7) / 2 + 0.5)
  EXPECT_EQ(box.left, 13);    // INT((79 - 53) / 2 + 0.5)
  bool looked = false;
  onWait = [&] {
    looked = true;
    // The first text row is 10, one below the top frame row 9. The inner area starts at column 14,
    // which is left + 1.
    EXPECT_EQ(console::rowBytes(10).substr(15, 49), std::string(49, 'a'));  // INT((51 - 49) / 2 + 0.5) = 1
    // The 20 b's are offset INT((51 - 20) / 2 + 0.5) = 16 and followed by 15 blanks.
    EXPECT_EQ(console::rowBytes(11).substr(14, 51), std::string(16, ' ') + std::string(20, 'b') + std::string(15, ' '));
    EXPECT_EQ(console::rowBytes(12).substr(14 + 23, 6), "kropka");  // INT((51 - 6) / 2 + 0.5) = 23
    EXPECT_EQ(console::cell(12, 36).ch, ' ');
    // The bottom frame row is 15: the box has 3 lines plus four rows for the two frame rows, the
    // blank row and the button row, so it covers rows 9 to 15.
    EXPECT_EQ(console::cell(15, 13).ch, 0xC0);
  };
  keys->pushKeys("Enter");
  EXPECT_EQ(walert(text), 1);
  EXPECT_TRUE(looked);
  expectPatternEverywhere();
}

TEST_F(AlertTest, LongMessageClipsTheFrameWindowAndCastsNoShadow) {
  wsetshadow("7/0");
  // 76 characters plus three blanks on each side make inner 82 and the box 84 wide. INT((79 - 84)
  // / 2 + 0.5) = -2 then starts the box off the left edge of the screen.
  std::string text(76, 'x');  // frame window columns -1 to 80
  bool looked = false;
  onWait = [&] {
    looked = true;
    const Window& w = TAB_OKNA()[1];
    EXPECT_EQ(w.left, -1);
    EXPECT_EQ(w.right, 80);
    // A frame window that reaches past the screen edge casts no shadow.
    EXPECT_EQ(console::cell(15, 40), patternAt(15, 40));  // no shadow below
  };
  keys->pushKeys("Enter");
  EXPECT_EQ(walert(text, {"Ok"}), 1);
  EXPECT_TRUE(looked);
  expectPatternEverywhere();
}

TEST_F(AlertTest, KeyBindingsAreNotServed) {
  int helps = 0;
  console::setKeyBinding(console::key::F1, [&] { ++helps; });
  keys->pushKeys("F1 Enter");
  EXPECT_EQ(alert(kText, kButtons), 1);
  // The box reads F1 and skips it without running its binding.
  EXPECT_EQ(helps, 0);
  EXPECT_EQ(console::lastKey(), console::key::Enter);
}

TEST_F(AlertTest, ScreenIsRestoredWhenTheWaitFails) {
  // The input ended and no handler ends the run: the failure leaves the box,
  // which still puts back what it covered.
  console::close();
  console::HeadlessOptions options;
  // With no Esc answers allowed, the wait fails as soon as the scripted input is exhausted.
  options.escapesBeforeNoAnswer = 0;
  keys = &console::openHeadless(options);
  console::write(11, 30, "under");
  oknaIni();
  EXPECT_THROW(walert(kText, kButtons), platform::FailureError);
  EXPECT_EQ(console::rowBytes(11).substr(30, 5), "under");
  // The frame window is closed on the failure path too.
  EXPECT_EQ(O_LICZ(), 1);
}

TEST_F(AlertTest, WaitBoxGeometry) {
  wsetshadow("7/0");
  // Entry 5 colours the wait box, which is why its cells carry 0x70.
  KOLORY()[4] = "0/7";
  console::setColour("2/0");
  std::string text(28, 't');
  // czekaj returns the box's window number, leaves that window selected and open for the caller to
  // close, and keeps the current colour.
  int n = czekaj(text);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(wselect(), n);
  EXPECT_EQ(console::colour().substr(0, 4), "2/0,");
  const Window& w = TAB_OKNA()[1];
  // For 28 characters the window spans rows 10-14 and columns 23-57: frame, two blanks, the text
  // at 26-53, three blanks and frame.
  EXPECT_EQ((std::array<int, 4>{w.top, w.left, w.bottom, w.right}), (std::array<int, 4>{10, 23, 14, 57}));
  EXPECT_EQ(console::cell(10, 23), (console::Cell{0xDA, 0x70}));
  EXPECT_EQ(console::cell(14, 57), (console::Cell{0xD9, 0x70}));
  EXPECT_EQ(console::cell(12, 25), (console::Cell{' ', 0x70}));
  EXPECT_EQ(console::rowBytes(12).substr(26, 28), text);
  EXPECT_EQ(console::cell(12, 26).attr, 0x70);
  // The shadow again sits one row down and two columns right, so row 10 beside the box stays
  // unshadowed.
  EXPECT_EQ(console::cell(15, 25), (console::Cell{patternAt(15, 25).ch, 0x07}));  // shadow
  EXPECT_EQ(console::cell(11, 59), (console::Cell{patternAt(11, 59).ch, 0x07}));
  EXPECT_EQ(console::cell(10, 58), patternAt(10, 58));
  wselect(n);
  wclose();
  expectPatternEverywhere();

  std::string wide(73, 'w');
  n = czekaj(wide);
  const Window& w2 = TAB_OKNA()[1];
  // At 73 characters the window fills the full width 0-79, casts no shadow, and the text starts at
  // column 3.
  EXPECT_EQ((std::array<int, 2>{w2.left, w2.right}), (std::array<int, 2>{0, 79}));
  EXPECT_EQ(console::cell(15, 40), patternAt(15, 40));  // no shadow
  EXPECT_EQ(console::rowBytes(12).substr(3, 73), wide);
  wclose();
  expectPatternEverywhere();
}

}  // namespace
}  // namespace screen::testing

/*
 * Tests the window stack against a console that the fixture fills with a known pattern. Opening a
 * window saves the two bytes of every covered cell, plus the shadow band when the window gets a
 * shadow, and closing writes them back. Window 1 is the whole 25-by-80 screen and is never closed.
 * The tests also cover shadow drawing and clipping, frames shrinking the usable area, selection,
 * and renumbering when a lower window closes.
 */
#include "screen/window.h"

#include "tests/screen/screen_fixture.h"

namespace screen::testing {
namespace {

using WindowTest = ScreenTest;

TEST_F(WindowTest, FreshStackIsTheWholeScreen) {
  // With no argument, wselect reports the current window; with one, it returns the window that was
  // current before the call.
  EXPECT_EQ(wselect(), 1);
  EXPECT_EQ(O_LICZ(), 1);
  EXPECT_EQ(OX(), 0);
  EXPECT_EQ(OY(), 0);
  EXPECT_EQ(wlastcol(), 79);
  EXPECT_EQ(wlastrow(), 24);
  EXPECT_EQ(K_CIENIA(), "-1");
  const Window& w = TAB_OKNA()[0];
  EXPECT_EQ((std::array<int, 4>{w.top, w.left, w.bottom, w.right}), (std::array<int, 4>{0, 0, 24, 79}));
  EXPECT_TRUE(w.shadow);
  EXPECT_FALSE(w.framed);
  // Window 1 alone is never closed.
  EXPECT_EQ(wclose(), 1);
  EXPECT_EQ(O_LICZ(), 1);
}

TEST_F(WindowTest, WithoutShadowOpeningSavesExactlyTheWindowAndChangesNothing) {
  EXPECT_EQ(wopen(10, 20, 14, 60), 2);
  EXPECT_EQ(O_NR(), 2);
  EXPECT_EQ(OX(), 10);
  EXPECT_EQ(OY(), 20);
  expectPatternEverywhere();
  const Window& w = TAB_OKNA()[1];
  EXPECT_FALSE(w.shadow);
  // Each cell is saved as a character byte and an attribute byte: 5 rows (10-14) times 41 columns
  // (20-60).
  ASSERT_EQ(w.saved.size(), 2u * 5 * 41);
  EXPECT_EQ(w.saved[0], patternAt(10, 20).ch);
  EXPECT_EQ(w.saved[1], patternAt(10, 20).attr);
  EXPECT_EQ(w.saved[w.saved.size() - 2], patternAt(14, 60).ch);

  // The whole screen is blanked first, so only a restore from the saved bytes can bring the
  // pattern back; cells outside the window stay blank.
  console::clear(0, 0, 24, 79);
  EXPECT_EQ(wclose(), 1);
  expectPattern(10, 20, 14, 60);
  EXPECT_EQ(console::cell(9, 20), (console::Cell{' ', 0x07}));
  EXPECT_EQ(console::cell(15, 22), (console::Cell{' ', 0x07}));
}

TEST_F(WindowTest, ShadowIsCastBelowAndToTheRightAndClosingRestoresTheBand) {
  wsetshadow("7/0");
  console::setColour("1/3");
  console::setCursor(0, 0);
  EXPECT_EQ(wopen(10, 20, 14, 60, true), 2);
  EXPECT_EQ(console::cursorRow(), 10);
  EXPECT_EQ(console::cursorCol(), 20);
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      console::Cell got = console::cell(r, c);
      bool inside = r >= 10 && r <= 14 && c >= 20 && c <= 60;
      // The band is offset by one row and two columns: columns 22-62 under the window, and a
      // two-column strip on rows 11-15 at its right. Shadow cells keep their character and take
      // only the shadow attribute.
      bool below = r == 15 && c >= 22 && c <= 62;
      bool right = r >= 11 && r <= 15 && c >= 61 && c <= 62;
      if (inside) {
        // Attribute 0x31 comes from colour "1/3": 3*16 + 1.
        ASSERT_EQ(got, (console::Cell{' ', 0x31})) << r << "," << c;
      } else if (below || right) {
        ASSERT_EQ(got, (console::Cell{patternAt(r, c).ch, 0x07})) << r << "," << c;
      } else {
        ASSERT_EQ(got, patternAt(r, c)) << r << "," << c;
      }
    }
  }
  EXPECT_TRUE(TAB_OKNA()[1].shadow);
  EXPECT_EQ(TAB_OKNA()[1].saved.size(), 2u * 6 * 43);  // rows 10-15, columns 20-62
  wclose();
  expectPatternEverywhere();
}

TEST_F(WindowTest, ShadowAttributeFromTheColourNumbers) {
  // The first number is the foreground and the second is times 16; only leading digits count, so
  // "7x/1y" gives 7 + 1*16 = 23.
  EXPECT_EQ(atrkolc("7/0"), 7);
  EXPECT_EQ(atrkolc("0/7"), 112);
  EXPECT_EQ(atrkolc("15/4"), 79);
  EXPECT_EQ(atrkolc("8"), 8);
  EXPECT_EQ(atrkolc("W/N"), 0);   // letters are not read here
  EXPECT_EQ(atrkolc(" 7/1"), 16);  // text not beginning with a digit counts as 0
  EXPECT_EQ(atrkolc("7x/1y"), 23);

  wsetshadow("0/7");
  wopen(3, 3, 5, 5);
  // Opened without the shadow argument, the window still casts a shadow in the colour set: row 6
  // under it and columns 6-7 beside it.
  EXPECT_EQ(console::cell(6, 5).attr, 112);
  EXPECT_EQ(console::cell(4, 7).attr, 112);
}

TEST_F(WindowTest, WindowsAtTheLastRowOrColumnCastNoShadowButSaveTheClippedBand) {
  wsetshadow("7/0");
  wopen(10, 20, 14, 79);
  expectPatternEverywhere();
  EXPECT_EQ(TAB_OKNA()[1].saved.size(), 2u * 6 * 60);  // rows 10-15, columns 20-79
  wopen(20, 5, 24, 30);
  expectPatternEverywhere();
  EXPECT_EQ(TAB_OKNA()[2].saved.size(), 2u * 5 * 28);  // rows 20-24, columns 5-32
  console::clear(0, 0, 24, 79);
  wclose();
  wclose();
  // The restore covers the clipped band as well as the window.
  expectPattern(10, 20, 15, 79);
  expectPattern(20, 5, 24, 32);
}

TEST_F(WindowTest, ShadowOfAWindowNearTheCornerIsClipped) {
  wsetshadow("7/0");
  // The band under the window is cut at column 79. The right strip starts one row down, so row 20
  // keeps its pattern.
  wopen(20, 70, 23, 78);  // the band would reach column 80
  EXPECT_EQ(console::cell(24, 72).attr, 7);
  EXPECT_EQ(console::cell(24, 79).attr, 7);
  EXPECT_EQ(console::cell(21, 79).attr, 7);
  EXPECT_EQ(console::cell(20, 79), patternAt(20, 79));
  wclose();
  expectPatternEverywhere();
}

TEST_F(WindowTest, FramesAndTheUsableArea) {
  console::setColour("14/1");
  wopen(5, 5, 6, 20);
  // A frame needs at least three rows; on refusal the usable area and the screen stay as they
  // were.
  EXPECT_EQ(wbox(1), -1);  // two rows only
  EXPECT_EQ(OX(), 5);
  EXPECT_EQ(OY(), 5);
  EXPECT_FALSE(TAB_OKNA()[1].framed);
  expectPatternEverywhere();

  int n = wopen(10, 10, 12, 12);
  EXPECT_EQ(wbox(1), n);
  EXPECT_EQ(OX(), 11);
  EXPECT_EQ(OY(), 11);
  EXPECT_EQ(wlastcol(), 11);
  EXPECT_EQ(wlastrow(), 11);
  EXPECT_EQ(console::rowBytes(10).substr(10, 3), "\xDA\xC4\xBF");
  EXPECT_EQ(console::rowBytes(11).substr(10, 3), std::string("\xB3") + char(patternAt(11, 11).ch) + "\xB3");
  EXPECT_EQ(console::rowBytes(12).substr(10, 3), "\xC0\xC4\xD9");
  // 0x1E is "14/1": 1*16 + 14.
  EXPECT_EQ(console::cell(10, 10).attr, 0x1E);
  EXPECT_EQ(console::cell(11, 11), patternAt(11, 11));  // the inside is not touched

  wopen(15, 15, 18, 19);
  wbox(4);
  EXPECT_EQ(console::rowBytes(15).substr(15, 5), "\xC9\xCD\xCD\xCD\xBB");
  EXPECT_EQ(console::rowBytes(16).substr(15, 1), "\xBA");
  EXPECT_EQ(console::rowBytes(18).substr(15, 5), "\xC8\xCD\xCD\xCD\xBC");

  wopen(2, 30, 6, 40);
  // Type 2 draws the same corner byte as type 1.
  wbox(2);
  EXPECT_EQ(console::cell(2, 30).ch, 0xDA);
}

TEST_F(WindowTest, FrameTypeThreeDrawsNothingButMovesTheArea) {
  wopen(10, 10, 15, 30);
  // wbox returns the number of the framed window.
  EXPECT_EQ(wbox(3), 2);
  expectPatternEverywhere();
  EXPECT_EQ(OX(), 11);
  EXPECT_EQ(OY(), 11);
  EXPECT_EQ(wlastcol(), 29);
  EXPECT_EQ(wlastrow(), 14);
  EXPECT_TRUE(TAB_OKNA()[1].framed);
}

TEST_F(WindowTest, ClosingALowerWindowRenumbersTheOnesAbove) {
  wopen(2, 2, 6, 12, true);   // 2
  wopen(8, 8, 10, 30);        // 3
  wbox(1);
  wopen(12, 40, 20, 70);      // 4
  EXPECT_EQ(wselect(2), 4);
  EXPECT_EQ(OX(), 2);
  EXPECT_EQ(OY(), 2);
  // Closing window 2 returns 3, which is both the new count and the new current window, the old
  // top one renumbered.
  EXPECT_EQ(wclose(), 3);
  expectPattern(2, 2, 6, 12);
  ASSERT_EQ(O_LICZ(), 3);
  EXPECT_EQ(TAB_OKNA()[1].top, 8);   // old 3 is now 2
  EXPECT_EQ(TAB_OKNA()[2].top, 12);  // old 4 is now 3, and current
  EXPECT_EQ(O_NR(), 3);
  EXPECT_EQ(OX(), 12);
  EXPECT_EQ(OY(), 40);
  EXPECT_EQ(wselect(2), 3);
  EXPECT_EQ(OX(), 9);  // framed: one inside
  EXPECT_EQ(OY(), 9);
}

TEST_F(WindowTest, SelectingTheSameOrAMissingWindowChangesNothing) {
  wopen(3, 4, 10, 20);
  wbox(1);
  EXPECT_EQ(wselect(2), 2);
  EXPECT_EQ(OX(), 4);
  EXPECT_EQ(OY(), 5);
  // Numbers outside the stack are ignored, and the current number is still returned.
  EXPECT_EQ(wselect(7), 2);
  EXPECT_EQ(wselect(0), 2);
  EXPECT_EQ(O_NR(), 2);
  EXPECT_EQ(OX(), 4);
}

TEST_F(WindowTest, ShadowColourIsTakenAtOpening) {
  // wsetshadow returns the colour it replaces.
  EXPECT_EQ(wsetshadow("7/0"), "-1");
  EXPECT_EQ(wsetshadow(), "7/0");
  wopen(3, 3, 5, 5);
  wsetshadow("-1");
  // The shadow flag was taken at opening and survives turning shadows off.
  EXPECT_TRUE(TAB_OKNA()[1].shadow);
  wclose();
  expectPatternEverywhere();  // the band is restored although shadows are now off
}

}  // namespace
}  // namespace screen::testing

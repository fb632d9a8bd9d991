/*
 * Exercises the 25-by-80 screen of character and attribute cells that the console keeps, driven
 * through the headless backend. Writes, clears, frames and region copies change cells, colour
 * strings set five slots, and keys come from a script pushed onto the backend or from an input
 * stream. Each fixture test opens the console in SetUp and closes it in TearDown, so screen,
 * colours, cursor and bindings start from their defaults. The clock test swaps the time source
 * only while a ManualClock is alive.
 */
#include "platform/console/console.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/console/codepage.h"
#include "platform/console/headless.h"
#include "platform/failure/failure.h"

namespace platform::console {
namespace {

// keys is the backend that openHeadless returns; it is valid only between SetUp and TearDown and
// is used to push scripted input.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { keys = &openHeadless(); }
  void TearDown() override { close(); }
  HeadlessBackend* keys = nullptr;
};

TEST_F(ConsoleTest, FreshConsoleIsBlankInGrey) {
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) ASSERT_EQ(cell(r, c), (Cell{' ', 0x07}));
  EXPECT_EQ(colour(), "7/0,0/7,0/0,0/0,0/7");
  EXPECT_EQ(cursorShape(), 1);
  EXPECT_EQ(lastKey(), 0);
}

// A write never wraps: from column 77 only "abc" lands, and the cursor stays on column 79. Rows -1
// and 25 draw nothing, and a start at column -2 drops two characters, so 'z' lands in column 0. An
// explicit attribute overrides the current colour, and the cursor ends one past the last cell, at
// 6.
TEST_F(ConsoleTest, WritesAreClippedAndMoveTheCursor) {
  setColour("W+/R");
  write(3, 77, "abcdef");
  EXPECT_EQ(cell(3, 77), (Cell{'a', 0x4F}));
  EXPECT_EQ(cell(3, 79), (Cell{'c', 0x4F}));
  EXPECT_EQ(cell(4, 0), (Cell{' ', 0x07}));  // no wrap onto the next row
  EXPECT_EQ(cursorRow(), 3);
  EXPECT_EQ(cursorCol(), 79);
  write(-1, 0, "x");
  write(25, 0, "x");
  write(0, -2, "xyz");
  EXPECT_EQ(cell(0, 0), (Cell{'z', 0x4F}));
  write(5, 5, "q", 0x1E);
  EXPECT_EQ(cell(5, 5), (Cell{'q', 0x1E}));
  EXPECT_EQ(cursorCol(), 6);
}

// Corners are inclusive and clamped (column 200 becomes 79), and the fill uses the standard colour
// in force at the call; clearScreen also homes the cursor.
TEST_F(ConsoleTest, ClearAndClearScreenUseTheStandardColour) {
  write(10, 10, "text");
  setColour("0/7");
  clear(10, 11, 12, 200);
  EXPECT_EQ(cell(10, 10), (Cell{'t', 0x07}));
  EXPECT_EQ(cell(10, 11), (Cell{' ', 0x70}));
  EXPECT_EQ(cell(12, 79), (Cell{' ', 0x70}));
  EXPECT_EQ(cell(13, 11), (Cell{' ', 0x07}));
  setCursor(7, 7);
  setColour("1/2");
  clearScreen();
  EXPECT_EQ(cell(24, 79), (Cell{' ', 0x21}));
  EXPECT_EQ(cursorRow(), 0);
  EXPECT_EQ(cursorCol(), 0);
}

// Only border cells take the standard colour; a frame reaching past the screen draws its visible
// part.
TEST_F(ConsoleTest, FrameDrawsOnlyTheBorder) {
  write(11, 11, "in");
  setColour("15/1");
  frame(10, 10, 12, 13, kDoubleFrame);
  EXPECT_EQ(rowBytes(10).substr(10, 4), "\xC9\xCD\xCD\xBB");
  EXPECT_EQ(rowBytes(11).substr(10, 4), "\xBAin\xBA");
  EXPECT_EQ(rowBytes(12).substr(10, 4), "\xC8\xCD\xCD\xBC");
  EXPECT_EQ(cell(11, 11).attr, 0x07);  // the inside is untouched
  EXPECT_EQ(cell(10, 10).attr, 0x1F);
  frame(23, 78, 26, 81, kSingleFrame);  // clipped, no crash
  EXPECT_EQ(cell(23, 78).ch, 0xDA);
  EXPECT_EQ(cell(24, 78).ch, 0xB3);
}

// Cells are read row by row, character then attribute. Clamping turns 23,78-26,81 into two rows of
// two cells, eight bytes, and -3,-3-0,0 into the single cell at 0,0.
TEST_F(ConsoleTest, RegionCopiesAreTwoBytesPerCellClippedToTheScreen) {
  write(0, 0, "ab", 0x12);
  write(1, 0, "cd", 0x34);
  auto bytes = saveRegion(0, 0, 1, 1);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'a', 0x12, 'b', 0x12, 'c', 0x34, 'd', 0x34}));

  // Corners beyond the screen are clamped: rows 23-24, columns 78-79.
  write(23, 78, "ef", 0x56);
  write(24, 78, "gh", 0x78);
  auto corner = saveRegion(23, 78, 26, 81);
  EXPECT_EQ(corner, (std::vector<std::uint8_t>{'e', 0x56, 'f', 0x56, 'g', 0x78, 'h', 0x78}));
  EXPECT_EQ(saveRegion(-3, -3, 0, 0), (std::vector<std::uint8_t>{'a', 0x12}));

  clearScreen();
  restoreRegion(23, 78, 26, 81, corner);
  restoreRegion(0, 0, 1, 1, bytes);
  EXPECT_EQ(cell(24, 79), (Cell{'h', 0x78}));
  EXPECT_EQ(cell(1, 1), (Cell{'d', 0x34}));
  // A copy too short for the rectangle fills what it has and no more.
  restoreRegion(5, 0, 5, 3, {'x', 1, 'y', 2});
  EXPECT_EQ(cell(5, 1), (Cell{'y', 2}));
  EXPECT_EQ(cell(5, 2), (Cell{' ', 7}));
}

// Bytes are converted through the page chosen when rowText is called, so the same byte reads
// differently after the selector changes. Without a source 852 is used, and screenText joins the
// rows with newlines.
TEST_F(ConsoleTest, RowTextGoesThroughTheDisplayCodePage) {
  write(2, 0, "\x9C\x1A");
  setCodePageSource([] { return 1; });
  EXPECT_EQ(rowText(2).substr(0, 6), "Ł→ ");
  setCodePageSource([] { return 2; });
  EXPECT_EQ(rowText(2).substr(0, 6), "ť→ ");
  setCodePageSource(nullptr);
  EXPECT_EQ(screenText().substr(0, 8), "\n\nť→\n");
}

// setColour returns the string that was in force, so applying it again undoes the change; empty
// places keep their slots, and the fifth slot is kUnselected.
TEST_F(ConsoleTest, ColourStringsSetAndRestore) {
  std::string before = setColour("W+/R,W+/B");
  EXPECT_EQ(before, "7/0,0/7,0/0,0/0,0/7");
  EXPECT_EQ(colourAttr(kStandard), 0x4F);
  EXPECT_EQ(colourAttr(kEnhanced), 0x1F);
  std::string mine = setColour(",,,,1/2");
  EXPECT_EQ(colourAttr(kUnselected), 0x21);
  EXPECT_EQ(colourAttr(kStandard), 0x4F);
  setColour(mine);
  setColour(before);
  EXPECT_EQ(colour(), "7/0,0/7,0/0,0/0,0/7");
}

// setCursorShape returns the previous shape; setCursor clamps the row to 24 and the column to 0.
TEST_F(ConsoleTest, CursorShapeAndPosition) {
  EXPECT_EQ(setCursorShape(0), 1);
  EXPECT_EQ(cursorShape(), 0);
  setCursor(30, -4);
  EXPECT_EQ(cursorRow(), 24);
  EXPECT_EQ(cursorCol(), 0);
}

// Script words are key names, single characters, click:row,col and key:number. A click records
// LeftClick as the last key, and key:271 reads back as ShiftTab.
TEST_F(ConsoleTest, KeysComeFromTheScriptAndAreRemembered) {
  keys->pushKeys("Right y click:13,30 Shift+F1 key:271");
  EXPECT_EQ(waitEvent(), Event::keyOf(key::Right));
  EXPECT_EQ(lastKey(), key::Right);
  EXPECT_EQ(waitEvent(), Event::keyOf('y'));
  EXPECT_EQ(waitEvent(), Event::clickAt(13, 30));
  EXPECT_EQ(lastKey(), key::LeftClick);
  EXPECT_EQ(waitEvent(), Event::keyOf(key::ShiftF1));
  EXPECT_EQ(waitEvent(), Event::keyOf(key::ShiftTab));
}

// A pending scripted key is taken without moving the clock; with none pending, the manual clock
// advances by the whole timeout and nullopt is returned, leaving lastKey unchanged.
TEST_F(ConsoleTest, TimedWaitTakesAScriptedKeyOrLetsTheTimePass) {
  ManualClock clock;
  keys->pushKey('a');
  EXPECT_EQ(waitEventFor(1000), Event::keyOf('a'));
  EXPECT_EQ(clock.time(), 0);
  EXPECT_EQ(waitEventFor(1000), std::nullopt);
  EXPECT_EQ(clock.time(), 1000);
  EXPECT_EQ(lastKey(), 'a');
}

// setKeyBinding returns whether a binding was already there: false the first time, true when it
// clears one with nullptr. Only waitEventServingBindings runs the routine and keeps waiting;
// waitEvent returns F1 itself.
TEST_F(ConsoleTest, BindingsAreServedOnlyByTheReadersThatAskForThem) {
  int helps = 0;
  EXPECT_FALSE(setKeyBinding(key::F1, [&] { ++helps; }));
  keys->pushKeys("F1 Enter F1");
  EXPECT_EQ(waitEventServingBindings(), Event::keyOf(key::Enter));
  EXPECT_EQ(helps, 1);
  EXPECT_EQ(waitEvent(), Event::keyOf(key::F1));  // a plain reader gets the key itself
  EXPECT_EQ(helps, 1);

  KeyRoutine saved = keyBinding(key::F1);
  ASSERT_TRUE(saved);
  removeKeyBinding(key::F1);
  EXPECT_FALSE(keyBinding(key::F1));
  setKeyBinding(key::F1, saved);
  keys->pushKeys("F1 Esc");
  waitEventServingBindings();
  EXPECT_EQ(helps, 2);
  EXPECT_TRUE(setKeyBinding(key::F1, nullptr));
  EXPECT_FALSE(keyBinding(key::F1));
}

// The first F4 runs a routine that removes its own binding, so the second F4 is no longer bound
// and is returned.
TEST_F(ConsoleTest, ARoutineMayChangeTheBindingsWhileServed) {
  setKeyBinding(key::F4, [] { removeKeyBinding(key::F4); });
  keys->pushKeys("F4 F4");
  EXPECT_EQ(waitEventServingBindings(), Event::keyOf(key::F4));
}

// Once the script is used up, the backend answers Esc escapesBeforeNoAnswer times, then throws a
// NoAnswer FailureError once, then goes on answering Esc.
TEST(HeadlessConsole, EndedInputAnswersEscThenReportsNoAnswerOnce) {
  HeadlessOptions options;
  options.escapesBeforeNoAnswer = 3;
  HeadlessBackend& keys = openHeadless(options);
  keys.pushKey('x');
  EXPECT_EQ(waitEvent(), Event::keyOf('x'));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(waitEvent(), Event::keyOf(key::Esc));
  try {
    waitEvent();
    FAIL() << "no answer was not reported";
  } catch (const FailureError& e) {
    EXPECT_EQ(e.failure().kind, FailureKind::NoAnswer);
  }
  EXPECT_EQ(waitEvent(), Event::keyOf(key::Esc));  // reported once; it goes on answering Esc
  close();
}

// Words in the stream are split on spaces and newlines, and "bogus" yields no event. Before each
// wait the echo prints the screen. The typed ł becomes its 852 byte, and the end of the stream
// answers Esc, which brings the count of waits to five.
TEST(HeadlessConsole, InputStreamAndEcho) {
  std::istringstream in("Enter bogus ł\nclick:1,2 y");
  std::ostringstream out;
  HeadlessOptions options;
  options.input = &in;
  options.echo = &out;
  HeadlessBackend& keys = openHeadless(options);
  write(0, 0, "Pytanie?");
  EXPECT_EQ(waitEvent(), Event::keyOf(key::Enter));
  EXPECT_EQ(out.str(), "--- screen, waiting for a key ---\nPytanie?\n" + std::string(24, '\n'));
  EXPECT_EQ(waitEvent(), Event::keyOf(0x88));  // ł in code page 852 (the page before the selector is known)
  EXPECT_EQ(waitEvent(), Event::clickAt(1, 2));
  EXPECT_EQ(waitEvent(), Event::keyOf('y'));
  EXPECT_EQ(waitEvent(), Event::keyOf(key::Esc));
  EXPECT_EQ(keys.waits(), 5);
  out.str("");
  close();
  EXPECT_EQ(out.str().rfind("--- screen at the end ---\nPytanie?\n", 0), 0u);
}

}  // namespace
}  // namespace platform::console

namespace platform::console {
namespace {

// Each now() returns the time and then steps it by 5: 0, then 5, leaving 10. sleep(1000) and
// advance(10) bring it to 1020. Once the clock goes out of scope, time is no earlier than before.
TEST(Clock, ManualClockMovesOnlyWhenToldAndIsRemovedAfterwards) {
  Millis before = now();
  {
    ManualClock clock(5);
    EXPECT_EQ(now(), 0);
    EXPECT_EQ(now(), 5);
    sleep(1000);
    clock.advance(10);
    EXPECT_EQ(now(), 1020);
  }
  Millis after = now();
  EXPECT_GE(after, before);
}

}  // namespace
}  // namespace platform::console

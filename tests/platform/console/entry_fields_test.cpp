#include "platform/console/entry_fields.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/failure/failure.h"

namespace platform::console {
namespace {

class EntryFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessOptions options;
    options.onWait = [this] {
      if (onWait) onWait();
    };
    keys = &openHeadless(options);
    setColour("7/0,0/7,,,1/3");  // enhanced 0x70, unselected 0x31
  }
  void TearDown() override {
    clearEntryFields();
    close();
  }

  // Two fields on rows 5 and 6 at column 10, as the firm-range dialog has them.
  int read(const std::string& tokens) {
    addEntryField(5, 10, first, "9999");
    addEntryField(6, 10, second, "9999");
    showEntryFields();
    keys->pushKeys(tokens);
    return readEntryFields();
  }
  static std::string at(int row) { return rowBytes(row).substr(10, 4); }

  double first = 3;
  double second = 12;
  HeadlessBackend* keys = nullptr;
  std::function<void()> onWait;
};

TEST_F(EntryFieldsTest, FieldsShowRightAlignedInTheUnselectedColour) {
  addEntryField(5, 10, first, "9999");
  addEntryField(6, 10, second, "9999");
  EXPECT_EQ(pendingEntryFields(), 2u);
  showEntryFields();
  EXPECT_EQ(at(5), "   3");
  EXPECT_EQ(at(6), "  12");
  EXPECT_EQ(cell(6, 12), (Cell{'1', 0x31}));
  clearEntryFields();
  EXPECT_EQ(pendingEntryFields(), 0u);
  EXPECT_EQ(readEntryFields(), 0);  // nothing pending: no wait
  EXPECT_EQ(keys->waits(), 0);
}

// How each way of ending a read treats the field being edited (the second
// one, after the first was changed and left with Enter).
TEST_F(EntryFieldsTest, EndingKeys) {
  struct Case {
    const char* keys;
    int ending;
    double second;
    const char* shown;
  };
  const Case cases[] = {
      {"5 Enter 7 7 Enter", key::Enter, 77, "  77"},  // leaving the last field forwards
      {"5 Enter 7 7 Down", key::Down, 77, "  77"},
      {"5 Enter 7 7 Tab", key::Tab, 77, "  77"},
      {"5 Enter 7 7 PgDn", key::PgDn, 77, "  77"},
      {"5 Enter 7 7 PgUp", key::PgUp, 77, "  77"},
      {"5 Enter 7 7 Ctrl+W", key::CtrlW, 77, "  77"},
      {"5 Enter 7 7 Esc", key::Esc, 12, "  12"},      // only the edited field is undone
      {"5 Enter 1 2 3 4", '4', 1234, "1234"},         // a digit in the last position
  };
  for (const Case& c : cases) {
    first = 3;
    second = 12;
    EXPECT_EQ(read(c.keys), c.ending) << c.keys;
    EXPECT_EQ(lastKey(), c.ending) << c.keys;
    EXPECT_EQ(first, 5) << c.keys;
    EXPECT_EQ(at(5), "   5") << c.keys;
    EXPECT_EQ(second, c.second) << c.keys;
    EXPECT_EQ(at(6), c.shown) << c.keys;
    EXPECT_EQ(cell(6, 13).attr, 0x31) << c.keys;  // back in the unselected colour
    EXPECT_EQ(pendingEntryFields(), 0u);
    EXPECT_EQ(keys->scripted(), 0u) << c.keys;
  }
}

TEST_F(EntryFieldsTest, MovingBetweenFields) {
  struct Case {
    const char* keys;
    double first, second;
  };
  const Case cases[] = {
      {"1 2 3 4 9 Up 8 PgDn", 8, 9},          // a full field moves on; Up goes back
      {"Tab 9 Shift+Tab 8 PgDn", 8, 9},
      {"Down 9 Ctrl+Home 8 PgDn", 8, 9},
      {"Up 6 Up 7 PgDn", 7, 12},              // Up on the first field stays there
      {"Enter Enter", 3, 12},                 // untouched fields keep their numbers
      {"Esc", 3, 12},
  };
  for (const Case& c : cases) {
    first = 3;
    second = 12;
    read(c.keys);
    EXPECT_EQ(first, c.first) << c.keys;
    EXPECT_EQ(second, c.second) << c.keys;
  }
}

TEST_F(EntryFieldsTest, EditingWithinAField) {
  struct Case {
    double value;
    const char* keys;
    double result;
  };
  const Case cases[] = {
      {1234, "End Backspace PgDn", 124},      // "1234" -> "124 "
      {123, "Right Right 9 PgDn", 193},       // " 123": the "2" replaced, no clearing
      {123, "9 PgDn", 9},                     // the first digit clears the field
      {5, "Right 7 Left Left 1 PgDn", 175},   // "17 5": back at the start of a changed field, no clearing
      {5, "x Space Backspace PgDn", 5},       // nothing that changes the number
      {12345, "Enter", 12345},                // too wide to show ("****"), untouched
  };
  for (const Case& c : cases) {
    first = c.value;
    addEntryField(5, 10, first, "9999");
    keys->pushKeys(c.keys);
    readEntryFields();
    EXPECT_EQ(first, c.result) << c.value << ": " << c.keys;
  }
}

TEST_F(EntryFieldsTest, TheEditedFieldIsEnhancedAndHoldsTheCursor) {
  std::vector<std::string> seen;
  onWait = [&] {
    seen.push_back(std::to_string(cell(5, 13).attr) + "/" + std::to_string(cell(6, 13).attr) + " at " +
                   std::to_string(cursorRow()) + "," + std::to_string(cursorCol()));
  };
  read("Right Enter PgDn");
  EXPECT_EQ(seen, (std::vector<std::string>{"112/49 at 5,10", "112/49 at 5,11", "49/112 at 6,10"}));
}

TEST_F(EntryFieldsTest, KeyBindingsAreServedWhileReading) {
  int helped = 0;
  setKeyBinding(key::F1, [&] { ++helped; });
  EXPECT_EQ(read("F1 4 F1 Enter 6 Enter"), key::Enter);
  EXPECT_EQ(helped, 2);
  EXPECT_EQ(first, 4);
  EXPECT_EQ(second, 6);
}

TEST_F(EntryFieldsTest, OnlyPicturesOfNinesAreKnown) {
  EXPECT_THROW(addEntryField(1, 1, first, "XX"), FailureError);
  EXPECT_THROW(addEntryField(1, 1, first, ""), FailureError);
  EXPECT_EQ(pendingEntryFields(), 0u);
}

}  // namespace
}  // namespace platform::console

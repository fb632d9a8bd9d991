#include "platform/console/text_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/headless.h"

namespace platform::console {
namespace {

// The editor runs on rows 2-4, columns 10-19: three rows of ten.
constexpr int kTop = 2, kLeft = 10, kBottom = 4, kRight = 19, kWidth = 10;

struct Seen {
  std::vector<std::string> rows;
  int cursorRow, cursorCol;
};

class TextEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessOptions options;
    options.onWait = [this] {
      Seen s{{}, cursorRow(), cursorCol()};
      for (int r = kTop; r <= kBottom; ++r) s.rows.push_back(rowBytes(r).substr(kLeft, kWidth));
      seen.push_back(s);
    };
    keys = &openHeadless(options);
  }
  void TearDown() override { close(); }

  std::string edit(std::string_view text, bool editable, std::string_view script) {
    keys->pushKeys(script);
    return editText(text, kTop, kLeft, kBottom, kRight, editable);
  }
  static std::string row(std::string s) {
    s.resize(kWidth, ' ');
    return s;
  }

  HeadlessBackend* keys = nullptr;
  std::vector<Seen> seen;
};

TEST_F(TextEditorTest, LinesSplitAtLineEndsAndWrapAtWords) {
  struct Case {
    const char* text;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"alpha beta gamma delta", {"alpha beta", "gamma", "delta"}},
      {"abcdefghijklmno", {"abcdefghij", "klmno", ""}},
      {"0123456789 next", {"0123456789", "next", ""}},  // the blank after a full row is passed over
      {"a\r\nb\nc", {"a", "b", "c"}},
      {"\tx\r\n\r\nend", {"   x", "", "end"}},
      {"", {"", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    seen.clear();
    EXPECT_EQ(edit(c.text, true, "Esc"), c.text);
    ASSERT_EQ(seen.size(), 1u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(seen[0].rows[i], row(c.rows[i])) << i;
    EXPECT_EQ(seen[0].cursorRow, kTop);
    EXPECT_EQ(seen[0].cursorCol, kLeft);
  }
}

TEST_F(TextEditorTest, EditingKeysAndTheTwoEndings) {
  // End "!"  -> "ab!\r\ncd"; Down Home Backspace joins the lines -> "ab!cd";
  // Enter breaks them again; Tab puts 3 blanks before "cd".
  const char* script = "End ! Down Home Backspace Enter Tab";
  EXPECT_EQ(edit("ab\r\ncd", true, std::string(script) + " Ctrl+W"), "ab!\r\n   cd");
  EXPECT_EQ(seen.back().rows[1], row("   cd"));
  EXPECT_EQ(edit("ab\r\ncd", true, std::string(script) + " Esc"), "ab\r\ncd");
  // Ctrl+W without changes still gives tabs as blanks.
  EXPECT_EQ(edit("\ta\tb", true, "Ctrl+W"), "   a   b");
  // Typing past the width wraps the row at the last blank.
  seen.clear();
  EXPECT_EQ(edit("", true, "h e l l o Space w o r l d Ctrl+W"), "hello world");
  EXPECT_EQ(seen.back().rows[0], row("hello"));
  EXPECT_EQ(seen.back().rows[1], row("world"));
  EXPECT_EQ(seen.back().cursorRow, kTop + 1);
  EXPECT_EQ(seen.back().cursorCol, kLeft + 5);
}

TEST_F(TextEditorTest, ReadOnlyIgnoresTextKeys) {
  EXPECT_EQ(edit("ab\tc", false, "x Enter Tab Backspace End y Ctrl+W"), "ab   c");
  for (const Seen& s : seen) EXPECT_EQ(s.rows[0], row("ab   c"));
  EXPECT_EQ(edit("ab\tc", false, "End Esc"), "ab\tc");
}

TEST_F(TextEditorTest, MovesAndScrolls) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += (i ? "\r\n" : "") + std::string("line") + std::to_string(i);
  edit(text, false, "PgDn Down Down Down PgUp Up Home End PgDn PgDn PgDn Esc");
  struct Want {
    const char* first;  // the top row shown
    int row, col;       // the cursor
  };
  const Want want[] = {
      {"line0", 0, 0},  // start
      {"line3", 0, 0},  // PgDn: a page on
      {"line3", 1, 0},  // Down
      {"line3", 2, 0},  // Down
      {"line4", 2, 0},  // Down scrolls by one
      {"line1", 2, 0},  // PgUp: a page back
      {"line1", 1, 0},  // Up
      {"line1", 1, 0},  // Home
      {"line1", 1, 5},  // End
      {"line4", 1, 5},  // PgDn
      {"line7", 1, 5},  // PgDn: the last page
      {"line7", 2, 5},  // PgDn again: the last row
  };
  ASSERT_EQ(seen.size(), std::size(want));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].rows[0], row(want[i].first));
    EXPECT_EQ(seen[i].cursorRow, kTop + want[i].row);
    EXPECT_EQ(seen[i].cursorCol, kLeft + want[i].col);
  }
}

TEST_F(TextEditorTest, VerticalMovesKeepTheColumnAndLeftRightCrossLineEnds) {
  edit("abcdef\r\nab\r\nabcdef", true, "End Down Down Up Right Right Left Esc");
  const std::pair<int, int> want[] = {{0, 0}, {0, 6}, {1, 2}, {2, 6}, {1, 2}, {2, 0}, {2, 1}, {2, 0}};
  ASSERT_EQ(seen.size(), std::size(want));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].cursorRow, kTop + want[i].first) << i;
    EXPECT_EQ(seen[i].cursorCol, kLeft + want[i].second) << i;
  }
}

TEST_F(TextEditorTest, KeyBindingsAreServedWhileEditing) {
  int helped = 0;
  setKeyBinding(key::F1, [&] { ++helped; });
  EXPECT_EQ(edit("x", true, "F1 F1 a Ctrl+W"), "ax");
  EXPECT_EQ(helped, 2);
}

}  // namespace
}  // namespace platform::console

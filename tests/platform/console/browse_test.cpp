#include "platform/console/browse.h"

#include <gtest/gtest.h>

#include "platform/console/console.h"
#include "platform/console/headless.h"

namespace platform::console {
namespace {

// A sequence of records held in memory, moved through as a table moves.
struct Records {
  std::vector<std::pair<int, std::string>> rows;
  size_t at = 0;

  BrowseSource source() {
    return BrowseSource{
        [this] { at = 0; },
        [this] { at = rows.empty() ? 0 : rows.size() - 1; },
        [this](long n) {
          long moved = 0;
          while (n > 0 && at + 1 < rows.size()) ++at, ++moved, --n;
          while (n < 0 && at > 0 && !rows.empty()) --at, --moved, ++n;
          return moved;
        },
        [this] { return rows.empty(); },
    };
  }
  std::string number() const { return std::to_string(rows[at].first); }
  std::string name() const { return rows[at].second; }
};

class BrowseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    openHeadless();
    for (int i = 1; i <= 10; ++i) data.rows.push_back({i, "Firma " + std::string(1, static_cast<char>('A' + i - 1))});
  }
  void TearDown() override { close(); }

  // Rows 2-8 (five record rows) and columns 0-39, with a number column of
  // 8, a name column of 20 and a third of 20.
  Browse make(int right = 39) {
    Browse b(2, 0, 8, right, data.source());
    b.addColumn({"Nr", [this] { return data.number(); }, 8, true});
    b.addColumn({"Nazwa", [this] { return data.name(); }, 20, false});
    b.addColumn({"Trzecia", [this] { return "t" + data.number(); }, 20, false});
    b.setHeadSep("\xD1\xCD");
    b.setColSep("\xB3");
    return b;
  }
  static std::string row(int r, int from, int len) { return rowBytes(r).substr(from, len); }

  Records data;
};

TEST_F(BrowseTest, DrawsHeadingsSeparatorsAndRecordsWithoutMovingThePointer) {
  Browse b = make();
  EXPECT_EQ(b.rowCount(), 5);
  EXPECT_EQ(b.visibleColumns(), (std::vector<int>{1, 2}));  // 8 + 1 + 20 fits in 40, a third does not
  EXPECT_EQ(b.columnStarts(), (std::vector<int>{0, 9}));
  data.at = 0;
  b.display();
  EXPECT_EQ(row(2, 0, 40), "      Nr" + std::string(" ") + "Nazwa" + std::string(15 + 11, ' '));  // headings aligned as their values
  EXPECT_EQ(row(3, 0, 30), std::string(8, '\xCD') + "\xD1" + std::string(20, '\xCD') + " ");
  EXPECT_EQ(row(4, 0, 29), "       1\xB3" "Firma A             ");
  EXPECT_EQ(row(8, 0, 29), "       5\xB3" "Firma E             ");
  EXPECT_EQ(data.at, 0u);
  // The cursor cell alone is in the enhanced colour.
  EXPECT_EQ(cell(4, 0).attr, colourAttr(kEnhanced));
  EXPECT_EQ(cell(4, 7).attr, colourAttr(kEnhanced));
  EXPECT_EQ(cell(4, 8).attr, colourAttr(kStandard));
  EXPECT_EQ(cell(5, 0).attr, colourAttr(kStandard));
}

TEST_F(BrowseTest, MovesByLineAndPageAndScrolls) {
  Browse b = make();
  b.goTop();
  for (int i = 0; i < 6; ++i) b.down();  // record 7, on the last row: the view scrolls
  EXPECT_EQ(data.at, 6u);
  EXPECT_EQ(b.rowPos(), 5);
  b.display();
  EXPECT_EQ(row(4, 0, 8), "       3");
  EXPECT_EQ(row(8, 0, 8), "       7");
  EXPECT_EQ(cell(8, 0).attr, colourAttr(kEnhanced));

  b.pageDown();  // only three records further: the cursor goes to the last one
  EXPECT_EQ(data.at, 9u);
  EXPECT_EQ(b.rowPos(), 5);
  b.down();
  EXPECT_TRUE(b.hitBottom());
  EXPECT_EQ(data.at, 9u);
  b.pageUp();
  EXPECT_EQ(data.at, 4u);
  EXPECT_EQ(b.rowPos(), 5);
  b.pageUp();
  EXPECT_EQ(data.at, 0u);
  EXPECT_EQ(b.rowPos(), 1);
  b.up();
  EXPECT_TRUE(b.hitTop());
  b.display();
  EXPECT_EQ(row(4, 0, 8), "       1");

  b.goBottom();
  EXPECT_EQ(data.at, 9u);
  EXPECT_EQ(b.rowPos(), 5);
  b.display();
  EXPECT_EQ(row(4, 0, 8), "       6");
  EXPECT_EQ(row(8, 0, 8), "      10");
  b.goTop();
  EXPECT_EQ(b.rowPos(), 1);
  EXPECT_EQ(data.at, 0u);
}

TEST_F(BrowseTest, SidewaysMovesBringHiddenColumnsIntoView) {
  Browse b = make(40);  // 41 columns: the second and third fit together
  b.right();
  EXPECT_EQ(b.colPos(), 2);
  EXPECT_EQ(b.leftVisible(), 1);
  b.right();
  EXPECT_EQ(b.colPos(), 3);
  EXPECT_EQ(b.leftVisible(), 2);
  EXPECT_EQ(b.visibleColumns(), (std::vector<int>{2, 3}));
  b.right();
  EXPECT_EQ(b.colPos(), 3);
  data.at = 0;
  b.display();
  EXPECT_EQ(row(2, 0, 29), "Nazwa" + std::string(15, ' ') + " Trzecia ");
  EXPECT_EQ(row(4, 21, 2), "t1");
  EXPECT_EQ(cell(4, 21).attr, colourAttr(kEnhanced));
  b.left();
  b.left();
  EXPECT_EQ(b.leftVisible(), 1);
}

TEST_F(BrowseTest, ColumnsWiderThanTheRectangleAndEmptySources) {
  Browse narrow = make(5);  // six columns: the first one cut, nothing else
  EXPECT_EQ(narrow.visibleColumns(), (std::vector<int>{1}));
  data.at = 0;
  write(4, 6, "X");
  narrow.display();
  EXPECT_EQ(row(2, 0, 6), "      ");  // the heading "Nr" right-aligned in 8, cut to 6
  EXPECT_EQ(row(4, 6, 1), "X");       // nothing drawn beyond the rectangle

  EXPECT_EQ(Browse::fit("abcdef", 3, false), "abc");
  EXPECT_EQ(Browse::fit("42", 5, true), "   42");
  EXPECT_EQ(Browse::fit("ab", 4, false), "ab  ");

  data.rows.clear();
  Browse empty = make();
  empty.goTop();
  empty.down();
  EXPECT_TRUE(empty.hitBottom());
  empty.goBottom();
  empty.display();
  EXPECT_EQ(row(4, 0, 40), std::string(40, ' '));
}

}  // namespace
}  // namespace platform::console

/*
 * Tests the header-row routines: nagl, which shows text centred on row 1 and puts the saved row
 * back when called with no text, plus the month-name (tMies) and year (rok) helpers. The fixture
 * fills row 1 with dashes in attribute 0x12 first, so each test can check that the exact earlier
 * row and colour come back.
 */
#include "transfer/header_line.h"

#include <gtest/gtest.h>

#include "screen/layout.h"
#include "screen/window.h"
#include "tests/transfer/layout_fixture.h"

namespace transfer {
namespace {

using layout_testing::LayoutTest;
namespace console = platform::console;
namespace memvar = platform::memvar;

class HeaderLineTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    console::write(1, 0, std::string(80, '-'), 0x12);  // what the header showed before
  }
  // Returns the characters of row 1 only, so a test compares text and must use console::cell to
  // check the colours.
  static std::string header() { return console::rowBytes(1); }
};

TEST_F(HeaderLineTest, TextIsCentredInTheHeaderColourAndRestoredAfterwards) {
  const int window = screen::wselect();
  const std::string before = header();
  EXPECT_EQ(nagl("0123456789"), "0123456789");
  // Ten characters in the 80-column row start at column 34, leaving 34 blanks before them and 36
  // after.
  EXPECT_EQ(header(), std::string(34, ' ') + "0123456789" + std::string(36, ' '));
  EXPECT_EQ(console::cell(1, 34), (console::Cell{'0', 0x1E}));
  EXPECT_EQ(console::cell(1, 0).attr, 0x1E);
  EXPECT_EQ(screen::wselect(), window);
  EXPECT_EQ(console::colourAttr(console::kStandard), 0x07);  // the colour is put back

  // With no argument nagl returns nullopt and writes the saved row back.
  EXPECT_EQ(nagl(), std::nullopt);
  EXPECT_EQ(header(), before);
  EXPECT_EQ(console::cell(1, 0).attr, 0x12);
  // After restoring, nothing stays saved, so a second empty call leaves the row as it is.
  EXPECT_FALSE(screen::layout().trescNagl.has_value());
  EXPECT_EQ(screen::wselect(), window);
}

TEST_F(HeaderLineTest, OneLevelOfSaving) {
  nagl("first");
  nagl("second");
  nagl();
  EXPECT_NE(header().find("first"), std::string::npos);
  EXPECT_EQ(header().find("second"), std::string::npos);
  const std::string shown = header();
  nagl();  // nothing saved any more: the row stays
  EXPECT_EQ(header(), shown);
}

TEST_F(HeaderLineTest, NothingSavedLeavesTheRowAlone) {
  const std::string before = header();
  nagl();
  EXPECT_EQ(header(), before);
}

TEST_F(HeaderLineTest, TextLongerThanTheRowIsClipped) {
  const std::string text(81, 'x');  // column INT(-2 / 2) = -1
  nagl(text);
  EXPECT_EQ(header(), std::string(80, 'x'));
}

TEST_F(HeaderLineTest, MonthNames) {
  layout_testing::setPol(2);
  memvar::setPublic("POL2", memvar::Value::integer(1));
  struct Case {
    const char* month;
    bool printer;
    std::string name;
  };
  const Case cases[] = {
      {"07", false, "LIPIEC"},
      {"1", false, "STYCZE\xE3"},       // code page 852 on the screen
      {"01", true, "STYCZE\xA5"},       // Mazovia on the printer
      {"10", false, "PA\x8D" "DZIERNIK"},
      {"12", false, "GRUDZIE\xE3"},
      {"", false, ""},
      {"  ", false, ""},
      {"13", false, ""},
      {"0", false, ""},
  };
  // Months are accepted with or without a leading zero; blank, 0 and 13 give an empty name.
  for (const Case& c : cases) EXPECT_EQ(tMies(c.month, c.printer), c.name) << c.month;
}

TEST_F(HeaderLineTest, Years) {
  const std::pair<const char*, const char*> cases[] = {
      {"07", "2007"}, {"7", "2007"}, {" 7", "2007"}, {"00", "2000"},
      {"49", "2049"}, {"50", "1950"}, {"99", "1999"},
  };
  // Two-digit years from 00 to 49 become 20xx and 50 to 99 become 19xx; a single digit, even after
  // a blank, counts as 0n.
  for (const auto& [year, full] : cases) EXPECT_EQ(rok(year), full) << year;
}

}  // namespace
}  // namespace transfer

/*
 * Tests adresK, which joins the address fields into one line, and tbBiuro, which builds a console
 * Browse over the firm table in the current work area. The fixture writes a table "bazza" with
 * five firms stored out of number order, one of them deleted, builds an index on nr, and reopens
 * the table shared in area 4 with that index attached, so every browse starts from a known
 * controlling order. The tests check the columns each layout argument picks, the rows drawn on the
 * headless console, moves up and down with their top and bottom hits, the sideways move to the
 * address column, a different controlling index, and the failure when no table is open.
 */
#include "maintenance/firm_list.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/failure/failure.h"
#include "platform/table/dbf.h"
#include "platform/table/settings.h"
#include "platform/table/workarea.h"
#include "tests/support/scratch_dir.h"

namespace maintenance {
namespace {

namespace stdfs = std::filesystem;
namespace console = platform::console;
namespace table = platform::table;

// The cases show the rules: postal code first, then post town, town, street and house, with
// "/flat" only when the flat is not blank. The town is left out when it matches the post town
// ignoring case (first case), but kept when the street is blank (fourth case). The code field
// keeps its trailing blanks, so "00-001  " gives three blanks before the post town.
TEST(AdresKTest, JoinsTheAddressFieldsIntoOneLine) {
  struct Case {
    const char *town, *street, *house, *flat, *post, *code, *line;
  } cases[] = {
      {"Miasto", "Polna", "7", "2", "MIASTO", "00-001", "00-001 MIASTO, Polna 7/2"},
      {"Wola", "Polna", "7", "", "Miasto", "00-001", "00-001 Miasto, Wola, Polna 7"},
      {"Wola", "", "12", "", "Miasto", "00-001", "00-001 Miasto, Wola,  12"},
      {"Wola", "  ", "12", "", "Wola", "00-001", "00-001 Wola, Wola,  12"},
      {"", "", "12", "", "Miasto", "00-001", "00-001 Miasto, ,  12"},
      {"Wola", "Polna", "7", "", "Miasto", "00-001  ", "00-001   Miasto, Wola, Polna 7"},
      // Fields as stored: padded with blanks, trimmed here; a blank flat has no mark.
      {"  miasto   ", " Polna  ", " 7 ", "    ", "Miasto  ", "00-001", "00-001 Miasto, Polna 7"},
      {"Wola", "Polna", "7", " 3a ", "Miasto", "00-001", "00-001 Miasto, Wola, Polna 7/3a"},
  };
  // Each failure is streamed with its expected line, so it names its case.
  for (const Case& c : cases)
    EXPECT_EQ(adresK(c.town, c.street, c.house, c.flat, c.post, c.code), c.line) << c.line;
}

class FirmListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::openHeadless();
    // Settings are reset so that a change made by an earlier test cannot alter this one.
    table::settings() = table::Settings{};

    table::Table::create("bazza", {{"NR", 'N', 3, 0},
                                   {"NAZWA", 'C', 60, 0},
                                   {"MIEZAM", 'C', 20, 0},
                                   {"ULIC", 'C', 20, 0},
                                   {"DOM", 'C', 5, 0},
                                   {"MIESZK", 'C', 5, 0},
                                   {"POCZTA", 'C', 20, 0},
                                   {"KOD", 'C', 6, 0}});
    std::unique_ptr<table::Table> t = table::Table::open("bazza", table::OpenMode::Exclusive);
    // Records out of number order; firm 5 is deleted.
    for (int nr : {12, 3, 5, 7, 1}) {
      t->appendBlank();
      t->setNumber("NR", nr);
      // The name is longer than the 56-column name column: "Firma 1" is 7 characters, plus 50 dots
      // and "KONIEC" makes 63, so the cut falls inside the dots.
      t->setText("NAZWA", "Firma " + std::to_string(nr) + std::string(50, '.') + "KONIEC");
      t->setText("MIEZAM", "Wola");
      t->setText("ULIC", "Polna");
      t->setText("DOM", std::to_string(nr));
      t->setText("POCZTA", "Miasto");
      t->setText("KOD", "00-001");
      if (nr == 5) t->markDeleted();
    }
    // Indexed on nr and reopened with that index, the browse order is 1, 3, 7, 12 once the deleted
    // firm 5 is hidden.
    t->buildIndex("bazza", "nr");
    t->close();
    table::selectArea(4);
    ASSERT_EQ(table::useArea("bazza", "", table::OpenMode::Shared), table::OpenStatus::Open);
    table::current().attachIndex("bazza");
  }
  void TearDown() override {
    table::closeAll();
    console::close();
  }
  // Returns len bytes of screen row r, starting at column from.
  static std::string row(int r, int from, int len) { return console::rowBytes(r).substr(from, len); }

  test_support::ScratchDir dir_{"firm_list_test"};  // the working directory
};

// Layout 1 puts the number first and 2 puts the name first; 0, 7 and the default drop the number
// column. Only the 8-wide number column is right-aligned.
TEST_F(FirmListTest, LayoutsDifferInTheOrderOfNumberAndName) {
  struct Case {
    int layout;
    std::vector<std::string> headings;
    std::vector<int> widths;
  } cases[] = {
      {1, {"Nr firmy", "Nazwa firmy", "Adres firmy"}, {8, 56, 56}},
      {2, {"Nazwa firmy", "Nr firmy", "Adres firmy"}, {56, 8, 56}},
      {0, {"Nazwa firmy", "Adres firmy"}, {56, 56}},
      {7, {"Nazwa firmy", "Adres firmy"}, {56, 56}},
  };
  for (const Case& c : cases) {
    console::Browse b = tbBiuro(1, 0, 23, 79, c.layout);
    ASSERT_EQ(b.columnCount(), static_cast<int>(c.headings.size())) << c.layout;
    for (int i = 0; i < b.columnCount(); ++i) {
      EXPECT_EQ(b.column(i).heading, c.headings[i]);
      EXPECT_EQ(b.column(i).width, c.widths[i]);
      EXPECT_EQ(b.column(i).alignRight, c.headings[i] == "Nr firmy");
    }
    EXPECT_EQ(b.headSep(), "\xD1\xCD");
    EXPECT_EQ(b.colSep(), "\xB3");
  }
  EXPECT_EQ(tbBiuro(1, 0, 23, 79).columnCount(), 2);  // no layout: no number
}

TEST_F(FirmListTest, ShowsTheFirmsInTheTablesOrderAndReachesTheAddressSideways) {
  console::Browse b = tbBiuro(1, 0, 23, 79, 1);
  table::current().goTop();
  // Columns are counted from 1: 8 + 1 + 56 = 65 columns already fill most of the 80, so the
  // 56-wide address column does not fit beside them.
  EXPECT_EQ(b.visibleColumns(), (std::vector<int>{1, 2}));  // the address needs a move sideways
  b.display();
  EXPECT_EQ(row(1, 0, 20), "Nr firmy Nazwa firmy");
  EXPECT_EQ(row(2, 0, 10), std::string(8, '\xCD') + "\xD1\xCD");
  EXPECT_EQ(row(3, 0, 17), "       1\xB3" "Firma 1.");
  // The name starts at column 9, after the number and one separator. Name characters 50 to 55 are
  // still dots, because "KONIEC" begins at character 57, past the cut.
  EXPECT_EQ(row(3, 9 + 50, 6), "......");  // the name cut to 56 columns
  EXPECT_EQ(row(4, 0, 8), "       3");
  EXPECT_EQ(row(5, 0, 8), "       7");  // 5 is deleted and hidden
  EXPECT_EQ(row(6, 0, 8), "      12");
  // Only four live records, so the fifth data row is blank.
  EXPECT_EQ(row(7, 0, 8), "        ");

  b.down();
  b.down();
  EXPECT_EQ(table::current().number("NR"), 7);
  b.goBottom();
  EXPECT_EQ(table::current().number("NR"), 12);
  // A move down at the last record sets hitBottom and leaves the table on firm 12 rather than at
  // end of file.
  b.down();
  EXPECT_TRUE(b.hitBottom());
  EXPECT_EQ(table::current().number("NR"), 12);
  EXPECT_FALSE(table::current().eof());
  b.goTop();
  b.up();
  EXPECT_TRUE(b.hitTop());
  EXPECT_EQ(table::current().number("NR"), 1);

  b.right();
  b.right();
  EXPECT_EQ(b.visibleColumns(), (std::vector<int>{3}));
  b.display();
  EXPECT_EQ(row(1, 0, 11), "Adres firmy");
  // Town "Wola" differs from post town "Miasto", so it is kept; the house number is the firm
  // number.
  EXPECT_EQ(row(3, 0, 28), "00-001 Miasto, Wola, Polna 1");
}

TEST_F(FirmListTest, FollowsTheControllingOrder) {
  // The newly built index becomes the controlling order, and the browse follows it rather than the
  // nr index.
  table::current().buildIndex("nazzak", "upper(nazwa)");
  table::current().goBottom();
  console::Browse b = tbBiuro(0, 0, 24, 79, 2);
  b.goTop();
  b.display();
  // By name: "Firma 1", "Firma 12", "Firma 3", "Firma 7".
  EXPECT_EQ(row(2, 57, 8), "       1");
  EXPECT_EQ(row(3, 57, 8), "      12");
  EXPECT_EQ(row(4, 57, 8), "       3");
}

TEST_F(FirmListTest, NeedsATableInTheCurrentArea) {
  // Area 6 has no table open.
  table::selectArea(6);
  EXPECT_THROW(tbBiuro(1, 0, 23, 79, 1), platform::FailureError);
}

}  // namespace
}  // namespace maintenance

/*
 * Tests the start-up steps against the fixture's configuration tables. globalini sets the first
 * values of the public variables, colours, printers, table settings and window layout. testsysdb
 * builds each missing index file for konf, kolory and port, in that order, from its own table, and
 * stops at the first missing table. paramsys then takes the printers and the palette for the
 * workstation, using the next station's printers when its own row is absent.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/memvar/store.h"
#include "platform/table/settings.h"
#include "screen/kolory.h"
#include "screen/layout.h"
#include "screen/palette.h"
#include "start/steps.h"
#include "tests/start/start_fixture.h"

namespace start {
namespace {

namespace memvar = platform::memvar;
namespace console = platform::console;
namespace table = platform::table;
using testing::StartTest;

// resize pads with blanks or cuts a longer string down to width.
std::string padded(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

class StepsTest : public StartTest {};

TEST_F(StepsTest, GlobaliniGivesTheFirstValues) {
  // Entry 20 is filled beforehand to show that globalini leaves entries 17 to 24 without a value.
  screen::KOLORY()[20] = "1/1";  // left over from before: no value afterwards
  // Both settings start off so that the test can see globalini switch them on.
  platform::table::settings() = {false, false};
  ASSERT_TRUE(globalini());

  // KATBAZ1 is stored blank-padded to 56 characters.
  EXPECT_EQ(memvar::get("KATBAZ1").text(), padded("\\DORVA\\", 56));
  EXPECT_TRUE(memvar::get("ED_HELP").logical());
  EXPECT_EQ(memvar::get("ZB_HELP").text(), "help");
  for (int k = 1; k <= 16; ++k) EXPECT_EQ(screen::kolor(k), kDefaultKolory[k - 1]) << k;
  for (int k = 17; k <= 24; ++k) EXPECT_FALSE(screen::KOLORY()[k - 1].has_value()) << k;
  EXPECT_EQ(std::get<std::string>(*screen::PORTY()[0]), "STAR LC-15");
  EXPECT_FALSE(screen::PORTY()[5].has_value());
  EXPECT_TRUE(platform::table::settings().hideDeleted);
  EXPECT_TRUE(platform::table::settings().softSeek);
  EXPECT_EQ(console::cursorShape(), 0);
  // Five windows, as the standard layout opens them.
  EXPECT_EQ(screen::O_LICZ(), 5);  // the standard layout's windows
  EXPECT_TRUE(progini());
  EXPECT_TRUE(memvar::get("CPOPWERSJA").isLogical());
  EXPECT_FALSE(memvar::get("CPOPWERSJA").logical());
}

TEST_F(StepsTest, TestsysdbBuildsEachMissingIndexFromItsOwnTable) {
  // Workstation 1 uses palette 2 and workstation 2 uses palette 1; the table holds palettes 1 to 3
  // and printers for station 1 only.
  testing::makeConfigTables({{1, 2}, {2, 1}}, {1, 2, 3}, {1});
  // Area 5 is selected so the test can check that testsysdb restores it.
  table::selectArea(5);
  ASSERT_TRUE(testsysdb());
  EXPECT_EQ(table::currentArea(), 5);
  for (int area = 1; area <= 10; ++area) EXPECT_FALSE(table::areaUsed(area)) << area;
  ASSERT_TRUE(exists("konf.ntx"));
  ASSERT_TRUE(exists("kolory.ntx"));
  ASSERT_TRUE(exists("port.ntx"));

  auto konf = table::Table::open("konf", table::OpenMode::Shared);
  konf->attachIndex("konf");
  EXPECT_EQ(konf->indexKeyText(1), "wskaznik");
  int keys = 0;
  for (konf->goTop(); !konf->eof(); konf->skip()) ++keys;
  // Two keys, matching konf's two rows, show that the index was built from konf itself and not
  // another table.
  EXPECT_EQ(keys, 2);  // the keys of "konf" only
  // Station 2 is found, and its palette is 1.
  EXPECT_TRUE(konf->seek(2.0));
  EXPECT_EQ(konf->number("PALETA"), 1);
  konf->close();

  auto port = table::Table::open("port", table::OpenMode::Shared);
  port->attachIndex("port");
  EXPECT_EQ(port->indexKeyText(1), "stacja");
  port->close();

  // Index files already there are left alone.
  const std::string before = bytes("kolory.ntx");
  // Writing back the same bytes keeps the file in place, so comparing bytes afterwards shows that
  // testsysdb did not rebuild it.
  writeBytes("kolory.ntx", before);
  ASSERT_TRUE(testsysdb());
  EXPECT_EQ(bytes("kolory.ntx"), before);
  EXPECT_EQ(shown("Zbiory uszkodzone"), 0);
}

TEST_F(StepsTest, TestsysdbStopsAtAMissingTableWithItsMessage) {
  testing::makeConfigTables({{1, 1}}, {1}, {1});
  std::filesystem::remove("kolory.dbf");
  ASSERT_FALSE(testsysdb());
  EXPECT_EQ(shown("Zbiory uszkodzone"), 1);
  // konf is handled before kolory, so its index already exists when the missing kolory stops the
  // step.
  EXPECT_TRUE(exists("konf.ntx"));    // built before "kolory" was found missing
  EXPECT_FALSE(exists("port.ntx"));   // "port" is not looked at
  // After a failure, area 1 is left selected rather than a restored earlier area, and area 2 is
  // closed.
  EXPECT_EQ(table::currentArea(), 1);
  EXPECT_FALSE(table::areaUsed(2));
}

TEST_F(StepsTest, ParamsysTakesThePrintersOfTheNextStationWhenItsOwnIsMissing) {
  // Port has rows for stations 2 and 3 but none for workstation 1, so station 2's printers are
  // taken; konf gives workstation 1 palette 2.
  testing::makeConfigTables({{1, 2}}, {1, 2}, {2, 3});
  ASSERT_TRUE(globalini());
  ASSERT_TRUE(testsysdb());
  ASSERT_TRUE(user());
  table::selectArea(4);
  ASSERT_TRUE(paramsys());
  EXPECT_EQ(table::currentArea(), 4);
  EXPECT_FALSE(table::areaUsed(2));
  for (int k = 1; k <= 5; ++k)
    EXPECT_EQ(std::get<std::string>(*screen::PORTY()[k - 1]), padded("st2p" + std::to_string(k), 40)) << k;
  EXPECT_FALSE(screen::PORTY()[5].has_value());
  EXPECT_EQ(screen::kolor(1), padded("2/1", 12));  // palette 2 of workstation 1
  EXPECT_EQ(screen::kolor(24), padded("2/0", 12));
}

TEST_F(StepsTest, ParamsysWithAnEmptyPortGivesBlankPrinters) {
  // An empty port table still lets paramsys succeed, with every printer set to 40 blanks.
  testing::makeConfigTables({{1, 1}}, {1}, {});
  ASSERT_TRUE(globalini());
  ASSERT_TRUE(testsysdb());
  ASSERT_TRUE(paramsys());
  for (int k = 1; k <= 5; ++k)
    EXPECT_EQ(std::get<std::string>(*screen::PORTY()[k - 1]), std::string(40, ' ')) << k;
}

}  // namespace
}  // namespace start

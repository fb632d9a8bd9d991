/*
 * Checks czytkol, which loads a workstation's palette into KOLORY through the konf table
 * (workstation to palette) and the kolory table (palette to 24 colours), and drukIni, which fills
 * PORTY. Each test builds these tables in a scratch directory for workstation 1. KOLORY starts as
 * "first 1" to "first 24", so a load that never happens leaves before_ intact, while one that
 * finds no palette yields blanks. After a load the caller's area must be selected again and area 2
 * left free.
 */
#include "screen/palette.h"

#include <string>
#include <vector>

#include "platform/fs/path.h"
#include "platform/table/dbf.h"
#include "platform/table/workarea.h"
#include "screen/kolory.h"
#include "screen/layout.h"
#include "tests/screen/open_fixture.h"
#include "tests/screen/screen_fixture.h"

namespace screen::testing {
namespace {

namespace table = platform::table;
using table::OpenMode;

// The colour string that palette `p` holds in entry `k`.
std::string colourOf(int p, int k) { return std::to_string(p) + "/" + std::to_string(k % 16); }

class PaletteTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    dir_ = std::make_unique<ScratchDir>();
    // The workstation whose konf record czytkol looks up.
    layout().nrStacji = 1;
    // Non-blank starting entries tell an untouched KOLORY apart from one loaded with blanks.
    for (int k = 1; k <= kKoloryEntries; ++k) KOLORY()[k - 1] = "first " + std::to_string(k);
    before_ = KOLORY();
  }
  void TearDown() override {
    dir_.reset();
    ScreenTest::TearDown();
  }

  // "konf" with {workstation, palette} records and its index.
  static void makeKonf(const std::vector<std::pair<int, int>>& rows) {
    table::Table::create("konf", {{"WSKAZNIK", 'N', 3, 0}, {"PALETA", 'N', 3, 0}});
    auto t = table::Table::open("konf", OpenMode::Exclusive);
    for (auto [ws, p] : rows) {
      t->appendBlank();
      t->setNumber("WSKAZNIK", ws);
      t->setNumber("PALETA", p);
    }
    // Indexes konf on wskaznik, the key czytkol seeks by.
    t->buildIndex("konf", "wskaznik");
    t->close();
  }
  // "kolory" with the given palettes (24 colour fields of width 12) and,
  // when asked, its index.
  static void makeKolory(const std::vector<int>& palettes, bool index = true) {
    std::vector<table::Field> fields = {{"WSKAZNIK", 'N', 3, 0}};
    for (int k = 1; k <= kKoloryEntries; ++k) fields.push_back({"KOL" + std::to_string(k), 'C', 12, 0});
    table::Table::create("kolory", fields);
    auto t = table::Table::open("kolory", OpenMode::Exclusive);
    for (int p : palettes) {
      t->appendBlank();
      t->setNumber("WSKAZNIK", p);
      // Entry k of palette p holds p/(k mod 16); for example, palette 3 entry 17 is "3/1".
      for (int k = 1; k <= kKoloryEntries; ++k) t->setText(k, colourOf(p, k));
    }
    if (index) t->buildIndex("kolory", "wskaznik");
    t->close();
  }

  // KOLORY holds palette `p` as stored (padded to the field width), or
  // blanks for p < 0.
  static void expectPalette(int p) {
    for (int k = 1; k <= kKoloryEntries; ++k) {
      std::string want = p < 0 ? std::string(12, ' ') : colourOf(p, k);
      // Stored text comes back padded to the field width, so "3/1" is compared as "3/1" followed
      // by nine blanks.
      want.resize(12, ' ');
      ASSERT_EQ(KOLORY()[k - 1], want) << "entry " << k;
    }
  }

  std::unique_ptr<ScratchDir> dir_;
  Kolory before_;
};

TEST_F(PaletteTest, LoadsThePaletteOfTheWorkstationBySoftSeek) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> konf;
    std::vector<int> kolory;
    int expect;  // palette number; -1 for blanks
  };
  // Each lookup takes the first key at or above the one sought. In the third case no workstation
  // is at or above 1, PALETA reads 0, and palette 0 finds 2. In the last case palette 4 is
  // missing, so 7 follows.
  const Case cases[] = {
      {"own record", {{0, 1}, {1, 3}, {2, 2}}, {1, 2, 3}, 3},
      {"next workstation", {{0, 1}, {2, 2}, {5, 3}}, {1, 2, 3}, 2},
      {"no workstation at or above: palette 0, next palette up", {{0, 3}}, {2, 3}, 2},
      {"no workstation and no palette", {}, {}, -1},
      {"palette missing: the next one", {{1, 4}}, {3, 7}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // KOLORY is reset for each case, and both tables are created afresh.
    KOLORY() = before_;
    makeKonf(c.konf);
    makeKolory(c.kolory);
    table::selectArea(6);
    // Area 6 is selected before the call and must be selected after it, with area 2 free.
    EXPECT_TRUE(czytkol(2));
    expectPalette(c.expect);
    EXPECT_EQ(table::currentArea(), 6);
    EXPECT_FALSE(table::areaUsed(2));
  }
  EXPECT_EQ(keys->waits(), 0);
  expectPatternEverywhere();  // the screen is not touched
}

TEST_F(PaletteTest, MissingPaletteIndexIsBuilt) {
  makeKonf({{1, 2}});
  makeKolory({1, 2, 3}, /*index=*/false);
  // kolory is made without its index, so czytkol has to build kolory.ntx.
  ASSERT_FALSE(platform::fs::isFile("kolory.ntx"));
  EXPECT_TRUE(czytkol(2));
  expectPalette(2);
  EXPECT_TRUE(platform::fs::isFile("kolory.ntx"));
  // The built index serves the next load.
  makeKonf({{1, 3}});
  EXPECT_TRUE(czytkol(2));
  expectPalette(3);
}

TEST_F(PaletteTest, HeldConfigurationTables) {
  makeKonf({{1, 2}});
  makeKolory({1, 2});
  StepClock steps(0, 50);
  std::vector<std::string> seen;
  // Row 11 at each wait shows which box is up.
  onWait = [&] { seen.push_back(console::rowText(11)); };

  {
    auto other = table::Table::open("konf", OpenMode::Exclusive);
    keys->pushKeys("w Enter");  // Exit, then Ok
    table::selectArea(3);
    // A held konf gives the access question and then a message naming konf.dbf; czytkol returns
    // false and KOLORY keeps its values.
    EXPECT_FALSE(czytkol(2));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].find("Brak dostepu do zbioru"), std::string::npos);
    EXPECT_NE(seen[1].find("Problem ze zbiorem: konf.dbf"), std::string::npos) << seen[1];
    EXPECT_EQ(KOLORY(), before_);
    EXPECT_EQ(table::currentArea(), 3);
  }
  seen.clear();
  {
    auto other = table::Table::open("kolory", OpenMode::Exclusive);
    keys->pushKeys("w");  // Exit; no further message
    // A held kolory gives only the access question: czytkol still returns true, KOLORY is
    // unchanged and area 2 is free.
    EXPECT_TRUE(czytkol(2));
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(KOLORY(), before_);
    EXPECT_EQ(table::currentArea(), 3);
    EXPECT_FALSE(table::areaUsed(2));
  }
  expectPatternEverywhere();
}

TEST_F(PaletteTest, MissingKonfIsAnUnhandledFailure) {
  makeKolory({1});
  // Without konf the failure is thrown rather than asked; area 1, the current one, stays selected
  // and area 2 free.
  EXPECT_THROW(czytkol(2), platform::FailureError);
  EXPECT_EQ(table::currentArea(), 1);
  EXPECT_FALSE(table::areaUsed(2));
}

TEST_F(PaletteTest, PrinterTableFirstValues) {
  drukIni();
  const std::string blanks(40, ' ');
  // The first entry holds a printer name, the next four hold 40 blanks each, and the sixth holds
  // no value.
  const Porty want = {table::Value(std::string("STAR LC-15")), table::Value(blanks), table::Value(blanks),
                      table::Value(blanks), table::Value(blanks), std::nullopt};
  EXPECT_EQ(PORTY(), want);
}

}  // namespace
}  // namespace screen::testing

/*
 * Checks bnIni, which builds the main screen. It opens four unshadowed, unframed windows above the
 * base one, selects the last, and resets the layout fields. It also blanks the screen in the
 * colour current beforehand and takes the standard and shadow colours from KOLORY entries 8 and 9.
 * SetUp fills those entries along with the wait-box entry.
 */
#include "screen/layout.h"

#include "screen/alert.h"
#include "tests/screen/screen_fixture.h"

namespace screen::testing {
namespace {

class LayoutTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    KOLORY()[4] = "0/7";   // entry 5: wait box
    KOLORY()[7] = "15/0";  // entry 8: the colour after the layout
    KOLORY()[8] = "7/0";   // entry 9: shadows
  }
  void TearDown() override {
    // The help routine is shared state, so clearing it keeps one test's counter from being called
    // later.
    setHelpRoutine(nullptr);
    ScreenTest::TearDown();
  }
};

TEST_F(LayoutTest, WindowsGlobalsAndColours) {
  console::setColour("3/1");
  // Set before bnIni to show that the call resets it to 0.
  layout().nrHelpu = 9;
  bnIni();
  EXPECT_EQ(wselect(), 5);
  EXPECT_EQ(O_LICZ(), 5);
  EXPECT_EQ(wlastcol(), 77);
  EXPECT_EQ(wlastrow(), 22);
  EXPECT_EQ(OX(), 22);
  EXPECT_EQ(OY(), 2);
  const Layout& l = layout();
  EXPECT_EQ(l.oknoOpdol, 2);
  EXPECT_EQ(l.oknoNagl, 3);
  EXPECT_EQ(l.oknoGl, 4);
  EXPECT_EQ(l.oknoMes, 5);
  EXPECT_TRUE(l.trescDol.empty());
  EXPECT_FALSE(l.trescNagl);
  EXPECT_EQ(l.nrHelpu, 0);
  EXPECT_EQ(l.nrStacji, 1);
  EXPECT_EQ(l.katbaz, "");

  // Windows 2-5 in order: row 24, row 1, rows 2-23, and row 22 from column 2 to 77.
  const int rects[4][4] = {{24, 0, 24, 79}, {1, 0, 1, 79}, {2, 0, 23, 79}, {22, 2, 22, 77}};
  for (int i = 0; i < 4; ++i) {
    const Window& w = TAB_OKNA()[i + 1];
    EXPECT_EQ((std::array<int, 4>{w.top, w.left, w.bottom, w.right}),
              (std::array<int, 4>{rects[i][0], rects[i][1], rects[i][2], rects[i][3]}));
    EXPECT_FALSE(w.shadow) << i;
    EXPECT_FALSE(w.framed) << i;
  }
  // The whole screen blank in the colour current before the layout.
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) ASSERT_EQ(console::cell(r, c), (console::Cell{' ', 0x13})) << r << "," << c;
  EXPECT_EQ(console::colourAttr(console::kStandard), 0x0F);
  EXPECT_EQ(K_CIENIA(), "7/0");
}

TEST_F(LayoutTest, WaitBoxAfterTheLayoutHasAShadow) {
  console::setColour("3/1");
  bnIni();
  int n = czekaj(std::string(28, 't'));
  // With five windows open, the wait box becomes window 6, and closing it returns the selection to
  // 5.
  EXPECT_EQ(n, 6);
  EXPECT_EQ(console::cell(15, 25).attr, 0x07);  // the shadow in entry 9's "7/0"
  EXPECT_EQ(console::cell(11, 59).attr, 0x07);
  EXPECT_EQ(console::cell(15, 24).attr, 0x13);  // the main area around it
  EXPECT_EQ(console::cell(16, 25).attr, 0x13);
  EXPECT_EQ(console::cell(10, 58).attr, 0x13);
  wselect(n);
  wclose();
  EXPECT_EQ(O_NR(), 5);
}

TEST_F(LayoutTest, F1IsBoundToTheHelpWindow) {
  bnIni();
  int helps = 0;
  setHelpRoutine([&] { ++helps; });
  ASSERT_TRUE(console::keyBinding(console::key::F1));
  keys->pushKeys("F1 Enter");
  // waitEventServingBindings runs the F1 binding, then returns the next key, Enter.
  EXPECT_EQ(console::waitEventServingBindings(), console::Event::keyOf(console::key::Enter));
  EXPECT_EQ(helps, 1);
  // The message box does not serve it.
  keys->pushKeys("F1 Enter");
  EXPECT_EQ(walert("x"), 1);
  EXPECT_EQ(helps, 1);
}

}  // namespace
}  // namespace screen::testing

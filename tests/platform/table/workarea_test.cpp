/*
 * Exercises the numbered work areas, which are global state reached through free functions. Each
 * area from 1 to 255 holds at most one open table under an upper-cased alias, and other areas'
 * tables are reachable by alias. Opening into a used area first closes what it held, and a failed
 * open leaves the area empty. SetUp builds two one-record tables whose nazwa field holds their own
 * relative name, so reading it shows which file an area holds.
 */
#include "platform/table/workarea.h"

#include <gtest/gtest.h>

#include "tests/platform/table/table_fixture.h"

namespace platform::table {
namespace {

class WorkAreaTest : public testing::TableDir {
 protected:
  void SetUp() override {
    TableDir::SetUp();
    // The subdirectory must exist before Table::create can write into it.
    std::filesystem::create_directory(at("dorv12"));
    for (const char* name : {"konf", "dorv12/baza"}) {
      Table::create(at(name), people());
      auto t = Table::open(at(name), OpenMode::Exclusive);
      t->appendBlank();
      t->setText("nazwa", name);
      // Closing releases the exclusive hold, so the tests can open both tables in either mode.
      t->close();
    }
  }
  void TearDown() override {
    // Areas outlive a test, so closing them all keeps open tables and exclusive holds from leaking
    // into the next one.
    closeAll();
    TableDir::TearDown();
  }
};

TEST_F(WorkAreaTest, AliasIsThePartAfterTheLastBackslash) {
  struct Case {
    const char* alias;
    const char* expect;
  };
  // The alias is the upper-cased text after the last backslash, and an empty alias falls back to
  // the file name, so "" gives BAZA. The path itself uses backslashes and still opens.
  const Case cases[] = {{"dorv12\\baza", "BAZA"}, {"nast", "NAST"}, {"a\\b\\Zro", "ZRO"}, {"", "BAZA"}};
  for (const Case& c : cases) {
    // Area 3 is reused for every case, so each open also closes the previous case's table.
    selectArea(3);
    ASSERT_EQ(useArea(dir_ + "\\dorv12\\baza", c.alias, OpenMode::Shared), OpenStatus::Open);
    EXPECT_EQ(areaAlias(3), c.expect) << c.alias;
    EXPECT_EQ(aliasArea(c.expect), 3);
  }
}

TEST_F(WorkAreaTest, AreasHoldOneTableEachAndReachOthersByAlias) {
  EXPECT_EQ(currentArea(), 1);
  selectArea(8);
  ASSERT_EQ(useArea(at("konf"), "konf", OpenMode::Shared), OpenStatus::Open);
  selectArea(255);
  ASSERT_EQ(useArea(at("dorv12/baza"), "dorv12\\baza", OpenMode::Exclusive), OpenStatus::Open);
  EXPECT_TRUE(areaUsed(8));
  EXPECT_FALSE(areaUsed(9));
  // The nazwa field is 56 wide and padded, so only the length of the stored name is compared.
  EXPECT_EQ(current().text("nazwa").substr(0, 11), "dorv12/baza");
  // Another area's fields through its alias, without selecting it.
  ASSERT_NE(aliasTable("KONF"), nullptr);
  // Alias lookup ignores case and leaves the current area unchanged.
  EXPECT_EQ(aliasTable("Konf")->text("nazwa").substr(0, 4), "konf");
  EXPECT_EQ(currentArea(), 255);
  EXPECT_EQ(aliasTable("nieznany"), nullptr);

  // Opening into a used area closes what it held: the exclusive hold ends.
  ASSERT_EQ(useArea(at("konf"), "", OpenMode::Shared), OpenStatus::Open);
  EXPECT_EQ(areaAlias(255), "KONF");
  selectArea(9);
  // This exclusive open succeeds only because area 255 no longer holds baza.
  EXPECT_EQ(useArea(at("dorv12/baza"), "", OpenMode::Exclusive), OpenStatus::Open);

  closeArea(8);
  EXPECT_FALSE(areaUsed(8));
  closeAll();
  // After all areas are closed, the current area is back to 1.
  EXPECT_EQ(currentArea(), 1);
  for (int a : {8, 9, 255}) EXPECT_FALSE(areaUsed(a));
}

TEST_F(WorkAreaTest, SharingConflictLeavesTheAreaEmpty) {
  selectArea(2);
  ASSERT_EQ(useArea(at("konf"), "", OpenMode::Exclusive), OpenStatus::Open);
  selectArea(3);
  ASSERT_EQ(useArea(at("dorv12/baza"), "", OpenMode::Shared), OpenStatus::Open);
  // Area 2 holds konf exclusively, so the shared open fails. The attempt has already closed baza
  // in area 3, so that area ends empty.
  EXPECT_EQ(useArea(at("konf"), "", OpenMode::Shared), OpenStatus::SharingConflict);
  EXPECT_FALSE(areaUsed(3));
  // With the current area empty, current() fails instead of returning a table.
  EXPECT_EQ(testing::failureOf([] { current(); }), FailureKind::Other);
  EXPECT_EQ(testing::failureOf([&] { useArea(at("brak"), "", OpenMode::Shared); }), FailureKind::Missing);
  // 255 is the highest area number.
  EXPECT_EQ(testing::failureOf([] { selectArea(256); }), FailureKind::Other);
}

}  // namespace
}  // namespace platform::table

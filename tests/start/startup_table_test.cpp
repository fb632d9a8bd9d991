/*
 * Tests the startup table pieces. metsys runs the leading steps in order up to a count and stops
 * at the first step that yields false; menuprog builds a one-row exit menu; astarty has ten steps,
 * and the tool's own testprogdb and paramprog steps yield true. The steps made by recording append
 * their 1-based position to a log, so each case can compare which steps ran.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "start/startup_table.h"
#include "text/tilde.h"

namespace start {
namespace {

// A table of steps that record their number when run and yield `results`.
StartupTable recording(std::vector<int>& ran, const std::vector<bool>& results) {
  StartupTable steps;
  for (std::size_t i = 0; i < results.size(); ++i) {
    // ran is captured by reference, so the caller's vector must outlive the steps; the index and
    // the result are copied.
    steps.push_back([&ran, i, r = results[i]] {
      ran.push_back(static_cast<int>(i) + 1);
      return r;
    });
  }
  return steps;
}

TEST(Metsys, RunsTheLeadingStepsInOrderUntilOneFails) {
  struct Case {
    std::vector<bool> results;
    int count;
    bool result;
    std::vector<int> ran;
  };
  const std::vector<bool> allTrue(10, true);
  std::vector<bool> fourFails(10, true);
  fourFails[3] = false;
  // A count of 0 runs the whole table, 12 runs all 10 steps without going past the end, and -1
  // runs none yet still yields true.
  const Case cases[] = {
      {allTrue, 9, true, {1, 2, 3, 4, 5, 6, 7, 8, 9}},  // the run's count: step 10 never
      {allTrue, 0, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},  // 0: the whole table
      {fourFails, 9, false, {1, 2, 3, 4}},  // steps after a failing one do not run
      {allTrue, 3, true, {1, 2, 3}},
      {allTrue, 12, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {allTrue, -1, true, {}},
  };
  for (const Case& c : cases) {
    std::vector<int> ran;
    StartupTable steps = recording(ran, c.results);
    // The result is false only when a step that ran yielded false.
    EXPECT_EQ(metsys(MenuTable{}, steps, c.count), c.result) << c.count;
    EXPECT_EQ(ran, c.ran) << c.count;
  }
}

TEST(Menuprog, BuildsTheOneRowMenuTable) {
  MenuTable menu = menuprog();
  ASSERT_EQ(menu.size(), 1u);
  const MenuRow& row = menu[0];
  EXPECT_EQ(row.label, text::polek("Wyj~scie"));
  EXPECT_EQ(row.hotLetter, "W");
  EXPECT_EQ(row.hotPosition, 1);
  EXPECT_EQ(row.description, text::polek("Wyj~scie z modyfikatora"));
  EXPECT_EQ(row.helpTopic, 9001);
  ASSERT_TRUE(row.action);
  EXPECT_EQ(row.action(), -1);
  EXPECT_TRUE(row.enabled);
}

TEST(Astarty, HasTenStepsAndTheToolsOwnStepsYieldTrue) {
  EXPECT_EQ(astarty().size(), 10u);
  // Both steps yield true with no tables or variables set up.
  EXPECT_TRUE(testprogdb());
  EXPECT_TRUE(paramprog());
}

}  // namespace
}  // namespace start

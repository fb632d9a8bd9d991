#include <gtest/gtest.h>

#include <string>

#include "start/version_gate.h"

namespace start {
namespace {

// "n1 n2 ... 68 " with every number in two characters and a blank after it.
std::string listFrom(int first) {
  std::string s;
  for (int n = first; n <= 68; ++n) {
    if (n < 10) s += ' ';
    s += std::to_string(n) + ' ';
  }
  return s;
}

struct GateCase {
  const char* version;
  bool passes;
};

TEST(VersionGate, PassesWhatOccursInsideZwer) {
  const GateCase cases[] = {
      {"68.00", true}, {"68.01", true}, {"68.02", true}, {"68.03", true}, {"68.04", true},
      // A substring test: these pass too.
      {"68", true}, {"01-68", true}, {"8.0", true}, {"-", true}, {"68.00-68.01-68.02-68.03-68.04", true},
      {"68.05", false}, {"6800", false}, {"68.04 ", false}, {"", false}, {"66.10", false},
      {"69.00", false}, {"7.15", false}, {"68.4", false},
  };
  for (const GateCase& c : cases) EXPECT_EQ(passesGate(c.version), c.passes) << '"' << c.version << '"';
}

TEST(VersionGate, ListsTheVersionsToUpgradeThrough) {
  struct ListCase {
    const char* version;
    std::string list;
  };
  const ListCase cases[] = {
      {"66.10", "67 68 "},  // six characters
      {"69.00", ""},
      {"68.05", ""},
      {"7.15", listFrom(8)},
      {"", listFrom(1)},      // no full stop: major number 0
      {"6800", listFrom(1)},  // no full stop either
      {"x.10", listFrom(1)},  // does not begin with a number
      {" 67.3", "68 "},        // leading blanks are read over
      {"-2.0", "-1  0" + std::string(" ") + listFrom(1)},
  };
  for (const ListCase& c : cases) EXPECT_EQ(xxkom(c.version), c.list) << '"' << c.version << '"';
  EXPECT_EQ(xxkom("").size(), 204u);
  EXPECT_EQ(listFrom(8).substr(0, 6), " 8  9 ");
}

TEST(VersionGate, ADamagedHugeNegativeVersionStillGivesAShortList) {
  std::string list = xxkom("-99999999999.1");
  EXPECT_EQ(list.substr(0, 3), "-9 ");
  EXPECT_EQ(list.size(), 3u * (68 + 9 + 1));
}

TEST(VersionGate, RefusalHasTheTwoLinesExactly) {
  EXPECT_EQ(refusalText("66.10"), "Wersja bazy:66.10;Wykonaj modyfikacje do wersji 67 68 ");
  EXPECT_EQ(refusalText("69.00"), "Wersja bazy:69.00;Wykonaj modyfikacje do wersji ");
  EXPECT_EQ(refusalText("7.15"), "Wersja bazy:7.15;Wykonaj modyfikacje do wersji " + listFrom(8));
  EXPECT_EQ(refusalText(""), "Wersja bazy:;Wykonaj modyfikacje do wersji " + listFrom(1));
}

}  // namespace
}  // namespace start

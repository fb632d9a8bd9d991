/*
 * Tests the tilde notation. polon resolves the whole text in one pass: a tilde before one of nine
 * letters, in either case, becomes that Polish letter from the selector's table, and other tildes
 * are dropped. polo resolves a single tilde given the text after it and a letterTable. polek and
 * poldr take their selector from POL1 and POL2, so the fixture clears the memvar store around each
 * test.
 */
#include "text/tilde.h"

#include "platform/memvar/store.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using platform::memvar::Value;

class TildeTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::memvar::releaseAll(); }
  void TearDown() override { platform::memvar::releaseAll(); }
};

TEST_F(TildeTest, EveryLetterInEveryCodePage) {
  // With selector 1, ~Z gives 0xA1 and ~X gives 0xA0, the Mazovia Ż and Ź. With selector 0 or an
  // unknown selector, both fold to Z.
  const std::string in = "~A~a~C~c~E~e~L~l~N~n~O~o~S~s~Z~z~X~x";
  struct Case {
    int selector;
    std::string out;
  } cases[] = {
      {1, "\x8F\x86\x95\x8D\x90\x91\x9C\x92\xA5\xA4\xA3\xA2\x98\x9E\xA1\xA7\xA0\xA6"},
      {2, "\xA4\xA5\x8F\x86\xA8\xA9\x9D\x88\xE3\xE4\xE0\xA2\x97\x98\xBD\xBE\x8D\xAB"},
      {3, "\xA5\xB9\xC6\xE6\xCA\xEA\xA3\xB3\xD1\xF1\xD3\xF3\x8C\x9C\xAF\xBF\x8F\x9F"},
      {0, "AaCcEeLlNnOoSsZzZz"},
      {9, "AaCcEeLlNnOoSsZzZz"},
      {-1, "AaCcEeLlNnOoSsZzZz"},
  };
  for (const Case& c : cases) EXPECT_EQ(text::polon(in, c.selector), c.out) << c.selector;
}

TEST_F(TildeTest, TildesBeforeOtherCharactersAndAtTheEnd) {
  struct Case {
    const char* in;
    int selector;
    const char* out;
  } cases[] = {
      {"B~l~ad w zbiorach.", 2, "B\x88\xA5" "d w zbiorach."},
      {"B~l~ad w zbiorach.", 1, "B\x92\x86" "d w zbiorach."},
      {"B~l~ad w zbiorach.", 3, "B\xB3\xB9" "d w zbiorach."},
      {"B~l~ad w zbiorach.", 0, "Blad w zbiorach."},
      {"B~l~ad w zbiorach.", 9, "Blad w zbiorach."},
      {"PA~XDZIERNIK", 2, "PA\x8D" "DZIERNIK"},
      {"abc~", 2, "abc"},
      {"~", 1, ""},
      {"~~a", 2, "\xA5"},
      {"~~", 3, ""},
      {"~ x", 0, " x"},
      {"~ x", 2, " x"},
      {"zasi~kowa", 2, "zasikowa"},
      {"~1~t~.", 1, "1t."},
      {"~\x8F", 2, "\x8F"},
      {"bie~z~. mies", 2, "bie\xBE. mies"},
      {"~~~~z", 1, "\xA7"},
      {"bez tyld \xA5\x80", 2, "bez tyld \xA5\x80"},
      {"", 2, ""},
  };
  // A run of tildes acts as one ("~~~~z" gives a single letter). A tilde before a character
  // outside the set, or at the end, is dropped and the character is kept.
  for (const Case& c : cases) EXPECT_EQ(text::polon(c.in, c.selector), c.out) << c.in << " / " << c.selector;
}

// The notation resolved literally: split at the first tilde, resolve it
// with polo, and start again, until no tilde is left.
std::string resolveOneByOne(std::string s, int selector) {
  size_t t;
  // Each round hands polo the text after the leftmost tilde; polo's result replaces that tilde and
  // everything after it.
  while ((t = s.find('~')) != std::string::npos)
    s = s.substr(0, t) + text::polo(std::string_view(s).substr(t + 1), text::letterTable(selector));
  return s;
}

TEST_F(TildeTest, OnePassGivesWhatResolvingTildeAfterTildeGives) {
  const std::string alphabet = "~~~aAxXzZ .1\x8F";
  // The fixed seed makes the 3000 texts the same on every run, so a failure can be reproduced.
  std::mt19937 rng(42);
  for (int n = 0; n < 3000; ++n) {
    std::string s;
    int len = static_cast<int>(rng() % 12);
    for (int i = 0; i < len; ++i) s += alphabet[rng() % alphabet.size()];
    for (int sel : {0, 1, 2, 3}) {
      std::string out = text::polon(s, sel);
      ASSERT_EQ(out, resolveOneByOne(s, sel)) << s << " / " << sel;
      // Each tilde disappears and every other byte gives one byte, so the length falls by the
      // number of tildes.
      ASSERT_EQ(out.size(), s.size() - std::count(s.begin(), s.end(), '~'));
    }
  }
}

TEST_F(TildeTest, PolekAndPoldrReadTheirSelectorAtEveryCall) {
  EXPECT_EQ(text::polek("~l"), "l");  // no POL1 yet: plain letters
  platform::memvar::setPublic("POL1", Value::integer(1));
  platform::memvar::setPublic("POL2", Value::integer(3));
  EXPECT_EQ(text::polek("~L"), "\x9C");
  EXPECT_EQ(text::poldr("~L"), "\xA3");
  // assign changes POL1 in place, and the next polek call already sees the new value.
  platform::memvar::assign("POL1", Value::integer(2));
  EXPECT_EQ(text::polek("~L"), "\x9D");
  platform::memvar::assign("POL1", Value::number(2.5, 1, 1));
  // A non-integral POL1 gives the plain letter, as when no POL1 exists.
  EXPECT_EQ(text::polek("~L"), "L");
}

}  // namespace

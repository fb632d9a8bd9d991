#include "tools/sample/polish.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "convert/maz2lat.h"

namespace sample {
namespace {

TEST(PolishText, LettersTakeTheirBytesInBothCodePages) {
  PolishText t = polish("Łódź Ąę");
  EXPECT_EQ(t.mazovia, "\x9C\xA2" "d\xA6 \x8F\x91");
  EXPECT_EQ(t.cp852, "\x9D\xA2" "d\xAB \xA4\xA9");
  EXPECT_THROW(polish("Müller"), std::invalid_argument);  // not a Polish letter
}

// Every source text is made of ASCII and Polish letters only, and the
// converter's letter table turns its Mazovia form into its 852 form.
TEST(PolishText, EveryPoolTextConvertsAsTheConverterDoes) {
  std::set<std::string> letters;
  for (Pool p : {Pool::Surname, Pool::FirstName, Pool::Place, Pool::Street, Pool::Region, Pool::Bank,
                 Pool::Company, Pool::Phrase, Pool::Job, Pool::Sentence}) {
    for (std::string_view s : pool(p)) {
      PolishText t = polish(s);
      ASSERT_EQ(t.mazovia.size(), t.cp852.size()) << s;
      EXPECT_EQ(convert::maz2lat(t.mazovia), t.cp852) << s;
    }
  }
  for (std::string_view l : polishLetters()) {
    EXPECT_EQ(polish(l).mazovia.size(), 1u) << l;
    letters.insert(polish(l).mazovia);
  }
  EXPECT_EQ(letters.size(), 18u);
  // The pangrams hold all 18.
  std::string both = polish(kPangram).mazovia + polish(kPangramUpper).mazovia;
  for (const std::string& l : letters) EXPECT_NE(both.find(l), std::string::npos);
}

TEST(Rng, SameSeedSameSequence) {
  Rng a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    uint64_t x = a.next();
    EXPECT_EQ(x, b.next());
    differs = differs || x != c.next();
  }
  EXPECT_TRUE(differs);
  EXPECT_NE(mixSeed(1, "dorv1\\baza"), mixSeed(1, "dorv2\\baza"));
  // Fixed values: an office made elsewhere from the same seed is the same.
  EXPECT_EQ(Rng(0).next(), 0xE220A8397B1DCDAFull);
}

}  // namespace
}  // namespace sample

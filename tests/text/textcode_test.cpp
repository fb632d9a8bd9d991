/*
 * Tests the text code. inkodp and inkodh turn plain bytes into codes whose byte order follows the
 * Polish alphabet, outkodp and outkodh turn codes back into text, and duzep, malep, duzeh and
 * maleh change letter case directly on coded text. The selector picks the code page: on encode, 2
 * reads code page 852 and the other tested values read Mazovia; on decode, 0 and 3 fold Polish
 * letters to plain ones. When no selector is passed, defaultSelector reads NPOLLIT from the memvar
 * store, so the fixture clears that store around each test.
 */
#include "text/textcode.h"

#include "platform/memvar/store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::memvar::Value;

// The 35 letters of the alphabet in Polish order, in each code page.
const std::string kUpperMazovia =
    "A\x8F" "BC\x95" "DE\x90" "FGHIJKL\x9C" "MN\xA5" "O\xA3" "PQRS\x98" "TUVWXYZ\xA0\xA1";
const std::string kLowerMazovia =
    "a\x86" "bc\x8D" "de\x91" "fghijkl\x92" "mn\xA4" "o\xA2" "pqrs\x9E" "tuvwxyz\xA6\xA7";
const std::string kUpperCp852 =
    "A\xA4" "BC\x8F" "DE\xA8" "FGHIJKL\x9D" "MN\xE3" "O\xE0" "PQRS\x97" "TUVWXYZ\x8D\xBD";
const std::string kLowerCp852 =
    "a\xA5" "bc\x86" "de\xA9" "fghijkl\x88" "mn\xE4" "o\xA2" "pqrs\x98" "tuvwxyz\xAB\xBE";
// What the folding decode gives for them.
const std::string kUpperFolded = "AABCCDEEFGHIJKLLMNNOOPQRSSTUVWXYZZZ";
// Position i of kUpperFolded + kLowerFolded matches position i of the letter strings above; the
// folding check looks letters up by that position.
const std::string kLowerFolded = "aabccdeefghijkllmnnoopqrsstuvwxyzzz";

// The encode tables, bytes 0x20 to 0xFF, one row per 16 plain bytes.
// Stored data depends on these exact codes: they must never change.
const char* const kEncodeMazovia[] = {
    "20 71 72 73 74 75 76 77 78 79 7A 7B 7C 7D 7E 7F",  // 20
    "21 22 23 24 25 26 27 28 29 2A 80 81 82 83 84 85",  // 30
    "86 2B 2D 2E 30 31 33 34 35 36 37 38 39 3B 3C 3E",  // 40
    "40 41 42 43 45 46 47 48 49 4A 4B 87 88 89 8A 8B",  // 50
    "8C 4E 50 51 53 54 56 57 58 59 5A 5B 5C 5E 5F 61",  // 60
    "63 64 65 66 68 69 6A 6B 6C 6D 6E 8D 8E 8F 90 91",  // 70
    "92 93 94 95 96 97 4F 98 99 9A 9B 9C 9D 52 9E 2C",  // 80
    "32 55 5D 9F A0 2F A1 A2 44 A3 A4 A5 3A A6 67 A7",  // 90
    "4C 4D 62 3F 60 3D 6F 70 A8 A9 AA AB AC AD AE AF",  // A0
    "B0 B1 B2 B3 B4 B5 B6 B7 B8 B9 BA BB BC BD BE BF",  // B0
    "C0 C1 C2 C3 C4 C5 C6 C7 C8 C9 CA CB CC CD CE CF",  // C0
    "D0 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA DB DC DD DE DF",  // D0
    "E0 E1 E2 E3 E4 E5 E6 E7 E8 E9 EA EB EC ED EE EF",  // E0
    "F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF",  // F0
};
const char* const kEncodeCp852[] = {
    "20 71 72 73 74 75 76 77 78 79 7A 7B 7C 7D 7E 7F",  // 20
    "21 22 23 24 25 26 27 28 29 2A 80 81 82 83 84 85",  // 30
    "86 2B 2D 2E 30 31 33 34 35 36 37 38 39 3B 3C 3E",  // 40
    "40 41 42 43 45 46 47 48 49 4A 4B 87 88 89 8A 8B",  // 50
    "8C 4E 50 51 53 54 56 57 58 59 5A 5B 5C 5E 5F 61",  // 60
    "63 64 65 66 68 69 6A 6B 6C 6D 6E 8D 8E 8F 90 91",  // 70
    "92 93 94 95 96 97 52 98 5D 99 9A 9B 9C 4C 9D 2F",  // 80
    "9E 9F A0 A1 A2 A3 A4 44 67 A5 A6 A7 A8 3A A9 AA",  // 90
    "AB AC 62 AD 2C 4F AE AF 32 55 B0 6F B1 B2 B3 B4",  // A0
    "B5 B6 B7 B8 B9 BA BB BC BD BE BF C0 C1 4D 70 C2",  // B0
    "C3 C4 C5 C6 C7 C8 C9 CA CB CC CD CE CF D0 D1 D2",  // C0
    "D3 D4 D5 D6 D7 D8 D9 DA DB DC DD DE DF E0 E1 E2",  // D0
    "3F E3 E4 3D 60 E5 E6 E7 E8 E9 EA EB EC ED EE EF",  // E0
    "F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF",  // F0
};

// Byte b sits at index b, so once the text is coded, at(coded, b) is the code of b.
std::string allBytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

// The cast keeps bytes above 0x7F at 128 to 255, so they compare against hex codes instead of
// becoming negative.
unsigned char at(const std::string& s, size_t i) { return static_cast<unsigned char>(s[i]); }

class TextCodeTest : public ::testing::Test {
 protected:
  // A leftover NPOLLIT would change the default selector and so every call made without one.
  void SetUp() override { platform::memvar::releaseAll(); }
  void TearDown() override { platform::memvar::releaseAll(); }
};

TEST_F(TextCodeTest, EncodeTablesAreExactlyTheRecordedOnes) {
  for (int sel : {1, 2}) {
    const char* const* rows = sel == 1 ? kEncodeMazovia : kEncodeCp852;
    std::string coded = text::inkodh(allBytes(), sel);
    for (int b = 0x20; b < 256; ++b) {
      // Picks two hex digits by row and column. For b = 0x4C: row (0x4C - 0x20) / 16 = 2, the "40"
      // row; offset 3 * 12 = 36, which reads "39". Bytes below 0x20 are checked by the next test.
      unsigned expected = std::stoul(std::string(rows[(b - 0x20) / 16] + 3 * (b % 16), 2), nullptr, 16);
      EXPECT_EQ(at(coded, b), expected) << "selector " << sel << " byte " << b;
    }
  }
}

TEST_F(TextCodeTest, EncodeTablesAreOneToOneAboveTheBlankAndKeepControls) {
  for (int sel : {0, 1, 2, 7}) {
    std::string coded = text::inkodp(allBytes(), sel);
    ASSERT_EQ(coded.size(), 256u);
    std::vector<bool> seen(256);
    for (int b = 0; b < 256; ++b) {
      // Bytes up to and including the blank code to themselves, so controls and padding keep their
      // place.
      if (b <= 0x20) {
        EXPECT_EQ(at(coded, b), b) << "control " << b;
        continue;
      }
      EXPECT_GT(at(coded, b), 0x20) << b;
      // There are 223 bytes above 0x20 and 223 codes from 0x21 to 0xFF. Distinct codes that are
      // all above 0x20 therefore make the encode a one-to-one map onto that range.
      EXPECT_FALSE(seen[at(coded, b)]) << "code used twice: " << b;
      seen[at(coded, b)] = true;
    }
  }
  // Any selector but 2 codes Mazovia text.
  EXPECT_EQ(text::inkodp(allBytes(), 0), text::inkodp(allBytes(), 1));
  EXPECT_EQ(text::inkodp(allBytes(), 3), text::inkodp(allBytes(), 1));
  EXPECT_NE(text::inkodp(allBytes(), 2), text::inkodp(allBytes(), 1));
}

TEST_F(TextCodeTest, EveryByteRoundTripsThroughEncodeAndDecode) {
  for (int sel : {1, 2}) {
    // Because encode is one-to-one on all 256 bytes, decode must undo it in both orders.
    EXPECT_EQ(text::outkodp(text::inkodp(allBytes(), sel), sel), allBytes()) << sel;
    EXPECT_EQ(text::inkodp(text::outkodp(allBytes(), sel), sel), allBytes()) << sel;
  }
}

TEST_F(TextCodeTest, SevenBitCharactersAndPolishLettersCodeAlikeInBothCodePages) {
  std::string ascii;
  for (int b = 0; b < 128; ++b) ascii += static_cast<char>(b);
  // The same letter in either code page gets the same code, so keys built from Mazovia and from
  // code page 852 data sort alike.
  EXPECT_EQ(text::inkodp(ascii, 1), text::inkodp(ascii, 2));
  EXPECT_EQ(text::inkodp(kUpperMazovia + kLowerMazovia, 1),
            text::inkodp(kUpperCp852 + kLowerCp852, 2));
}

TEST_F(TextCodeTest, CodesFollowThePolishAlphabet) {
  std::string digits = text::inkodp("0123456789", 2);
  std::string upper = text::inkodp(kUpperCp852, 2);
  std::string lower = text::inkodp(kLowerCp852, 2);
  // Digits take 0x21 to 0x2A. The 35 upper-case letters take 0x2B to 0x4D. Each lower-case letter
  // is 0x23 (35) above its upper-case form, giving 0x4E to 0x70. For example, a is 0x2B + 0x23 =
  // 0x4E.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(at(digits, i), 0x21 + i);
  for (int i = 0; i < 35; ++i) {
    EXPECT_EQ(at(upper, i), 0x2B + i) << i;
    EXPECT_EQ(at(lower, i), at(upper, i) + 0x23) << i;
  }
  // Everything else comes after the lower-case letters.
  std::string coded = text::inkodp(allBytes(), 1);
  std::string letters = "0123456789" + kUpperMazovia + kLowerMazovia;
  for (int b = 0x21; b < 256; ++b) {
    if (letters.find(static_cast<char>(b)) == std::string::npos) {
      // 0x71 is the first code after the last lower-case letter (0x70).
      EXPECT_GE(at(coded, b), 0x71) << b;
    }
  }

  auto code = [](const char* mazovia) { return text::inkodp(mazovia, 1); };
  EXPECT_LT(code("A"), code("\x8F"));       // A < Ą
  EXPECT_LT(code("\x8F"), code("B"));       // Ą < B
  EXPECT_LT(code("L"), code("\x9C"));       // L < Ł
  EXPECT_LT(code("\x9C"), code("M"));       // Ł < M
  EXPECT_LT(code("Z"), code("\xA0"));       // Z < Ź
  EXPECT_LT(code("\xA0"), code("\xA1"));    // Ź < Ż
  EXPECT_LT(code("9"), code("A"));
  EXPECT_LT(code("\xA1"), code("a"));       // Ż is the last upper-case letter
  // The blank codes to 0x20, which is below every letter code, so the shorter padded name sorts
  // first.
  EXPECT_LT(code("Kowal "), code("Kowalski"));  // a padded field sorts first
}

TEST_F(TextCodeTest, FoldingDecodeDiffersFromCodePage852OnlyAtPolishLetters) {
  std::string codes = allBytes();
  std::string cp852 = text::outkodp(codes, 2);
  std::string folded = text::outkodp(codes, 0);
  // Selector 3 decodes exactly as the folding selector 0 does.
  EXPECT_EQ(text::outkodp(codes, 3), folded);
  std::string letterCodes = text::inkodp(kUpperCp852 + kLowerCp852, 2);
  for (int b = 0; b < 256; ++b) {
    // The position of b among the 70 letter codes selects its folded letter. Any byte not found
    // must decode as it does in code page 852.
    size_t letter = letterCodes.find(static_cast<char>(b));
    if (letter == std::string::npos) {
      EXPECT_EQ(folded[b], cp852[b]) << b;
    } else {
      EXPECT_EQ(folded[b], (kUpperFolded + kLowerFolded)[letter]) << b;
    }
  }
  // Łódź in Mazovia, coded, decoded without a Polish code page.
  EXPECT_EQ(text::outkodp(text::inkodp("\x9C\xA2" "d\xA6", 1), 0), "Lodz");
}

TEST_F(TextCodeTest, CaseChangeInsideTheCode) {
  std::string upper = text::inkodp(kUpperMazovia, 1);
  std::string lower = text::inkodp(kLowerMazovia, 1);
  // Case change maps codes to codes, so coded text can be compared without regard to case. Applied
  // twice it changes nothing further.
  EXPECT_EQ(text::duzep(lower), upper);
  EXPECT_EQ(text::duzep(upper), upper);
  EXPECT_EQ(text::malep(upper), lower);
  EXPECT_EQ(text::malep(text::duzep(lower)), lower);
  EXPECT_EQ(text::duzep(text::inkodp("\x92", 1)), text::inkodp("\x9C", 1));  // ł -> Ł

  // Digits, blanks, controls and other characters stay.
  std::string others = text::inkodp(" \n0123456789.,-/()%", 1);
  EXPECT_EQ(text::duzep(others), others);
  EXPECT_EQ(text::malep(others), others);

  // Plain bytes that equal letter codes change all the same.
  EXPECT_EQ(text::duzep("N"), "+");  // 0x4E is the code of a
  EXPECT_EQ(text::maleh("+"), "N");
  // Each of these gives an empty text for an empty input.
  for (auto f : {text::inkodp, text::outkodp, text::duzep, text::malep})
    EXPECT_EQ(f(""), "");
}

TEST_F(TextCodeTest, BufferWorkersMatchTheTextFormsAlsoInPlace) {
  const std::string plain = "Kowalski \x9C\xA2" "d\xA6 12";
  for (int sel : {0, 1, 2}) {
    std::string buf = plain;
    // The buffer form writes into the storage of its own input. It must give the same bytes as the
    // text form even when input and output overlap.
    text::inkodh(buf, sel, buf.data());
    EXPECT_EQ(buf, text::inkodh(plain, sel));
    std::string coded = buf;
    text::duzeh(buf, buf.data());
    EXPECT_EQ(buf, text::duzeh(coded));
    text::maleh(buf, buf.data());
    EXPECT_EQ(buf, text::maleh(text::duzeh(coded)));
    // Filling with '?' makes any byte the worker leaves unwritten show up as a mismatch.
    std::string out(coded.size(), '?');
    text::outkodh(coded, sel, out.data());
    EXPECT_EQ(out, text::outkodh(coded, sel));
  }
}

TEST_F(TextCodeTest, DefaultSelectorComesFromNpollitWhenItHoldsANumber) {
  std::string ltext = "\x9C\x88";  // Ł in Mazovia, ł in code page 852
  // No NPOLLIT: Mazovia encode, folding decode.
  EXPECT_EQ(text::defaultSelector(), 0);
  EXPECT_EQ(text::inkodp(ltext), text::inkodp(ltext, 1));
  EXPECT_EQ(text::outkodp(text::inkodp("\x9C", 1)), "L");

  platform::memvar::setPublic("NPOLLIT", Value::integer(2));
  EXPECT_EQ(text::inkodp(ltext), text::inkodp(ltext, 2));
  // 0x9D is Ł in the code page 852 alphabet above.
  EXPECT_EQ(text::outkodp(text::inkodp("\x9C", 1)), "\x9D");

  // Only a numeric NPOLLIT counts; the text "2" leaves the default at 0.
  platform::memvar::setPublic("NPOLLIT", Value::text("2"));  // not a number
  EXPECT_EQ(text::defaultSelector(), 0);
  EXPECT_EQ(text::inkodp(ltext), text::inkodp(ltext, 1));

  {
    // The routine scope lets a private NPOLLIT of 1 hide the public text value until the block
    // ends. With 1, decoding gives the Mazovia Ł back.
    platform::memvar::Routine r;
    platform::memvar::setPrivate("NPOLLIT", Value::integer(1));
    EXPECT_EQ(text::outkodp(text::inkodp("\x9C", 1)), "\x9C");
  }
  // 2.5 is not taken as 2: the decode still folds, just as with no NPOLLIT.
  platform::memvar::setPublic("NPOLLIT", Value::number(2.5, 1, 1));
  EXPECT_EQ(text::outkodp(text::inkodp("\x9C", 1)), "L");
}

}  // namespace

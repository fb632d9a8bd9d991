/*
 * Builds at compile time the byte tables of the text code from one alphabet list that holds each
 * letter's Mazovia and code-page-852 bytes in Polish order, then maps texts through them one byte
 * at a time. Encode tables give codes to digits, then letters, then every other byte above the
 * blank. Decode tables invert them, and a folded one sends letter codes to ASCII base letters.
 * Case tables shift letter codes, and the entry points pick a table by selector, with NPOLLIT as
 * the default.
 */
#include "text/textcode.h"

#include <array>
#include <cstdint>

#include "text/run_variables.h"

namespace text {

namespace {

constexpr uint8_t kFirstDigit = 0x21;
// Upper-case letter codes run from 0x2B to 0x4D and lower-case ones from 0x4E to 0x70 (0x2B + 34 +
// 0x23). So 0x71 is the first code left for other bytes.
constexpr uint8_t kFirstUpper = 0x2B;
constexpr uint8_t kLowerOffset = 0x23;
constexpr uint8_t kFirstOther = 0x71;
constexpr int kLetters = 35;

// The alphabet in Polish order: the base letter a folded letter decodes to,
// then the upper-case and lower-case letter in each code page.
struct Letter {
  char base;
  uint8_t mazUpper, mazLower, cpUpper, cpLower;
};

// Index i is the letter's place in Polish order and becomes its code 0x2B + i. For example, Ą at
// index 1 gets 0x2C and ą gets 0x4F, whichever code page the byte came from.
constexpr Letter kAlphabet[kLetters] = {
    // base  Mazovia       code page 852
    {'A', 'A', 'a', 'A', 'a'},
    {'A', 0x8F, 0x86, 0xA4, 0xA5},  // Ą ą
    {'B', 'B', 'b', 'B', 'b'},
    {'C', 'C', 'c', 'C', 'c'},
    {'C', 0x95, 0x8D, 0x8F, 0x86},  // Ć ć
    {'D', 'D', 'd', 'D', 'd'},
    {'E', 'E', 'e', 'E', 'e'},
    {'E', 0x90, 0x91, 0xA8, 0xA9},  // Ę ę
    {'F', 'F', 'f', 'F', 'f'},
    {'G', 'G', 'g', 'G', 'g'},
    {'H', 'H', 'h', 'H', 'h'},
    {'I', 'I', 'i', 'I', 'i'},
    {'J', 'J', 'j', 'J', 'j'},
    {'K', 'K', 'k', 'K', 'k'},
    {'L', 'L', 'l', 'L', 'l'},
    {'L', 0x9C, 0x92, 0x9D, 0x88},  // Ł ł
    {'M', 'M', 'm', 'M', 'm'},
    {'N', 'N', 'n', 'N', 'n'},
    {'N', 0xA5, 0xA4, 0xE3, 0xE4},  // Ń ń
    {'O', 'O', 'o', 'O', 'o'},
    {'O', 0xA3, 0xA2, 0xE0, 0xA2},  // Ó ó
    {'P', 'P', 'p', 'P', 'p'},
    {'Q', 'Q', 'q', 'Q', 'q'},
    {'R', 'R', 'r', 'R', 'r'},
    {'S', 'S', 's', 'S', 's'},
    {'S', 0x98, 0x9E, 0x97, 0x98},  // Ś ś
    {'T', 'T', 't', 'T', 't'},
    {'U', 'U', 'u', 'U', 'u'},
    {'V', 'V', 'v', 'V', 'v'},
    {'W', 'W', 'w', 'W', 'w'},
    {'X', 'X', 'x', 'X', 'x'},
    {'Y', 'Y', 'y', 'Y', 'y'},
    {'Z', 'Z', 'z', 'Z', 'z'},
    {'Z', 0xA0, 0xA6, 0x8D, 0xAB},  // Ź ź
    {'Z', 0xA1, 0xA7, 0xBD, 0xBE},  // Ż ż
};

using Table = std::array<uint8_t, 256>;

struct Tables {
  Table encodeMazovia, encodeCp852, decodeMazovia, decodeCp852, decodeFolded;
};

constexpr Table identity() {
  Table t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<uint8_t>(b);
  return t;
}

// The encode table of Mazovia or of code-page-852 text: digits, then the
// alphabet, then every byte left over in ascending order.
constexpr Table buildEncodeTable(bool cp852) {
  Table t = identity();
  // Marks the bytes already given a digit or letter code; bytes 0 to 0x20 keep themselves.
  bool coded[256] = {};
  auto set = [&](uint8_t plain, uint8_t code) {
    t[plain] = code;
    coded[plain] = true;
  };
  for (int d = 0; d < 10; ++d) set(static_cast<uint8_t>('0' + d), static_cast<uint8_t>(kFirstDigit + d));
  for (int i = 0; i < kLetters; ++i) {
    const Letter& l = kAlphabet[i];
    set(cp852 ? l.cpUpper : l.mazUpper, static_cast<uint8_t>(kFirstUpper + i));
    set(cp852 ? l.cpLower : l.mazLower, static_cast<uint8_t>(kFirstUpper + kLowerOffset + i));
  }
  // 223 bytes lie above the blank, and 80 of them get digit or letter codes. That leaves 143,
  // which fill 0x71 to 0xFF exactly, so next ends at 0x100.
  int next = kFirstOther;
  for (int b = 0x21; b < 256; ++b)
    if (!coded[b]) t[b] = static_cast<uint8_t>(next++);
  return t;
}

// Each code above the blank comes from exactly one byte, as the static_assert below checks, so
// every inv entry from 0x21 up is written once.
constexpr Table inverse(const Table& t) {
  Table inv = identity();
  for (int b = 0x21; b < 256; ++b) inv[t[b]] = static_cast<uint8_t>(b);
  return inv;
}

constexpr Tables buildTables() {
  Tables t{};
  t.encodeMazovia = buildEncodeTable(false);
  t.encodeCp852 = buildEncodeTable(true);
  t.decodeMazovia = inverse(t.encodeMazovia);
  t.decodeCp852 = inverse(t.encodeCp852);
  // Folded decoding is 852 decoding with the 70 letter codes overwritten. Upper-case codes give
  // the ASCII base letter and lower-case codes its small form, so 0x2C gives 'A' and 0x4F gives
  // 'a'.
  t.decodeFolded = t.decodeCp852;
  for (int i = 0; i < kLetters; ++i) {
    char base = kAlphabet[i].base;
    t.decodeFolded[kFirstUpper + i] = static_cast<uint8_t>(base);
    t.decodeFolded[kFirstUpper + kLowerOffset + i] = static_cast<uint8_t>(base - 'A' + 'a');
  }
  return t;
}

constexpr Tables kTables = buildTables();

// Every code above the blank is used exactly once: the tables are one to one.
constexpr bool oneToOne(const Table& t) {
  bool seen[256] = {};
  for (int b = 0x21; b < 256; ++b) {
    // A code at or below the blank, or one met twice, fails the check and so stops the build.
    if (t[b] <= 0x20 || seen[t[b]]) return false;
    seen[t[b]] = true;
  }
  return true;
}
static_assert(oneToOne(kTables.encodeMazovia) && oneToOne(kTables.encodeCp852));

// Byte i is read before byte i is written, so `out` may alias `in`.
void mapBytes(std::string_view in, const Table& t, char* out) {
  // Writes in.size() bytes and adds no terminator.
  for (size_t i = 0; i < in.size(); ++i)
    out[i] = static_cast<char>(t[static_cast<uint8_t>(in[i])]);
}

std::string mapBytes(std::string_view in, const Table& t) {
  std::string out(in.size(), '\0');
  mapBytes(in, t, out.data());
  return out;
}

const Table& encodeTable(int selector) {
  // Only 2 selects code page 852; 0, 1, 3 and every other value encode from Mazovia.
  return selector == 2 ? kTables.encodeCp852 : kTables.encodeMazovia;
}

const Table& decodeTable(int selector) {
  // 1 and 2 select their code page; every other value, 0 and 3 included, decodes with folded
  // letters.
  return selector == 1 ? kTables.decodeMazovia
       : selector == 2 ? kTables.decodeCp852
                       : kTables.decodeFolded;
}

// Moves only the letter codes, by 0x23 up or down. For example, the upper-case table turns 0x4F
// into 0x2C, and all other bytes stay.
constexpr Table caseTable(bool toUpper) {
  Table t = identity();
  for (int i = 0; i < kLetters; ++i) {
    uint8_t upper = static_cast<uint8_t>(kFirstUpper + i);
    uint8_t lower = static_cast<uint8_t>(upper + kLowerOffset);
    if (toUpper)
      t[lower] = upper;
    else
      t[upper] = lower;
  }
  return t;
}

constexpr Table kToUpper = caseTable(true);
constexpr Table kToLower = caseTable(false);

}  // namespace

int defaultSelector() {
  double n = vars::npollit();
  // A fraction or a huge number selects neither code page, as 0 does.
  bool whole = n >= -1e9 && n <= 1e9 && n == static_cast<double>(static_cast<long>(n));
  // For example, 2.0 gives 2, while 2.5 and 1e12 give 0. A NaN fails every comparison and also
  // gives 0.
  return whole ? static_cast<int>(n) : 0;
}

std::string inkodh(std::string_view text, int selector) { return mapBytes(text, encodeTable(selector)); }
std::string outkodh(std::string_view coded, int selector) { return mapBytes(coded, decodeTable(selector)); }
std::string duzeh(std::string_view coded) { return mapBytes(coded, kToUpper); }
std::string maleh(std::string_view coded) { return mapBytes(coded, kToLower); }

void inkodh(std::string_view text, int selector, char* out) { mapBytes(text, encodeTable(selector), out); }
void outkodh(std::string_view coded, int selector, char* out) { mapBytes(coded, decodeTable(selector), out); }
void duzeh(std::string_view coded, char* out) { mapBytes(coded, kToUpper, out); }
void maleh(std::string_view coded, char* out) { mapBytes(coded, kToLower, out); }

// These overloads read NPOLLIT on each call, so a new NPOLLIT applies from the next call on.
std::string inkodp(std::string_view text) { return inkodh(text, defaultSelector()); }
std::string inkodp(std::string_view text, int selector) { return inkodh(text, selector); }
std::string outkodp(std::string_view coded) { return outkodh(coded, defaultSelector()); }
std::string outkodp(std::string_view coded, int selector) { return outkodh(coded, selector); }
std::string duzep(std::string_view coded) { return duzeh(coded); }
std::string malep(std::string_view coded) { return maleh(coded); }

}  // namespace text

// Polish source texts of the sample office and the random choices made
// from them.
//
// Texts are written in this source as UTF-8 and turned, character by
// character, into the two single-byte code pages the payroll program knows.
// Both results have one byte per character, so a text cut or padded in one
// code page lines up with the other. The expected result of a conversion is
// taken from the code page 852 form of the source text, never from the
// Mazovia bytes on disk, so it does not depend on the converter's tables.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sample {

// A text in both code pages, byte n of each being character n.
struct PolishText {
  std::string mazovia;
  std::string cp852;
};

// Only ASCII and the 18 Polish letters are allowed; anything else is a
// programming error and throws std::invalid_argument.
PolishText polish(std::string_view utf8);

// The 18 Polish letters, upper case first, as UTF-8.
std::span<const std::string_view> polishLetters();

// A small, fast generator whose output is the same on every platform
// (the standard distributions are not), so a seed always gives the same
// office.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next();
  // 0 .. n-1; n must be > 0.
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
  bool chance(uint32_t oneIn) { return below(oneIn) == 0; }
  template <typename T>
  const T& pick(std::span<const T> items) { return items[below(static_cast<uint32_t>(items.size()))]; }

 private:
  uint64_t state_;
};

// Mixes a seed with a text or a number into a new seed.
uint64_t mixSeed(uint64_t seed, std::string_view text);
uint64_t mixSeed(uint64_t seed, uint64_t n);

// Pools of source texts, by what a field holds.
enum class Pool { Surname, FirstName, Place, Street, Region, Bank, Company, Phrase, Job, Sentence };

std::span<const std::string_view> pool(Pool which);

// The sentence with all 18 letters, in lower and in upper case.
inline constexpr std::string_view kPangram = "Zażółć gęślą jaźń";
inline constexpr std::string_view kPangramUpper = "ZAŻÓŁĆ GĘŚLĄ JAŹŃ";

}  // namespace sample

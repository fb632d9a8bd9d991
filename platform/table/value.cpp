/*
 * Converts field values to and from the fixed-width bytes of a record, writing straight into the
 * caller's buffer. Each type has its own encoder and decoder, with no shared state; only the
 * number pair uses pow10.
 */
#include "platform/table/value.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform::table {

namespace {

// Every power here up to 1e22 is exact in a double, so a table entry adds no error of its own;
// pow10 uses std::pow above kMaxScale.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxScale = 22;

double pow10(int n) { return n <= kMaxScale ? kPow10[n] : std::pow(10.0, n); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void encodeText(std::string_view text, char* out, size_t width) {
  size_t n = std::min(text.size(), width);
  std::memcpy(out, text.data(), n);
  std::memset(out + n, ' ', width - n);
}

bool encodeNumber(double value, int decimals, char* out, size_t width) {
  // The clamp keeps the zero padding below within the 400-byte digit buffer.
  decimals = std::clamp(decimals, 0, 30);
  auto overflow = [&] {
    std::memset(out, '*', width);
    return false;
  };
  if (!std::isfinite(value)) return overflow();

  // Round to the decimals, halves away from zero. A product such as
  // 1.005 * 100 lands a hair below the half it stands for, so a value within
  // a few units of the last place of a half counts as the half.
  double v = value * pow10(decimals);
  double r = std::round(v);
  double f = std::floor(v);
  // Example: 1.005 at 2 decimals gives v = 100.49999999999999 and f = 100; v - f misses 0.5 by
  // about 1.4e-14, inside tol of about 3.6e-13, so r becomes 101. For -1.005, f = -101 and r = f,
  // away from zero.
  double tol = 16 * DBL_EPSILON * std::max(1.0, std::fabs(v));
  if (std::fabs((v - f) - 0.5) <= tol) r = v < 0 ? f : f + 1;
  if (!std::isfinite(r)) return overflow();

  // The digits of |r|, at least decimals + 1 of them.
  char digits[400];
  int n;
  double a = std::fabs(r);
  // Below 1e19 the value fits a uint64_t and its digits come from repeated division, reversed;
  // larger values are printed by snprintf, at most 309 digits for a finite double.
  if (a < 1e19) {
    uint64_t u = static_cast<uint64_t>(a);
    char rev[24];
    int k = 0;
    do {
      rev[k++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u);
    n = 0;
    while (k) digits[n++] = rev[--k];
  } else {
    n = std::snprintf(digits, sizeof digits, "%.0f", a);
    if (n <= 0 || n >= static_cast<int>(sizeof digits)) return overflow();
  }
  // Leading zeros give at least one whole digit: r = 5 at 2 decimals becomes "005", written as
  // 0.05.
  if (n < decimals + 1) {
    int pad = decimals + 1 - n;
    std::memmove(digits + pad, digits, n);
    std::memset(digits, '0', pad);
    n = decimals + 1;
  }

  // The sign is read from r, not value: -0.004 at 2 decimals rounds to -0.0, which is not below
  // zero, so it is written "0.00" with no minus.
  bool negative = r < 0;
  size_t len = (negative ? 1 : 0) + n + (decimals ? 1 : 0);
  if (len > width) return overflow();
  char* p = out;
  std::memset(p, ' ', width - len);
  p += width - len;
  if (negative) *p++ = '-';
  int whole = n - decimals;
  std::memcpy(p, digits, whole);
  p += whole;
  if (decimals) {
    *p++ = '.';
    std::memcpy(p, digits + whole, decimals);
  }
  return true;
}

// Skips leading blanks and one sign, then reads digits and an optional decimal part; the first
// other byte ends the number, and all blanks give 0.
double decodeNumber(std::string_view bytes) {
  size_t i = 0, n = bytes.size();
  while (i < n && bytes[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (bytes[i] == '-' || bytes[i] == '+')) negative = bytes[i++] == '-';
  // Up to 19 significant digits are kept exactly; further whole digits only
  // scale the value and further decimals are dropped.
  uint64_t mant = 0;
  int kept = 0, extraWhole = 0, fraction = 0;
  for (; i < n && isDigit(bytes[i]); ++i) {
    if (kept < 19) {
      mant = mant * 10 + (bytes[i] - '0');
      if (mant) ++kept;
    } else {
      ++extraWhole;
    }
  }
  if (i < n && bytes[i] == '.') {
    for (++i; i < n && isDigit(bytes[i]); ++i) {
      if (kept < 19 && extraWhole == 0) {
        mant = mant * 10 + (bytes[i] - '0');
        if (mant) ++kept;
        ++fraction;
      }
    }
  }
  double v = static_cast<double>(mant);
  if (extraWhole) v *= pow10(extraWhole);
  if (fraction) v /= pow10(fraction);
  return negative ? -v : v;
}

void encodeDate(const Date& date, char* out) {
  if (date.empty()) {
    std::memset(out, ' ', 8);
    return;
  }
  int parts[3] = {date.year, date.month, date.day};
  int widths[3] = {4, 2, 2};
  char* p = out;
  for (int k = 0; k < 3; ++k) {
    // Each part is clamped and written right to left with zero padding: year 123, month 3, day 7
    // give "01230307".
    int v = std::clamp(parts[k], 0, k == 0 ? 9999 : 99);
    for (int w = widths[k] - 1; w >= 0; --w) {
      p[w] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    p += widths[k];
  }
}

Date decodeDate(std::string_view bytes) {
  if (bytes.size() < 8) return {};
  int v[8];
  for (int k = 0; k < 8; ++k) {
    // Month and day are not range-checked; only the first eight bytes are read.
    if (!isDigit(bytes[k])) return {};
    v[k] = bytes[k] - '0';
  }
  return {v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]};
}

void encodeLogical(bool value, char* out) { *out = value ? 'T' : 'F'; }

bool decodeLogical(std::string_view bytes) {
  if (bytes.empty()) return false;
  char c = bytes[0];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

void encodeMemoBlock(uint32_t block, char* out, size_t width) {
  std::memset(out, ' ', width);
  if (block == 0) return;
  size_t p = width;
  while (block && p) {
    out[--p] = static_cast<char>('0' + block % 10);
    block /= 10;
  }
}

std::optional<uint64_t> decodeMemoBlock(std::string_view bytes) {
  uint64_t v = 0;
  for (char c : bytes) {
    if (c == ' ') continue;
    if (!isDigit(c)) return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Saturates rather than wrapping: once another digit would pass UINT64_MAX, the result stays
    // UINT64_MAX.
    v = v > (UINT64_MAX - digit) / 10 ? UINT64_MAX : v * 10 + digit;
  }
  return v;
}

Value blankValue(char type) {
  switch (type) {
    case 'N':
    case 'F':
      return 0.0;
    case 'D':
      return Date{};
    case 'L':
      return false;
    default:
      return std::string();
  }
}

}  // namespace platform::table

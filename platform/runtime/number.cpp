/*
 * Rounds doubles by their decimal digits, right-aligns them in a fixed width, and reads a leading
 * number back from text; str rounds through roundHalfAway so that halves go away from zero.
 */
#include "platform/runtime/number.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::runtime {

double roundHalfAway(double x, int decimals) {
  if (!std::isfinite(x) || x == 0) return x;
  // 15 significant digits: "d.dddddddddddddde+XX".
  char buf[40];
  // The digits of |x| go into digits (n becomes 15), and the power of ten after 'e' goes into
  // exponent.
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
  char digits[15];
  int n = 0;
  for (const char* p = buf; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits[n++] = *p;
  const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
  // Digits kept: those before the decimal point and `decimals` after it.
  const int keep = exponent + 1 + decimals;
  if (keep >= n) return x;  // nothing beyond the places asked for
  // A negative keep means the first digit lies below the half of the last place kept, as 0.004
  // with 0 places; with keep 0 the first digit can still round up to 1.
  if (keep < 0) return 0;
  std::int64_t kept = 0;
  for (int i = 0; i < keep; ++i) kept = kept * 10 + (digits[i] - '0');
  if (digits[keep] >= '5') ++kept;
  if (kept == 0) return 0;
  const double result = static_cast<double>(kept) / std::pow(10.0, decimals);
  return x < 0 ? -result : result;
}

std::string str(double n, int width, int decimals) {
  if (width <= 0) return {};
  if (decimals < 0) decimals = 0;
  std::string out;
  if (std::isfinite(n)) {
    // Round in decimal first: printf rounds halves to even and would show
    // 2.5 as "2" where the runtime shows "3".
    double rounded = roundHalfAway(n, decimals);
    if (rounded == 0) rounded = 0;  // no "-0"
    char buf[400];
    int len = -1;
    if (std::isfinite(rounded)) len = std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded);
    if (len > 0 && len < static_cast<int>(sizeof buf)) out.assign(buf, len);
  }
  // Infinities, NaN and a failed format all leave out empty, so they also give stars.
  if (out.empty() || static_cast<int>(out.size()) > width) return std::string(width, '*');
  return std::string(width - out.size(), ' ') + out;
}

double val(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string num;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) num += text[i++];
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') num += text[i++], ++digits;
  if (i < text.size() && text[i] == '.') {
    num += text[i++];
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') num += text[i++], ++digits;
  }
  // A sign or full stop without digits, as "-." or " +", reads as 0.
  if (digits == 0) return 0;
  return std::strtod(num.c_str(), nullptr);
}

}  // namespace platform::runtime

#include "transfer/decimal_round.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace transfer {

double roundHalfAway(double x, int decimals) {
  if (!std::isfinite(x) || x == 0) return x;
  // 15 significant digits: "d.dddddddddddddde+XX".
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
  char digits[15];
  int n = 0;
  for (const char* p = buf; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits[n++] = *p;
  const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
  // Digits kept: those before the decimal point and `decimals` after it.
  const int keep = exponent + 1 + decimals;
  if (keep >= n) return x;  // nothing beyond the places asked for
  if (keep < 0) return 0;
  std::int64_t kept = 0;
  for (int i = 0; i < keep; ++i) kept = kept * 10 + (digits[i] - '0');
  if (digits[keep] >= '5') ++kept;
  const double result = static_cast<double>(kept) / std::pow(10.0, decimals);
  if (kept == 0) return 0;
  return x < 0 ? -result : result;
}

}  // namespace transfer

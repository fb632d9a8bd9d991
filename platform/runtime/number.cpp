#include "platform/runtime/number.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform::runtime {

std::string str(double n, int width, int decimals) {
  if (width <= 0) return {};
  if (decimals < 0) decimals = 0;
  std::string out;
  if (std::isfinite(n)) {
    // Round in decimal first: printf rounds halves to even and would show
    // 2.5 as "2" where the runtime shows "3".
    double scale = std::pow(10.0, decimals);
    double rounded = std::round(n * scale) / scale;
    if (rounded == 0) rounded = 0;  // no "-0"
    char buf[400];
    int len = -1;
    if (std::isfinite(rounded)) len = std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded);
    if (len > 0 && len < static_cast<int>(sizeof buf)) out.assign(buf, len);
  }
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
  if (digits == 0) return 0;
  return std::strtod(num.c_str(), nullptr);
}

}  // namespace platform::runtime

#include "start/version_gate.h"

#include <algorithm>

#include "platform/runtime/number.h"

namespace start {

namespace {
// A list starts no lower than this: below it a number no longer fits its two
// characters, and a damaged version such as "-999999999.1" would otherwise
// build a list of a thousand million entries.
constexpr int kLowestListed = -9;
}  // namespace

bool passesGate(std::string_view cpopwersja) {
  return !cpopwersja.empty() && ZWER.find(cpopwersja) != std::string_view::npos;
}

int majorNumber(std::string_view version) {
  const std::size_t stop = version.find('.');
  if (stop == std::string_view::npos) return 0;
  const double n = platform::runtime::val(version.substr(0, stop));
  if (n < -1e9) return -1000000000;
  if (n > 1e9) return 1000000000;
  return static_cast<int>(n);
}

std::string xxkom(std::string_view cpopwersja) {
  std::string list;
  const int target = majorNumber(ZWER);
  int major = std::max(majorNumber(cpopwersja), kLowestListed - 1);
  while (major < target) {
    ++major;
    list += platform::runtime::str(major, 2);
    list += ' ';
  }
  return list;
}

std::string refusalText(std::string_view cpopwersja) {
  std::string message = "Wersja bazy:";
  message += cpopwersja;
  message += ";Wykonaj modyfikacje do wersji ";
  message += xxkom(cpopwersja);
  return message;
}

}  // namespace start

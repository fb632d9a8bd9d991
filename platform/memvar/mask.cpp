#include "platform/memvar/mask.h"

#include <algorithm>
#include <vector>

namespace platform::memvar {

namespace {
char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

bool matchesMask(std::string_view mask, std::string_view name) {
  if (!mask.empty() && mask[0] == '*') return true;
  // can[j]: the mask read so far can match the first j characters of the name.
  const size_t n = name.size();
  std::vector<char> can(n + 1, 0), next(n + 1);
  can[0] = 1;
  for (char m : mask) {
    std::fill(next.begin(), next.end(), 0);
    for (size_t j = 0; j <= n; ++j) {
      if (!can[j]) continue;
      if (m == '*') {
        for (size_t k = j; k <= n; ++k) next[k] = 1;
        break;  // every later j is covered
      }
      if (m == '?') {
        next[j] = 1;
        if (j < n) next[j + 1] = 1;
      } else if (j < n && fold(name[j]) == fold(m)) {
        next[j + 1] = 1;
      }
    }
    can.swap(next);
  }
  return can[n] != 0;
}

}  // namespace platform::memvar

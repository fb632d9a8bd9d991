/*
 * Keeps the colour table as one function-local static and reads its entries by their 1-based
 * number.
 */
#include "screen/kolory.h"

namespace screen {

Kolory& KOLORY() {
  static Kolory table;
  return table;
}

std::string kolor(int entry) {
  if (entry < 1 || entry > kKoloryEntries) return std::string();
  const std::optional<std::string>& value = KOLORY()[entry - 1];
  return value ? *value : std::string();
}

}  // namespace screen

/*
 * Fills, reads and bounds-checks the slot table. Every slot access passes through index(), which
 * turns the 1-based slot number into a vector position.
 */
#include "text/text_table.h"

#include <stdexcept>

namespace text {

TextTable TextTable::from(std::size_t slots, std::span<const TextRow> rows) {
  TextTable table(slots);
  for (const TextRow& row : rows) {
    table.at(static_cast<std::size_t>(row.slot)).emplace(row.text);
  }
  return table;
}

const std::string& TextTable::text(std::size_t slot) const {
  static const std::string kNothing;
  const Slot& s = at(slot);
  return s ? *s : kNothing;
}

std::size_t TextTable::index(std::size_t slot) const {
  // Slot 0 fails too. For example, with 125 slots, slot 126 reports "outside 1..125".
  if (slot < 1 || slot > slots_.size()) {
    throw std::out_of_range("text table slot " + std::to_string(slot) +
                            " outside 1.." + std::to_string(slots_.size()));
  }
  return slot - 1;
}

}  // namespace text

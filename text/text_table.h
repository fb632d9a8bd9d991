#ifndef MODYFIKATOR_TEXT_TEXT_TABLE_H_
#define MODYFIKATOR_TEXT_TEXT_TABLE_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace text {

// One row of a constant text list: the slot it fills and its bytes.
struct TextRow {
  int slot;
  std::string_view text;
};

// A table of texts addressed by a fixed slot number, 1 to size().
//
// A slot holds one text or nothing. "Nothing" (std::nullopt) is the value of
// every slot of a new table and is distinct from an empty text. Texts are raw
// bytes (tilde notation, code page 852); the table never interprets them.
// Reading or writing a slot outside 1..size() throws std::out_of_range.
class TextTable {
 public:
  using Slot = std::optional<std::string>;

  TextTable() = default;
  explicit TextTable(std::size_t slots) : slots_(slots) {}

  // A table of `slots` slots filled from `rows`, whose slot numbers must lie
  // in 1..slots; a row repeated for one slot leaves the last text in it.
  static TextTable from(std::size_t slots, std::span<const TextRow> rows);

  std::size_t size() const { return slots_.size(); }

  const Slot& at(std::size_t slot) const { return slots_[index(slot)]; }
  Slot& at(std::size_t slot) { return slots_[index(slot)]; }
  const Slot& operator[](std::size_t slot) const { return at(slot); }
  Slot& operator[](std::size_t slot) { return at(slot); }

  bool has(std::size_t slot) const { return at(slot).has_value(); }

  // The text of a slot, or the empty text when the slot holds nothing; use
  // at() or has() where the difference matters.
  const std::string& text(std::size_t slot) const;

  friend bool operator==(const TextTable&, const TextTable&) = default;

 private:
  std::size_t index(std::size_t slot) const;

  std::vector<Slot> slots_;
};

}  // namespace text

#endif  // MODYFIKATOR_TEXT_TEXT_TABLE_H_

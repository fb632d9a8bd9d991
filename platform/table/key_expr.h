// Key expressions: the key text an index file stores, compiled once against
// a table's record layout and evaluated for every record into key bytes.
//
// Grammar (names of functions and fields in any letter case, blanks allowed
// between any two tokens):
//
//   expr   := term { "+" term }
//   term   := "(" expr ")" | call | field | number
//   call   := ident "(" [ expr { "," expr } ] ")"
//
// Functions: duzep(c) and outkodp(c) (the text-code routines, registered by
// the start-up code through setKeyFunction), upper(c) (a-z only), str(n[,w])
// (right-aligned in w characters, default 10, rounded to no decimals, "*"
// when it does not fit), left(c,n), dtos(d) ("YYYYMMDD", the empty date 8
// blanks), dtoc(d) ("dd.mm.yyyy", the empty date "  .  .    "). The width
// arguments of str and left are number literals. "+" joins texts and adds
// numbers; any other mix is a type error.
//
// Every text value has a fixed length that follows from the field widths, so
// the key size is the length of the value on a blank record, cut to 256 for
// text keys. A bare numeric field gives a number key of the field's width and
// decimals, a date a date key, a logical a logical key.
//
// Anything that cannot be compiled (unknown function or field, wrong number
// of arguments, wrong type, a text function that nobody registered) is
// reported through platform::unhandled with FailureKind::Expression, naming
// the key text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table/field.h"
#include "platform/table/key_bytes.h"

namespace platform::table {

// A text function that key texts may call by name. It writes exactly
// in.size() bytes to `out`; `out` never overlaps `in`. It maps byte by byte:
// byte n of `out` depends only on byte n of `in`, the same way at every
// position (the text-code routines all do). It reads whatever run-time state
// it needs (the default code page of outkodp) at each call; an evaluation of
// many records at once asks it once, for its table of all 256 bytes.
using KeyFunction = std::function<void(std::string_view in, char* out)>;

// Registers `fn` under `name` (any letter case); an empty `fn` removes it.
// Expressions compiled before keep the function they found.
void setKeyFunction(std::string_view name, KeyFunction fn);

class KeyExpression {
 public:
  // Compiles `text`; `file` (the index file) only names the failure.
  static KeyExpression compile(std::string_view text, const RecordLayout& layout,
                               std::string_view file = {});

  KeyExpression(KeyExpression&&) noexcept;
  KeyExpression& operator=(KeyExpression&&) noexcept;
  ~KeyExpression();

  const std::string& text() const { return text_; }  // as given, byte for byte
  KeyType type() const { return type_; }
  uint16_t keySize() const { return keySize_; }
  uint8_t decimals() const { return decimals_; }  // number keys

  // Writes the key of `record` (a raw record of the layout it was compiled
  // against) as keySize() bytes to `out`. No allocation.
  void evaluate(const char* record, char* out) const;

  // The same into a buffer the expression owns; valid until the next call.
  std::string_view evaluate(const char* record) const;

  // Writes the keys of `count` records that lie one after another,
  // `recordLength` bytes apart, to `out`, keySize() bytes each: the same
  // bytes as evaluate() record by record, but each key function is asked
  // for its byte table once, and a text key is assembled by a flat list of
  // copies and table look-ups. No allocation.
  void evaluate(const char* records, size_t recordLength, size_t count, char* out) const;

  // The same split over threads, for an expression whose sharedBatches()
  // is true (a text key of fields, dates and byte maps such as upper() and
  // the key functions; str() and numbers use the expression's own scratch
  // space):
  // prepareBatches() once on one thread asks the key functions for their
  // tables; then evaluatePrepared() may run on several threads at once,
  // each on its own records and output.
  bool sharedBatches() const;
  void prepareBatches() const;
  void evaluatePrepared(const char* records, size_t recordLength, size_t count, char* out) const;

 private:
  struct Program;
  KeyExpression() = default;

  std::string text_;
  KeyType type_ = KeyType::Text;
  uint16_t keySize_ = 0;
  uint8_t decimals_ = 0;
  std::unique_ptr<Program> program_;
};

}  // namespace platform::table

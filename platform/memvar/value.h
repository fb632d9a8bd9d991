// The value of a variable: one of the kinds the run knows.
//
// Only texts, numbers, dates and logicals can be written to a ".mem" file;
// arrays, code blocks and "nothing" (a variable without a value) are
// kinds that exist only while the run lasts. This store records their kind
// alone: the run keeps its arrays and code in its own structures.
#pragma once

#include <string>
#include <utility>

namespace platform::memvar {

enum class Kind { Nothing, Character, Numeric, Date, Logical, Array, Code };

class Value {
 public:
  Value() = default;  // nothing

  static Value text(std::string s) {
    Value v(Kind::Character);
    v.text_ = std::move(s);
    return v;
  }
  // `width` counts the characters before the decimal point (the sign
  // included); `decimals` those after it.
  static Value number(double n, int width, int decimals) {
    Value v(Kind::Numeric);
    v.number_ = n;
    v.width_ = width;
    v.decimals_ = decimals;
    return v;
  }
  // An integer written as a literal: width 10, no decimals.
  static Value integer(long n) { return number(static_cast<double>(n), 10, 0); }
  // A Julian day number; 0 is the empty date.
  static Value date(long julian) {
    Value v(Kind::Date);
    v.julian_ = julian;
    return v;
  }
  static Value logical(bool b) {
    Value v(Kind::Logical);
    v.logical_ = b;
    return v;
  }
  static Value array() { return Value(Kind::Array); }
  static Value code() { return Value(Kind::Code); }

  Kind kind() const { return kind_; }
  bool isText() const { return kind_ == Kind::Character; }
  bool isNumber() const { return kind_ == Kind::Numeric; }
  bool isDate() const { return kind_ == Kind::Date; }
  bool isLogical() const { return kind_ == Kind::Logical; }
  // Whether a ".mem" file can hold this kind.
  bool storable() const {
    return kind_ == Kind::Character || kind_ == Kind::Numeric || kind_ == Kind::Date ||
           kind_ == Kind::Logical;
  }

  // Each accessor reads the field of its own kind; other kinds read as
  // the empty text, 0, the empty date or false.
  const std::string& text() const { return text_; }
  double number() const { return number_; }
  int width() const { return width_; }
  int decimals() const { return decimals_; }
  long julian() const { return julian_; }
  bool logical() const { return logical_; }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  explicit Value(Kind k) : kind_(k) {}

  Kind kind_ = Kind::Nothing;
  std::string text_;
  double number_ = 0;
  int width_ = 0;
  int decimals_ = 0;
  long julian_ = 0;
  bool logical_ = false;
};

}  // namespace platform::memvar

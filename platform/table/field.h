// The fields of a table and where their bytes lie in a record.
//
// A record is the deletion flag (one byte, blank or "*") followed by every
// field's bytes at its running offset. The layout is read from the table's
// field descriptors and never changes while the table is open; key
// expressions and the record pass address fields through it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::table {

struct Field {
  std::string name;       // upper case, at most 10 characters
  char type = 'C';        // C, N, D, L or M
  uint16_t length = 0;    // bytes in the record (C may exceed 255)
  uint8_t decimals = 0;   // N only
  uint32_t offset = 0;    // from the start of the record; the first field is at 1

  bool operator==(const Field&) const = default;
};

class RecordLayout {
 public:
  RecordLayout() = default;
  explicit RecordLayout(std::vector<Field> fields);  // computes the offsets

  const std::vector<Field>& fields() const { return fields_; }
  uint32_t recordLength() const { return recordLength_; }  // 1 + sum of lengths
  bool hasMemo() const { return hasMemo_; }

  // Index of the field named `name` without regard to case, or -1.
  int find(std::string_view name) const;

  // The bytes of field `i` inside a record buffer.
  std::string_view bytes(const char* record, int i) const {
    const Field& f = fields_[i];
    return {record + f.offset, f.length};
  }

 private:
  std::vector<Field> fields_;
  uint32_t recordLength_ = 1;
  bool hasMemo_ = false;
};

}  // namespace platform::table

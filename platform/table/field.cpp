/*
 * Lays fields out back to back after the deletion byte and finds them by name, ignoring case.
 */
#include "platform/table/field.h"

#include <strings.h>

namespace platform::table {

RecordLayout::RecordLayout(std::vector<Field> fields) : fields_(std::move(fields)) {
  // Byte 0 holds the deletion flag, so the first field starts at offset 1.
  uint32_t offset = 1;
  for (Field& f : fields_) {
    f.offset = offset;
    offset += f.length;
    if (f.type == 'M') hasMemo_ = true;
  }
  recordLength_ = offset;
}

int RecordLayout::find(std::string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    const std::string& n = fields_[i].name;
    // Lengths are compared first, so "NAME" never matches "NAMES" as a prefix.
    if (n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0)
      return static_cast<int>(i);
  }
  return -1;
}

}  // namespace platform::table

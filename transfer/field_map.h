// Copying a record of one table into a record of another by field name.
//
// The merges of pay components append records of an office template to a
// firm's table whose fields may stand in another order, or be missing, or
// be of another kind (a firm directory kept from an older version). Fields
// are matched by name, as the table engine's append does: a field only one
// of the tables has stays blank, and so does a field whose kinds differ (a
// number meeting a text): no conversion between kinds is guessed. Numbers
// of other widths are carried as numbers.
#pragma once

#include <utility>
#include <vector>

#include "platform/table/dbf.h"

namespace transfer {

class FieldMap {
 public:
  // The fields of `to` that `from` can fill, worked out once.
  FieldMap(const platform::table::Table& from, const platform::table::Table& to);

  // Copies the mapped fields of `from`'s current record into `to`'s.
  void copy(const platform::table::Table& from, platform::table::Table& to) const;

 private:
  std::vector<std::pair<int, int>> pairs_;  // field of `from`, field of `to`
};

}  // namespace transfer

/*
 * Pairs the fields of two tables once, in the constructor, by name and matching kind. Each copy
 * call then reuses those pairs for the current record without looking names up again.
 */
#include "transfer/field_map.h"

namespace transfer {

namespace {

bool numeric(char type) { return type == 'N' || type == 'F'; }

// 'N' and 'F' count as one kind, so a field of either type fills the other; any other type pairs
// only with itself.
bool sameKind(char a, char b) { return a == b || (numeric(a) && numeric(b)); }

}  // namespace

FieldMap::FieldMap(const platform::table::Table& from, const platform::table::Table& to) {
  for (int i = 0; i < to.fieldCount(); ++i) {
    const platform::table::Field& target = to.field(i);
    const int j = from.fieldIndex(target.name);
    if (j >= 0 && sameKind(from.field(j).type, target.type)) pairs_.emplace_back(j, i);
  }
}

void FieldMap::copy(const platform::table::Table& from, platform::table::Table& to) const {
  for (auto [j, i] : pairs_) to.set(i, from.get(j));
}

}  // namespace transfer

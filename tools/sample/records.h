// The records of a planned table, made from its seed.
//
// Record n of a table depends only on the table's plan and n, so a writer
// and a checker make the same record independently. Each field comes with
// the bytes written and the bytes a conversion must leave:
//   - character, number, date and logical fields: exactly the field's bytes;
//   - memo fields: the memo text (empty: no memo).
// A listed plain field holds Mazovia text, a listed coded field that text in
// the text code (Mazovia, selector 1); after conversion the text is trimmed
// (blanks at the end, blanks, tabs, CR and LF at the start), in code page
// 852, and coded again under selector 2, character fields padded to their
// width. Fields that no list names read the same before and after.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sample/plan.h"

namespace sample {

struct FieldValue {
  std::string stored;     // as written by the generator
  std::string converted;  // as a conversion of the record must leave it
};

struct RecordPlan {
  bool deleted = false;
  std::vector<FieldValue> values;  // one per field of the plan, in order
};

// Makes record `index` (0-based) of `table` into `out`, reusing its buffers.
void makeRecord(const TablePlan& table, uint32_t index, RecordPlan& out);

// How many records of `table` are not marked deleted; and the bytes
// written into field `field` of each of them, in record order (none when
// the table has no such field).
uint32_t liveRecordCount(const TablePlan& table);
std::vector<std::string> liveStoredValues(const TablePlan& table, std::string_view field);

// What a conversion leaves of a text: blanks at the end and blanks, tabs,
// carriage returns and line feeds at the start removed.
std::string_view trimConverted(std::string_view text);

}  // namespace sample

// What a complete installation holds beyond the tables the conversion
// converts: the fields and tables that the transfer, the data repairs, the
// reindexing, the firm list and the help window read, change or index.
//
//   - Fields of the converted tables that those routines use (the address
//     columns of the firm list, the counters, the pay-component flags ...)
//     are added to the derived structure, or give an existing field its
//     width; they are never in a conversion list, so a conversion leaves
//     them as they are.
//   - Tables that no conversion list names: office tables ("warz", "pola",
//     "wskaz0", "p_liczby" ...) and firm tables ("k_wydruk", "RRP",
//     "PZdarzDt" ...), each with every field a key text or a routine names.
//   - The office templates: an empty copy of every firm table in the office
//     directory (the print definitions and pay components with records, as
//     the merges of the firm transfer read them), the first month's
//     "skpl0701" and "stru0701", and the structure templates of the monthly
//     families ("lisp", "wsp", "RadyNad" ...).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tools/sample/structure.h"

namespace sample {

struct FieldDef {
  std::string_view name;  // upper case
  char type;
  uint16_t length;
  uint8_t decimals = 0;
  bool polish = false;  // a character field holding Polish text (Mazovia, plain)
};

// The plan of a field as `d` describes it.
FieldPlan fieldPlan(const FieldDef& d);

// The fields that the routines beyond the conversion use in the table
// `table` (its name without prefix, or a monthly family's prefix, any
// case): each one replaces the type and width of a field of that name in
// `fields`, or is added at the end.
void addRoutineFields(std::string_view table, std::vector<FieldPlan>& fields);

enum class Place {
  Office,  // in the office directory only
  Firm,    // in every firm directory, and as an office template
  Both,    // an office table that is also the template of a firm table
};

// How many records a table gets.
enum class Size {
  Records,  // the --records count
  One,      // a counter table: one record
};

struct ExtraTable {
  std::string_view name;
  Place place;
  Size size;
  std::span<const FieldDef> fields;
};

// The tables that no conversion list names, in the order written.
std::span<const ExtraTable> extraTables();

// The office templates of the monthly families: the template's name and
// the family whose structure it has.
struct MonthlyTemplate {
  std::string_view name;
  std::string_view family;
};
std::span<const MonthlyTemplate> monthlyTemplates();

// The firm tables that have no office template of their own ("temdziel" is
// copied from "temzlec").
bool hasOfficeTemplate(std::string_view firmTable);

// The office templates that hold records: the firm transfer merges what
// their records hold into each firm's table.
bool templateWithRecords(std::string_view name);

}  // namespace sample

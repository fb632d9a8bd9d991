// What the conversion knows about each table it converts.
//
// Every table of the payroll program that holds Polish text is described by
// one row: where it opens, what happens when it cannot be opened, which of
// its fields hold text and how, and which index files are rebuilt after the
// text has changed. The rows are plain constant data (office_tables.h,
// firm_tables.h, monthly_tables.h); one routine walks any of them.
//
// Names are spelled as the payroll program spells them. Table and field
// names are looked up without regard to letter case, but key texts are
// written into the index files byte for byte and evaluated by the payroll
// program as well, so they keep their letter case and blanks exactly.
#pragma once

#include <span>
#include <string_view>

namespace convert {

// One field of a conversion list. A coded field holds its text in the text
// code (decoded under the old code page, converted, encoded under the new
// one); a plain field holds the text itself. The flag belongs to the table:
// the same field name is coded in one table and plain in another.
struct ConvField {
  std::string_view name;
  bool coded;
};

// One index file rebuilt after the record pass: its file name (without the
// directory prefix and without ".ntx"; for a monthly family the prefix to
// which the month code is added) and its key text.
struct IndexSpec {
  std::string_view file;
  std::string_view key;
};

// Work area column value meaning "open in the area left current by the
// table before".
inline constexpr int kSameArea = 0;

// One office-wide or firm table. The fields follow the order of the
// columns of the office list (name, area, lock, conversion list, index
// files) with the firm list's extra columns fitted in.
struct TableSpec {
  std::string_view name;   // table name without directory prefix and ".dbf"
  int area;                // work area made current before the open, or kSameArea
  bool lock;               // take the whole-table lock after the open
  int refusedOpen;         // failure code when the open is refused (Exit)
  std::span<const ConvField> fields;   // conversion list, in field order
  std::span<const IndexSpec> indexes;  // rebuilt in this order; may be empty
  std::string_view alias = {};  // alias of the open; empty: the table's name
  bool mustExist = false;  // tested before the open; missing gives code -2

  std::string_view aliasOrName() const { return alias.empty() ? name : alias; }
};

// One family of monthly tables: the table of a month is named by the
// family prefix followed by the month code (YYMM), and so is each of its
// index files, from the index file prefix in IndexSpec::file.
struct MonthlyFamily {
  std::string_view prefix;
  std::span<const ConvField> fields;
  std::span<const IndexSpec> indexes;
};

}  // namespace convert

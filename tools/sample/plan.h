// What a sample office holds: its options and the list of its tables.
//
// The plan is small and made in memory before anything is written: each
// table's name, structure, number of records, seed and role. Records are
// not kept: record n of a table is made again from the table's seed
// whenever it is needed (records.h), so an office of any size is written
// and checked in constant memory, and the same options always give the
// same office.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample/structure.h"

namespace sample {

// Planning throws std::invalid_argument for counts outside the ranges of
// kCountRanges (record and station numbers are three digits wide in some
// keys).
struct Options {
  int firms = 3;        // live firms, numbered 1 .. firms
  int months = 3;       // months per firm, from 0701 on (up to 9912)
  int records = 5;      // records per table (every fifth one, from the second, deleted)
  uint64_t seed = 1;
  bool upperCaseNames = false;  // file and directory names in capitals, as copied from DOS

  // The office of the conversion benchmark: 40 firms, 36 months, a few
  // hundred employees per firm (several hundred megabytes).
  static Options big();
};

// A count of the office, named as make-sample's option that sets it, with
// its range 0 .. max.
struct CountRange {
  const char* option;
  int Options::*count;
  int max;
};
inline constexpr CountRange kCountRanges[] = {
    {"--firms", &Options::firms, 998},
    {"--months", &Options::months, 1116},
    {"--records", &Options::records, 999},
};

// "--firms 1200 is out of range (0 to 998)".
std::string outOfRange(const CountRange& range, long long value);
// That message for the first count of `o` outside its range; empty when
// every count fits.
std::string countOutOfRange(const Options& o);

enum class TableRole {
  Office,     // one of the office-wide tables
  Firm,       // one of a firm's tables
  Monthly,    // a monthly table of a firm
};

// What decides a table's records besides its seed.
enum class Content {
  Generic,    // records made from the field names
  FirmList,   // "bazza": one record per firm, numbers out of record order
  MonthList,  // "miesiace": one record per month, out of record order
};

struct TablePlan {
  std::string name;            // as the program names it: "bazza", "dorv3\lum0701"
  std::string specName;        // the table or family name of the conversion lists
  TableRole role = TableRole::Office;
  Content content = Content::Generic;
  std::vector<FieldPlan> fields;
  uint32_t records = 0;
  uint64_t seed = 0;
  int firm = 0;                // firm number (firm and monthly tables)
  std::string month;           // month code (monthly tables)
  bool convertedByRun = true;  // a whole run converts it (false: deleted firm or month)

  // The index files a conversion rebuilds for the table: program name
  // ("dorv3\pu10701") and key text, in the order of rebuilding.
  struct Index {
    std::string name;
    std::string key;
  };
  std::vector<Index> indexes;

  // Firm list and month list: the number or month code of each record, in
  // record order, and whether that record is marked deleted.
  std::vector<int> firmNumbers;
  std::vector<std::string> monthCodes;
  std::vector<bool> deletedRecords;
};

struct FirmPlan {
  int number = 0;
  bool deleted = false;            // its record in "bazza" is marked deleted
  std::vector<std::string> months; // month codes of its live month records, ascending
  std::string deletedMonth;        // month of the deleted month record
};

struct OfficePlan {
  Options options;
  std::vector<FirmPlan> firms;     // in firm-number order, the deleted firm last
  std::vector<TablePlan> tables;   // office tables, then each firm's tables and months

  const TablePlan* find(std::string_view name) const;  // by program name, any case
};

OfficePlan planOffice(const Options& options);

// The month code of month n (0-based) counted from 0701.
std::string monthCode(int n);

// Which monthly families a month has: every family in the first month, and
// fewer afterwards (not every month has every kind of list).
bool familyInMonth(int family, int month);

// The program name of a table file as written: the name, or in capitals.
std::string fileName(const Options& options, const std::string& programName);

}  // namespace sample

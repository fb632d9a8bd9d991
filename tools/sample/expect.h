// Checking a sample office against its plan, before or after a conversion.
//
// Every record of every planned table is made again from its seed and
// compared with the table file field by field: character, number, date and
// logical fields by their bytes, memo fields by their text; the structure,
// the record count and the deletion flags as well. Before a conversion
// every field holds what the generator wrote. After it, every listed field
// of every live record of a converted table holds the code page 852 text
// (plain) or its text code (coded), trimmed and, in a character field,
// padded to its width; deleted records and fields that no list names are
// unchanged.
//
//   auto problems = sample::expectConverted(dir, options);
//   EXPECT_TRUE(problems.empty()) << sample::describe(problems);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample/plan.h"

namespace sample {

struct Mismatch {
  std::string table;   // program name ("dorv3\lum0701")
  uint32_t record = 0; // record number (1-based); 0 for the table as a whole
  std::string field;   // field name; empty for the table or the record
  std::string expected;
  std::string actual;
};

// One line per mismatch (at most `limit`), bytes outside printable ASCII as
// \xNN.
std::string describe(const std::vector<Mismatch>& mismatches, size_t limit = 20);

enum class Stage {
  Source,     // as generated
  Converted,  // after the conversion of the table
};

// Compares one planned table with its file under `dir`, adding what differs
// to `out` (at most `limit` mismatches for the table).
void compareTable(const std::string& dir, const Options& options, const TablePlan& table, Stage stage,
                  std::vector<Mismatch>& out, size_t limit = 50);

// The whole office as generated.
std::vector<Mismatch> expectSource(const std::string& dir, const OfficePlan& plan);
std::vector<Mismatch> expectSource(const std::string& dir, const Options& options);

// The whole office after a full run of the conversion: tables that the run
// converts (every table except those of the deleted firm and of the deleted
// month) as converted, the others as generated.
std::vector<Mismatch> expectConverted(const std::string& dir, const OfficePlan& plan);
std::vector<Mismatch> expectConverted(const std::string& dir, const Options& options);

// The index files of the tables that a full run converts: each one is
// there with its key text byte for byte, is a sound tree, and lists every
// record of its table (deleted ones included) in the order of its key as
// evaluated on the table as it is now, ties by record number. Key texts
// call duzep() and outkodp(): the caller registers them first, as the
// start-up does (platform/table/key_expr.h).
void compareIndexes(const std::string& dir, const Options& options, const TablePlan& table,
                    std::vector<Mismatch>& out, size_t limit = 50);
std::vector<Mismatch> expectIndexes(const std::string& dir, const OfficePlan& plan);

// The same check for index files that a routine other than the conversion
// wrote: the table `table` (program name, under `dir`) and its index files
// with the key text each must hold.
std::vector<Mismatch> expectIndexFiles(const std::string& dir, const std::string& table,
                                       const std::vector<TablePlan::Index>& indexes);

}  // namespace sample

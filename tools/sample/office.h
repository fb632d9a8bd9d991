// Writing a sample office: the office-wide tables, the firm list, every
// firm directory with its tables and monthly tables, and "polli.mem" with
// the texts marked as Mazovia (POL1 = POL2 = 1).
#pragma once

#include <string>
#include <string_view>

#include "tools/sample/plan.h"

namespace sample {

// Writes the office of `options` into the existing directory `dir` (files
// already there are written over) and returns its plan, with which the
// office can be checked (expect.h).
OfficePlan makeOffice(const std::string& dir, const Options& options = {});

// Writes one planned table (and its memo file) under `dir`.
void writeTable(const std::string& dir, const Options& options, const TablePlan& table);

// The host-side name of a planned file: `dir`, "/" and the program name
// (with "\" between directories, resolved by the table engine).
std::string pathIn(const std::string& dir, const Options& options, std::string_view programName);

// Builds the index file `index` (".ntx" added when it has no extension) of
// the table `table` from `keyText` over every record, deleted ones included, as
// the engine's index build stores it.
void buildIndex(const std::string& table, const std::string& index, std::string_view keyText);

}  // namespace sample

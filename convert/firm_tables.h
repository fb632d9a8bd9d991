// The tables of one client firm.
//
// A firm's tables live in its directory, "dorv" + firm number + "\", and
// every table and index file name below is used with that prefix in front.
// They are converted in the order of the list; each one opens exclusively
// in its own work area (area 8 holds the caller's firm list and is never
// used here). After them come the firm's monthly tables (monthly_tables.h).
#pragma once

#include <span>

#include "convert/table_rows.h"

namespace convert {

// The 35 firm tables, in the order of conversion.
std::span<const TableSpec> firmTables();

// The work areas whose tables are closed when a firm's conversion ends at a
// failure. Every table is closed after its own conversion and a refused
// open leaves its area empty, so at a failure at most the month list is
// still open here.
std::span<const int> firmRecoveryAreas();

}  // namespace convert

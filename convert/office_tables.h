// The office-wide tables of the payroll program.
//
// They live in the working directory and are converted one after the other
// in the order of the list. A table whose area is kSameArea opens in the
// area left current by the table before it. No office table has a failure
// code other than 0 (the operator chose Exit) for a refused open or lock.
#pragma once

#include <span>

#include "convert/table_rows.h"

namespace convert {

// The 18 office-wide tables, in the order of conversion.
std::span<const TableSpec> officeTables();

}  // namespace convert

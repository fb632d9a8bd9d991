// The monthly tables of a client firm.
//
// The payroll program keeps much of a firm's data in one table per month
// and kind. The months are those of the firm's month list "miesiace"
// (field MIESIAC, the month code YYMM), taken in the order of its index
// "miesiace"; for each month the families are taken in the order of the
// list below, and a family without a table for that month is passed over.
// The table of a month is the firm directory prefix, the family prefix and
// the month code; each index file is named the same way from its own
// prefix (dorv3\lum0712.dbf, dorv3\pu10712.ntx).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "convert/table_rows.h"

namespace convert {

// The month list stays open in its work area for the whole month loop;
// the monthly tables open one at a time in the one monthly area
// (screen/work_areas.h).
inline constexpr std::string_view kMonthList = "miesiace";        // table and its index
inline constexpr std::string_view kMonthField = "MIESIAC";
inline constexpr int kMonthListRefusedOpen = -3;

inline constexpr int kMonthlyRefusedOpen = 0;

// The 14 monthly families, in the order of conversion.
std::span<const MonthlyFamily> monthlyFamilies();

// The month code in the names of a month's tables, from the MIESIAC of its
// month list record: its first two and its last two characters.
std::string monthCode(std::string_view miesiac);

// Whether `code` is a month code as the month lists hold them: four digits,
// the year's two and the month's two. A month record with anything else
// (empty, blanks, a word) names no table, and a file named by a family's
// prefix and anything else is no monthly table.
bool isMonthCode(std::string_view code);

}  // namespace convert

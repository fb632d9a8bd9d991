// The monthly table transfer, the last table step of a firm's transfer:
// for every month of the firm's month list, the monthly tables of 14
// families are created anew in the firm directory with the structure of an
// office template (or a fixed structure), refilled from their old copies
// and indexed.
#pragma once

#include <span>
#include <string_view>

#include "platform/table/field.h"
#include "transfer/firm_session.h"
#include "transfer/firm_transfer.h"

namespace transfer {

// Where a family's structure comes from.
enum class Structure { Template, Fixed };

// What the family does besides its refill.
enum class MonthExtra { None, PayComponents, PayrollCount, SalaryFlags };

// What a refused open of the family's template does.
enum class Refused { LeaveLoop, EndTransfer };

struct MonthlyWait {
  bool withMonth;        // the month part ("MAJ 2004") comes first
  const char* text;      // tilde notation; kSameBox keeps the box open
};

struct MonthlyFamily {
  int number;
  std::string_view prefix;        // table name = prefix + YY + MM
  MonthlyWait wait;
  Structure structure;
  std::string_view source;        // template table, or the fixed structure's name
  std::string_view templateAlias; // empty: the template's own name
  Refused templateRefused;
  std::string_view message;       // fixed structures: when the new table is not there
  std::span<const IndexFile> indexes;  // prefixes (+ YY + MM) and key texts
  MonthExtra extra;
};

std::span<const MonthlyFamily> monthlyFamilies();

// The fixed structures of the management payout list "za" and the dividend
// payout list "dwd".
std::span<const platform::table::Field> fixedStructure(std::string_view name);

// New names of allowance components for months from May 2004 on.
struct ComponentName {
  std::string_view rodzaj;
  std::string_view nazwa;
};
std::span<const ComponentName> allowanceNames();

// Whether month code YYMM gets the new allowance names: YY below 50 and
// YYMM not less than "0405".
bool renamesAllowances(std::string_view yymm);

// The log line of a payroll list: the old copy's name, the visible record
// counts before and after (end-of-table record numbers, 5 wide).
std::string payrollLogLine(std::string_view oldName, unsigned before, unsigned after);

// Runs inside the firm's guarded sequence: a refused month list, or an old
// monthly table that is the new one itself, ends it with -3, a refused
// template of "struktur", "akos", "akop" or "lzas" with 0. Any other refused open (and a fixed-structure table that could not be
// made) leaves the month loop early; the firm's transfer goes on.
void transferMonths(FirmSession& session);

}  // namespace transfer

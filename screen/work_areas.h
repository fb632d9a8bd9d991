// The work areas the routines open tables in by number, one name for each
// use, listed by number.
//
// Work areas (platform/table/workarea.h) are shared by the whole run, so a
// routine that opens a table in an area of its own must know which other
// routines use that area: several names on one number are different tables
// that never stay open in it at the same time. The lists of tables of the
// conversion and the transfer keep their areas as numbers in their rows.
#pragma once

namespace screen {

inline constexpr int kEmployeeArea = 1;       // a firm's employees, "baza"
inline constexpr int kConfigArea = 2;         // the configuration tables, at start-up
inline constexpr int kCounterArea = 3;        // the id counters, "Wskaz0" or a firm's "wskaznik"
inline constexpr int kCommuneArea = 4;        // the communes
inline constexpr int kFirmListArea = 8;       // the firm list "bazza", for a whole firm loop
inline constexpr int kMonthListArea = 9;      // a firm's month list "miesiace", for a whole month loop
inline constexpr int kReindexMonthlyArea = 12; // each monthly table the reindexing opens
inline constexpr int kMonthlyArea = 13;       // each monthly table the conversion and the transfer open
inline constexpr int kPayTemplateArea = 13;   // the office's pay-component template "skladpla"
inline constexpr int kSecondMonthlyArea = 14; // a monthly table made or filled from the one in area 13
inline constexpr int kPrintTargetArea = 14;   // a printout settings table, alias "Cel"
inline constexpr int kContractArea = 16;      // a firm's contracts
inline constexpr int kBankArea = 61;          // the banks
inline constexpr int kAbsencePayoutArea = 63; // a firm's absence payouts, "wypzwol"
inline constexpr int kPayoutArea = 75;        // a firm's contract payouts

}  // namespace screen

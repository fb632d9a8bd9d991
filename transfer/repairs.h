// One-off repairs of a firm's data, for data carried into a version whose
// tables gained new fields or new meanings for old fields. Each repairs one
// kind of data once; nothing calls them in a run. CKAT is the firm
// directory prefix ("dorv12\", or empty for the working directory). Every
// routine makes the work area that was current on entry current again.
#pragma once

#include <string_view>

namespace transfer {

// POPRAWZWOL160_2_170: splits the benefit days and daily rates of every
// absence by its percentage and fills the new day counts, in the absence
// and in its first payout. The absences must be open exclusively under the
// alias "zwolnien"; opens CKAT + "wypzwol" itself (in area 63). Runs inside
// the caller's guarded sequence: a refused open leaves it with -3.
void poprawzwol160_2_170(std::string_view ckat);

// POPRAWMAC: moves the 100 % days of absences of kind "M" back to the
// ordinary day count, in the absence and its first payout. As above.
void poprawmac(std::string_view ckat);

// POPRAWSTAWZADZIEN: fills the missing daily rates of absences of kind "C"
// from the absence's base. Needs "zwolnien" open; opens nothing.
void poprawstawzadzien(std::string_view ckat);

// UZUPPODSTSPOL: fills the social-insurance base of every record of every
// month's payroll lists "lum" and "lFi" (the latter only where it is 0).
void uzuppodstspol(std::string_view ckat);

// LICZPODST: the social-insurance base of the current record of the payroll
// list known as `list`, from the pay-component table known as `components`:
// the sum of the amount fields "USkla1".."USkla25" whose component (the
// I-th from "u01", or "f01" for TYPPRA other than 1) has a name and a "T"
// flag B.
double liczpodst(std::string_view list, std::string_view components);

// ROBBIGLITB: upper-cases the first letter (a to z only) of the coded field
// DZIELN of every employee of CKAT + "baza".
void robbiglitb(std::string_view ckat);

// Per-printout settings tables, given by path without extension (their
// index file has the same path); `source` is not used.
// UZUPPOLEDZ: DRUKUJZERO blank -> "T"; position 20 of POLA blank -> "1" for
// the printouts of a fixed list, "0" for the others.
void uzuppoledz(std::string_view source, std::string_view target);
// UZUPPOLETD: position 21 of POLA blank -> "1".
void uzuppoletd(std::string_view source, std::string_view target);
// UZUPPOLEOP: position 17 of POLA := "1" for printout 6.
void uzuppoleop(std::string_view source, std::string_view target);

}  // namespace transfer

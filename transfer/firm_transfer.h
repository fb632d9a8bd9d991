// The firm table transfer: the list of a firm's tables carried over from the
// previous installation, each with its rule, work area, wait box, index files
// and log line, and the steps of its own that a few tables get.
//
// Old copy and new copy: a table's old copy is its file in the previous
// installation (KATBAZ1 + firm prefix + name), its new copy the file of the
// same name in the firm directory. A refill empties the new copy and appends
// every live record of the old copy, field by field by name.
#pragma once

#include <span>
#include <string_view>

namespace transfer {

// How a table is carried over. Every step first requires the new copy (-2
// when it is missing).
//   IfPresent   refilled when the old copy exists, otherwise not opened at all
//   Required    as IfPresent, but a missing old copy ends the firm's transfer (-3)
//   Reindexed   opened in any case; refilled when the old copy exists; indexed
//   Unchecked   always refilled; a missing old copy is treated as for Required,
//               so that the new copy is never emptied without a refill
enum class Rule { IfPresent, Required, Reindexed, Unchecked };

// What a step does besides its refill.
enum class Extra {
  None,
  PrintDefinitions,    // the print-definition merge DODNEWREC, whether refilled or not
  MonthFlags,          // WSKLAFP blank -> "T"
  PayComponents,       // components of the office template "skladpla" the firm lacks
  BasicParameters,     // records NR 33..36 ensured in "p_liczby"
  ZeroContracts,       // payouts with IDUMOWY 0 deleted (between refill and index files)
  PayoutCleanupZ,      // no table: USUNRACHBEZUMOWY("Z", CKAT)
  PayoutCleanupD,      // no table: USUNRACHBEZUMOWY("D", CKAT)
};

// The wait box of a step: a text (tilde notation) opens a new box; kSameBox
// keeps the box of the step before open; nullptr runs the step with no box.
inline constexpr const char* kSameBox = "";

struct IndexFile {
  std::string_view name;     // without the firm prefix and ".ntx"
  std::string_view keyText;  // stored in the file byte for byte
};

struct FirmStep {
  int number;
  const char* wait;
  std::string_view table;      // empty for the payout clean-ups
  std::string_view alias;      // empty: the table's own name
  int area;                    // 0: the area that is current
  Rule rule;
  bool memoRequired;           // the old ".dbt" must exist as well
  bool indexFirst;             // its one index built right after the open
  int refusedCode;             // failure code when the open is given up
  std::string_view logLine;    // empty: none
  Extra extra;
  std::span<const IndexFile> indexes;  // in the order of building
};

std::span<const FirmStep> firmSteps();

// DODNEWREC: merges the print definitions of the office template `zro`
// ("k_wydruk") into the firm's table `cel` (firm prefix + "k_wydruk"): when
// the template's largest print number exceeds the firm's, every definition
// (workstation, print number) of the template that the firm lacks is
// appended. A refused open is shown in the alert box and only ends the
// merge. The work area current on entry is current again on return.
void dodnewrec(std::string_view zro, std::string_view cel);

}  // namespace transfer

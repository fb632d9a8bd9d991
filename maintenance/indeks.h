// Reindexing: packs every table of the office and of the current firm and
// rebuilds every index file of those tables from its key text.
//
// The catalogue below is the list of tables in the order of processing:
// office tables lie in the working directory, firm tables under the prefix
// KATBAZ (screen::layout().katbaz, "dorv" + number + "\" or empty), and the
// monthly families under KATBAZ + family + month code, once for every month
// of the firm's month list "miesiace", in ascending order of the month code.
// Index files lie beside their table and are named the same way.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

namespace maintenance {

enum class Where { Office, Firm, Monthly };

// What a missing table file means: Required ends the work with a message,
// NoTest opens it anyway (a missing file is then an unhandled failure),
// Optional passes it over without a message.
enum class IfMissing { Required, NoTest, Optional };

struct IndexFile {
  std::string_view name;  // without prefix, month code and extension
  std::string_view key;   // stored in the file byte for byte
};

struct CatalogueStep {
  int step;
  std::string_view table;
  Where where;
  IfMissing ifMissing;
  std::initializer_list<IndexFile> indexes;  // in build order
};

// Steps 1 to 83: 69 office and firm tables (the last of them the month
// list), then the 14 monthly families.
std::span<const CatalogueStep> indexCatalogue();

// INDEKS: closes every open table, then takes the catalogue in order:
// each table is opened exclusively (OTWORZ, mode 2, 3 seconds), packed,
// and its index files built anew, then closed. Stops at the first failure:
// a required table missing (the alert box "Brak zbioru: " + name + ".dbf",
// result -1) or an open the operator gave up (result 0). Returns 1 when
// every step was done. The month list stays open in work area 9 during the
// month loop (monthly tables go through work area 12) and is closed at the
// end; after a failure in the month loop it stays open. The work area that
// was current at the call is current again on return. IND and IND1 are its
// callers.
int indeks();

// IND: warns that the function needs exclusive access (O.k., Exit, Help;
// Help shows help topic 12 and asks again), then runs INDEKS under the wait
// box and reports a failure. NR_HELPU is 12 meanwhile and restored after.
void ind();

// IND1: INDEKS under the wait box without a question; reports a failure
// and returns INDEKS's result.
int ind1();

}  // namespace maintenance

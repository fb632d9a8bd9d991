// Contracts and their payouts.
//
// A firm keeps commission contracts (kind "Z") and contracts for specific
// work (kind "D"), each kind in a contract table with a payout table beside
// it; a payout belongs to the contract whose id (IDUMOWY) it carries. Ids
// are issued per kind from a counter in the first record of "wskaznik".
// These routines bring data of older versions (payout figures inside the
// contract, no ids) into that model. Each opens its tables exclusively,
// handles its own failures with a message, and ends with the tables it
// opened closed (except after a refused open, when the ones opened before
// stay open).
#pragma once

#include <span>
#include <string_view>

namespace transfer {

// One kind of contract: its tables, index files (in the order attached; the
// first one controls) with their key texts, and its id counter.
struct ContractKind {
  char code;                          // 'Z' or 'D'
  std::string_view contracts;         // contract table
  std::string_view contractIndexes[7];
  std::string_view payouts;           // payout table
  std::string_view payoutIndexes[3];
  std::string_view counterField;      // in "wskaznik"
};

std::span<const ContractKind> contractKinds();
const ContractKind& contractKind(char code);  // 'Z' or 'D'; another code is an unhandled failure

// The key texts of the contract and payout index files, by position.
std::span<const std::string_view> contractKeyTexts();
std::span<const std::string_view> payoutKeyTexts();

// The payout fields an older contract record carries, copied into the
// payout record that ROZWYPODUMOW creates.
std::span<const std::string_view> contractPayoutFields();

// Ids: a "wskaznik" without its first record gets it before any id is
// issued, each kind's counter starting at the largest id that kind's
// contracts and payouts carry. An id is given out only once the counter
// holds it; a counter that cannot (too narrow) ends the routine with the
// damaged-files message, the ids given so far kept.
//
// UZUPIDUMOWY: gives every contract without an id a new id.
void uzupidumowy(char kind, std::string_view ckat);
// ROZWYPODUMOW: for every contract without an id, a payout record made from
// the contract's payout fields; contract and payout get a new id.
void rozwypodumow(char kind, std::string_view ckat);
// UZUPSYMEWYPLBR: every contract with an id gets the sum of the gross
// amounts of its payouts.
void uzupsymewyplbr(char kind, std::string_view ckat);
// USUNRACHBEZUMOWY: deletes every payout whose contract does not exist,
// packs the payout table and builds its index files anew. Leaves the
// payout table's work area (75) current when it runs to its end.
void usunrachbezumowy(char kind, std::string_view ckat);

}  // namespace transfer

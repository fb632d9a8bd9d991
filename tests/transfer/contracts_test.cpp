/*
 * Runs the contract routines on tables made in dorv12 for each contract kind. makeKind creates the
 * kind's contracts and payouts tables with one shared field list, plus a counter table, and builds
 * their index files, so each routine starts from a fully indexed set. The tests check several
 * results: ids are issued from the counter in contract-date order, payouts are copied from old
 * contracts, gross sums are stored, a refused open changes nothing, and orphan payouts are
 * removed. After each run, work areas 3, 16 and 75 are expected to be free again.
 */
#include "transfer/contracts.h"

#include "tests/transfer/transfer_fixture.h"

namespace transfer::testing {
namespace {

// The prefix for the routines' table names. On disk the same tables are under the dorv12
// directory, as the fs::remove calls show.
constexpr char kCkat[] = "dorv12\\";

// Contract and payout fields: what the key texts name, the payout fields
// of older contracts, the sums.
std::vector<Field> contractFields() {
  // Contracts and payouts share one field list, so every payout field can be compared one to one
  // with the contract it was copied from.
  std::vector<Field> f = firmFields("zlecone");
  for (std::string_view name : contractPayoutFields()) {
    // A field that zlecone already has keeps its firm definition and is not added twice.
    bool have = std::any_of(f.begin(), f.end(), [&](const Field& x) { return x.name == name; });
    if (have) continue;
    // Each payout field zlecone lacks is added by name: SPOSPLA as one character, NAKONTO and
    // BEZSPOL as logicals, and every other field as a number of width 10 with 2 decimals.
    if (name == "SPOSPLA") f.push_back({"SPOSPLA", 'C', 1, 0});
    else if (name == "NAKONTO" || name == "BEZSPOL") f.push_back({std::string(name), 'L', 1, 0});
    else f.push_back({std::string(name), 'N', 10, 2});
  }
  return f;
}

class ContractsTest : public TransferTest {
 protected:
  // The tables of `kind` in dorv12 with their index files built, and the
  // counter table with IDZLEC = IDDZIELA = `counter`.
  void makeKind(const ContractKind& k, const std::vector<Record>& contracts, const std::vector<Record>& payouts,
                double counter = 0) {
    makeTable(kCkat + std::string(k.contracts), contractFields(), contracts);
    makeTable(kCkat + std::string(k.payouts), contractFields(), payouts);
    // The counter table gets a single record that holds the same start value for both kinds'
    // counters.
    makeTable("dorv12\\wskaznik", firmFields("wskaznik"), {{{"IDZLEC", num(counter)}, {"IDDZIELA", num(counter)}}});
    auto c = table::Table::open(kCkat + std::string(k.contracts), table::OpenMode::Exclusive);
    // Index i is built from key text i, 7 for contracts and 3 for payouts. The tables are opened
    // exclusively and then closed again before the routine runs.
    for (size_t i = 0; i < 7; ++i) c->buildIndex(kCkat + std::string(k.contractIndexes[i]), contractKeyTexts()[i]);
    c->close();
    auto p = table::Table::open(kCkat + std::string(k.payouts), table::OpenMode::Exclusive);
    for (size_t i = 0; i < 3; ++i) p->buildIndex(kCkat + std::string(k.payoutIndexes[i]), payoutKeyTexts()[i]);
    p->close();
  }

  static std::string contracts(const ContractKind& k) { return kCkat + std::string(k.contracts); }
  static std::string payouts(const ContractKind& k) { return kCkat + std::string(k.payouts); }
};

// An id of 0 marks a contract that has no id yet. SUMAWYPLBR starts at 99 so that a sum the
// routine leaves alone is easy to see.
Record contract(int id, int day, double extra = 0) {
  return {{"IDUMOWY", num(id)}, {"DATAUM", ::transfer::testing::day(2007, 1, day)}, {"BRUTTO", num(extra)},
          {"SUMAWYPLBR", num(99)}};
}
Record payout(int id, double brutto = 0) { return {{"IDUMOWY", num(id)}, {"BRUTTO", num(brutto)}}; }

TEST_F(ContractsTest, IdsAreIssuedInContractDateOrderFromTheCounter) {
  for (const ContractKind& k : contractKinds()) {
    SCOPED_TRACE(k.code);
    // With the counter at 41, the contracts without an id get ids in date order: day 5 gets 42,
    // day 10 gets 43 and day 20 gets 44. Contract 7 keeps its id.
    makeKind(k, {contract(0, 20), contract(0, 5), contract(7, 1), contract(0, 10)}, {}, 41);
    uzupidumowy(k.code, kCkat);
    EXPECT_EQ(column(contracts(k), "IDUMOWY"), (std::vector<std::string>{"44", "42", "7", "43"}));
    EXPECT_EQ(column("dorv12\\wskaznik", std::string(k.counterField)), std::vector<std::string>{"44"});
    for (int area : {3, 16, 75}) EXPECT_FALSE(table::areaUsed(area));
  }
}

TEST_F(ContractsTest, PayoutsAreMadeFromOldContractsOnce) {
  const ContractKind& k = contractKind('Z');
  // A contract without an id gets every payout field filled with a distinct value: 1, 2 and so on
  // for the numbers, a February date, SPOSPLA "G" and true flags. Contract 5 already has payout 5.
  Record c = contract(0, 3);
  double value = 1;
  for (std::string_view f : contractPayoutFields()) {
    if (f == "DATAWYP") c.push_back({"DATAWYP", day(2007, 2, 1)});
    else if (f == "SPOSPLA") c.push_back({"SPOSPLA", txt("G")});
    else if (f == "NAKONTO" || f == "BEZSPOL") c.push_back({std::string(f), Value(true)});
    else c.push_back({std::string(f), num(value++)});
  }
  makeKind(k, {c, contract(5, 1)}, {payout(5, 10)}, 10);

  // The first call gives the contract id 11 (counter 10 plus 1) and appends its payout. The second
  // call finds the contract has an id and adds nothing.
  rozwypodumow('Z', kCkat);
  rozwypodumow('Z', kCkat);  // nothing left to do

  EXPECT_EQ(column(contracts(k), "IDUMOWY"), (std::vector<std::string>{"11", "5"}));
  EXPECT_EQ(column(payouts(k), "IDUMOWY"), (std::vector<std::string>{"5", "11"}));
  auto source = table::Table::open(contracts(k), table::OpenMode::Exclusive);
  auto made = table::Table::open(payouts(k), table::OpenMode::Exclusive);
  // The second payout record is the one made from the contract.
  made->goTo(2);
  for (std::string_view f : contractPayoutFields()) EXPECT_EQ(made->get(f), source->get(f)) << f;
}

TEST_F(ContractsTest, WithoutACounterRecordOneIsAddedBeforeIdsAreIssued) {
  struct Case {
    const char* what;
    bool payoutsMade;  // ROZWYPODUMOW, else UZUPIDUMOWY
    std::vector<Record> contracts, payouts, otherKindContracts;
    std::vector<std::string> ids;  // of the contracts afterwards, in record order
    std::string counter, otherCounter;
  };
  // With no counter record, one is added and seeded from the highest id in use. Contract 4, payout
  // 9 and the other kind's contract 6 give next id 10 and other counter 6. Without ids, days 5, 10
  // and 20 get 1, 2 and 3.
  const Case cases[] = {
      {"no id in use", false, {contract(0, 20), contract(0, 5), contract(0, 10)}, {}, {}, {"3", "1", "2"}, "3", "0"},
      {"ids in use by contracts and payouts of both kinds", false, {contract(0, 20), contract(4, 1)}, {payout(9)},
       {contract(6, 1)}, {"10", "4"}, "10", "6"},
      {"payouts made", true, {contract(0, 20), contract(0, 5)}, {payout(3)}, {}, {"5", "4"}, "5", "0"},
  };
  const ContractKind& k = contractKind('Z');
  const ContractKind& other = contractKind('D');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeKind(k, c.contracts, c.payouts);
    makeTable("dorv12\\wskaznik", firmFields("wskaznik"));  // no counter record
    // The other kind's tables are left absent unless the case lists contracts for them.
    fs::remove("dorv12/WypDziel.dbf");
    if (c.otherKindContracts.empty()) fs::remove("dorv12/dziela.dbf");
    else makeTable(contracts(other), contractFields(), c.otherKindContracts);

    if (c.payoutsMade) rozwypodumow('Z', kCkat);
    else uzupidumowy('Z', kCkat);

    // No message may be shown on any of these paths.
    EXPECT_TRUE(screens.empty());
    EXPECT_EQ(column(contracts(k), "IDUMOWY"), c.ids);
    EXPECT_EQ(column("dorv12\\wskaznik", "IDZLEC"), std::vector<std::string>{c.counter});
    EXPECT_EQ(column("dorv12\\wskaznik", "IDDZIELA"), std::vector<std::string>{c.otherCounter});
    if (c.payoutsMade) {
      EXPECT_EQ(column(payouts(k), "IDUMOWY"), (std::vector<std::string>{"3", "4", "5"}));
    }
  }
}

TEST_F(ContractsTest, AnIdTheCounterCannotHoldIsNotIssued) {
  const ContractKind& k = contractKind('Z');
  makeKind(k, {contract(0, 1), contract(0, 2)}, {});
  // The counter field is one digit wide and holds 8. The first contract gets 9, but 10 cannot be
  // stored, so the second keeps 0 and a message is shown once, which Enter dismisses.
  makeTable("dorv12\\wskaznik", {{"IDZLEC", 'N', 1, 0}, {"IDDZIELA", 'N', 1, 0}}, {{{"IDZLEC", num(8)}}});
  keys->pushKeys("Enter");
  uzupidumowy('Z', kCkat);
  EXPECT_EQ(shown("w zbiorach."), 1);
  for (int area : {3, 16, 75}) EXPECT_FALSE(table::areaUsed(area));
  EXPECT_EQ(column(contracts(k), "IDUMOWY"), (std::vector<std::string>{"9", "0"}));
  EXPECT_EQ(column("dorv12\\wskaznik", "IDZLEC"), std::vector<std::string>{"9"});
}

TEST_F(ContractsTest, GrossSumsAreStoredInContractsWithAnId) {
  const ContractKind& k = contractKind('D');
  makeKind(k, {contract(7, 1), contract(8, 2), contract(0, 3)},
           {payout(7, 100.00), payout(6, 1), payout(7, 250.50), payout(9, 3)});
  // Contract 7 sums its two payouts to 350.5 and contract 8 has none, so it gets 0. The contract
  // without an id keeps 99, and payouts 6 and 9 have no contract to sum into.
  uzupsymewyplbr('D', kCkat);
  EXPECT_EQ(column(contracts(k), "SUMAWYPLBR"), (std::vector<std::string>{"350.5", "0", "99"}));
}

TEST_F(ContractsTest, RefusedOpenShowsTheInstallationMessageAndChangesNothing) {
  const ContractKind& k = contractKind('D');
  makeKind(k, {contract(7, 1)}, {payout(7, 100.00)});
  // Holding the payouts table open exclusively makes the routine's own open fail.
  auto holder = table::Table::open(payouts(k), table::OpenMode::Exclusive);
  keys->pushKeys("w");
  uzupsymewyplbr('D', kCkat);
  holder->close();
  EXPECT_EQ(shown("instalacji programu."), 1);
  EXPECT_EQ(shown("Wykonaj"), 0);  // only the first sentence of the -2 message
  table::closeAll();
  EXPECT_EQ(column(contracts(k), "SUMAWYPLBR"), std::vector<std::string>{"99"});
}

TEST_F(ContractsTest, PayoutsWithoutAContractAreRemovedAndTheTableRebuilt) {
  struct Case {
    std::vector<Record> contracts;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {{contract(5, 1), contract(0, 2)}, {"5", "5", "0"}},
      {{contract(5, 1)}, {"5", "5"}},
  };
  for (const Case& c : cases) {
    const ContractKind& k = contractKind('Z');
    // Payout 9 has no contract, so it always goes. Payout 0 stays only when a contract with id 0
    // exists.
    makeKind(k, c.contracts, {payout(5, 1), payout(9, 2), payout(0, 3), payout(5, 4)});
    table::selectArea(1);
    usunrachbezumowy('Z', kCkat);
    // The routine leaves area 75 selected, even though area 1 was selected before it ran.
    EXPECT_EQ(table::currentArea(), 75);
    EXPECT_FALSE(table::areaUsed(16));
    EXPECT_FALSE(table::areaUsed(75));
    auto t = table::Table::open(payouts(k), table::OpenMode::Exclusive);
    // The record count equals the kept count, so removed records are gone from the file and not
    // just marked.
    EXPECT_EQ(t->recordCount(), c.kept.size());
    t->close();
    EXPECT_EQ(column(payouts(k), "IDUMOWY").size(), c.kept.size());
    // Each index file lists every record once, in its key order.
    for (size_t i = 0; i < 3; ++i) {
      auto p = table::Table::open(payouts(k), table::OpenMode::Exclusive);
      p->attachIndex(kCkat + std::string(k.payoutIndexes[i]));
      // Each rebuilt index keeps its original key text.
      EXPECT_EQ(p->indexKeyText(1), payoutKeyTexts()[i]);
      std::vector<std::string> ids;
      for (p->goTop(); !p->eof(); p->skip()) ids.push_back(std::to_string(static_cast<int>(p->number("IDUMOWY"))));
      if (i == 0) {
        std::vector<std::string> sorted = c.kept;
        // The first index is expected in numeric id order, so the kept ids are sorted by value
        // rather than as strings.
        std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return std::stoi(a) < std::stoi(b); });
        EXPECT_EQ(ids, sorted);
      } else {
        EXPECT_EQ(ids.size(), c.kept.size());
      }
      p->close();
    }
  }
}

}  // namespace
}  // namespace transfer::testing

#include "transfer/contracts.h"

#include <algorithm>
#include <memory>
#include <string>

#include "platform/failure/failure.h"
#include "platform/fs/path.h"
#include "platform/runtime/number.h"
#include "platform/table/dbf.h"
#include "platform/table/value.h"
#include "platform/table/workarea.h"
#include "screen/alert.h"
#include "screen/failure_codes.h"
#include "screen/guarded.h"
#include "screen/open.h"
#include "screen/work_areas.h"
#include "text/tilde.h"

namespace transfer {

namespace table = platform::table;

namespace {

constexpr int kIdOrder = 7;  // the contract index on "IdUmowy"

constexpr ContractKind kKinds[] = {
    {'Z', "zlecone", {"zlecone", "wypzle", "nazzle", "oszle", "nrzle", "ospoczzl", "ZlecId"},
     "WypZlec", {"WypZlId", "WypZlOs", "WypZlDt"}, "IDZLEC"},
    {'D', "dziela", {"dziela", "wypdz", "nazdz", "osdz", "nrdz", "ospoczdz", "DzielaId"},
     "WypDziel", {"WypDzId", "WypDzOs", "WypDzDt"}, "IDDZIELA"},
};

constexpr std::string_view kContractKeys[] = {
    "dtos(dataum)+str(rok,4) + str(numer,6)",
    "dtos(datawyp)+str(rok,4) + str(numer,6)",
    "duzep(nazwisko)+duzep(imiona)+dtoc(dataur)+str(rok,4) + str(numer,6)",
    "str(osoba,6) + dtos(datawyp)",
    "str(rok,4) + str(numer,6)",
    "str(osoba,6) + dtos(datapocz)",
    "IdUmowy",
};

constexpr std::string_view kPayoutKeys[] = {
    "Str(IdUmowy,6) + DToS(DataWyp)",
    "Str(Osoba,6) + DToS(DataWyp)",
    "DToS(DataWyp)",
};

constexpr std::string_view kPayoutFields[] = {
    "OSOBA",    "DATAWYP", "SPOSPLA",   "DNIPLA",     "BRUTTO",     "KOSZTY",  "KOSZTY1", "STAWPOD",
    "KWOPOD",   "DOWYPL",  "S_EM",      "S_REN",      "S_CHOR",     "S_ZDROW", "S_ZDROW1", "PROC_EM",
    "PROC_REN", "PROC_CHOR", "PROC_ZDROW", "PROCZDROW1", "SUMSKLA",  "PODSTEM", "NARAST",  "DORV_FP",
    "GOTOWKA",  "NAKONTO", "BEZSPOL",   "OFFSET",
};

constexpr std::string_view kIdField = "IDUMOWY";

// The failures of these routines: the operator gave up opening a table
// (or another program holds one), or the counter cannot hold a new id.
struct RefusedOpen {};
struct IdNotStored {};

table::Table& openIn(int area, const std::string& name) {
  table::selectArea(area);
  if (!screen::otworz(name, "", screen::kExclusive, screen::kRetrySeconds)) throw RefusedOpen{};
  table::current().replaceLinks();  // nothing written through a link (dbf.h)
  return table::current();
}

table::Table& openCounter(std::string_view ckat) {
  return openIn(screen::kCounterArea, std::string(ckat) + "wskaznik");
}

table::Table& openContracts(const ContractKind& k, std::string_view ckat) {
  table::Table& t = openIn(screen::kContractArea, std::string(ckat) + std::string(k.contracts));
  std::vector<std::string> names;
  for (std::string_view i : k.contractIndexes) names.push_back(std::string(ckat) + std::string(i));
  t.attachIndexes(names);
  return t;
}

table::Table& openPayouts(const ContractKind& k, std::string_view ckat) {
  table::Table& t = openIn(screen::kPayoutArea, std::string(ckat) + std::string(k.payouts));
  std::vector<std::string> names;
  for (std::string_view i : k.payoutIndexes) names.push_back(std::string(ckat) + std::string(i));
  t.attachIndexes(names);
  return t;
}

// The recovery of every routine here: the message of a missing
// installation file, in the message box.
void showRefusedOpen() { screen::walert(text::polek("B~l~ad w instalacji programu.")); }

// The largest id over every record of a table, deleted ones included.
double largestId(table::Table& t) {
  double largest = 0;
  if (t.fieldIndex(kIdField) < 0) return largest;
  for (uint32_t n = 1; n <= t.recordCount(); ++n) {
    t.goTo(n);
    largest = std::max(largest, t.number(kIdField));
  }
  t.goTop();
  return largest;
}

// The same for a table file that no work area of ours holds; 0 when the
// firm has no such table.
double largestIdInFile(const std::string& name) {
  if (!platform::fs::isFile(name + ".dbf")) return 0;
  std::unique_ptr<table::Table> t;
  try {
    t = table::Table::open(name, table::OpenMode::ReadOnly);
  } catch (const table::SharingConflict&) {
    throw RefusedOpen{};
  }
  const double largest = largestId(*t);
  t->close();
  return largest;
}

// Ids are issued from the first record of "wskaznik". A table without it
// would give every contract the id 1 and store none, so the record is
// added first, each kind's counter starting at the largest id its contracts
// and payouts already carry. `contracts` and `payouts` are the tables of
// `k` that the routine holds open (payouts may be null); the other kind's
// tables are read from their files.
void ensureCounterRecord(table::Table& counter, std::string_view ckat, const ContractKind& k,
                         table::Table& contracts, table::Table* payouts) {
  counter.goTop();
  if (!counter.eof()) return;
  double start[std::size(kKinds)] = {};
  for (size_t i = 0; i < std::size(kKinds); ++i) {
    const ContractKind& kind = kKinds[i];
    const std::string prefix(ckat);
    if (kind.code == k.code) {
      start[i] = std::max(largestId(contracts),
                          payouts ? largestId(*payouts) : largestIdInFile(prefix + std::string(kind.payouts)));
    } else {
      start[i] = std::max(largestIdInFile(prefix + std::string(kind.contracts)),
                          largestIdInFile(prefix + std::string(kind.payouts)));
    }
  }
  counter.appendBlank();
  for (size_t i = 0; i < std::size(kKinds); ++i) counter.setNumber(kKinds[i].counterField, start[i]);
  table::commitAll();
  counter.unlockRecord();
}

// A new id of the kind: the counter plus one, written at once. An id that
// the counter did not take (a counter field too narrow for it) is never
// given out.
int issueId(table::Table& counter, const ContractKind& k) {
  const int id = static_cast<int>(counter.number(k.counterField)) + 1;
  const table::Field& f = counter.field(counter.fieldIndex(k.counterField));
  std::string bytes(f.length, ' ');
  if (!table::encodeNumber(id, f.decimals, bytes.data(), bytes.size())) throw IdNotStored{};
  counter.lockRecord();
  counter.setNumber(k.counterField, id);
  table::commitAll();
  counter.unlockRecord();
  if (counter.number(k.counterField) != id) throw IdNotStored{};
  return id;
}

// A counter that cannot hold a new id: the ids issued so far stay, the
// tables are closed, and the firm's files are reported damaged.
void showIdNotStored() {
  for (int area : {screen::kCounterArea, screen::kContractArea, screen::kPayoutArea}) table::closeArea(area);
  screen::showFailure(screen::kFailDamagedFiles);
}

void setContractId(table::Table& contracts, int id) {
  contracts.lockRecord();
  contracts.setNumber(kIdField, id);
  table::commitAll();
  contracts.unlockRecord();
}

}  // namespace

std::span<const ContractKind> contractKinds() { return kKinds; }

const ContractKind& contractKind(char code) {
  for (const ContractKind& k : kKinds)
    if (k.code == code) return k;
  platform::unhandled({platform::FailureKind::Type, std::string("nieznany rodzaj umowy ") + code, ""});
}

std::span<const std::string_view> contractKeyTexts() { return kContractKeys; }
std::span<const std::string_view> payoutKeyTexts() { return kPayoutKeys; }
std::span<const std::string_view> contractPayoutFields() { return kPayoutFields; }

void uzupidumowy(char kind, std::string_view ckat) {
  const ContractKind& k = contractKind(kind);
  try {
    table::Table& counter = openCounter(ckat);
    table::Table& contracts = openContracts(k, ckat);
    ensureCounterRecord(counter, ckat, k, contracts, nullptr);
    for (contracts.goTop(); !contracts.eof(); contracts.skip()) {
      if (contracts.number(kIdField) != 0) continue;
      setContractId(contracts, issueId(counter, k));
    }
    table::closeArea(screen::kCounterArea);
    table::closeArea(screen::kContractArea);
  } catch (const RefusedOpen&) {
    showRefusedOpen();
  } catch (const IdNotStored&) {
    showIdNotStored();
  }
}

void rozwypodumow(char kind, std::string_view ckat) {
  const ContractKind& k = contractKind(kind);
  try {
    table::Table& counter = openCounter(ckat);
    table::Table& contracts = openContracts(k, ckat);
    table::Table& payouts = openPayouts(k, ckat);
    ensureCounterRecord(counter, ckat, k, contracts, &payouts);
    for (contracts.goTop(); !contracts.eof(); contracts.skip()) {
      if (contracts.number(kIdField) != 0) continue;
      const int id = issueId(counter, k);
      payouts.appendBlank();
      for (std::string_view f : kPayoutFields) payouts.set(f, contracts.get(f));
      payouts.setNumber(kIdField, id);
      table::commitAll();
      payouts.unlockRecord();
      setContractId(contracts, id);
    }
    table::closeArea(screen::kCounterArea);
    table::closeArea(screen::kContractArea);
    table::closeArea(screen::kPayoutArea);
  } catch (const RefusedOpen&) {
    showRefusedOpen();
  } catch (const IdNotStored&) {
    showIdNotStored();
  }
}

void uzupsymewyplbr(char kind, std::string_view ckat) {
  const ContractKind& k = contractKind(kind);
  try {
    table::Table& contracts = openContracts(k, ckat);
    table::Table& payouts = openPayouts(k, ckat);
    for (contracts.goTop(); !contracts.eof(); contracts.skip()) {
      double id = contracts.number(kIdField);
      if (id == 0) continue;
      double sum = 0;
      payouts.seek(platform::runtime::str(id, 6));
      for (; !payouts.eof() && payouts.number(kIdField) == id; payouts.skip()) sum += payouts.number("BRUTTO");
      contracts.lockRecord();
      contracts.setNumber("SUMAWYPLBR", sum);
      contracts.unlockRecord();
      contracts.commit();
    }
    table::closeArea(screen::kPayoutArea);
    table::closeArea(screen::kContractArea);
  } catch (const RefusedOpen&) {
    showRefusedOpen();
  }
}

void usunrachbezumowy(char kind, std::string_view ckat) {
  const ContractKind& k = contractKind(kind);
  try {
    table::Table& contracts = openContracts(k, ckat);
    table::Table& payouts = openPayouts(k, ckat);
    contracts.setOrder(kIdOrder);
    for (payouts.goTop(); !payouts.eof(); payouts.skip()) {
      if (contracts.seek(payouts.number(kIdField))) continue;
      payouts.lockRecord();
      payouts.markDeleted();
    }
    payouts.pack();
    for (size_t i = 0; i < std::size(kPayoutKeys); ++i)
      payouts.buildIndex(std::string(ckat) + std::string(k.payoutIndexes[i]), kPayoutKeys[i]);
    table::closeArea(screen::kContractArea);
    table::closeArea(screen::kPayoutArea);
    table::selectArea(screen::kPayoutArea);
  } catch (const RefusedOpen&) {
    showRefusedOpen();
  }
}

}  // namespace transfer

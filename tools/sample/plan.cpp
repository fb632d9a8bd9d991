/*
 * Builds the in-memory plan of a sample office from its options. It checks the counts, lists the
 * firms and their month codes, then adds one TablePlan for each office table, office template,
 * firm table and monthly table, in that order. Each table gets a seed mixed from the run seed and
 * its lower-cased program name, so its records can be made again at any time. The firm list and
 * each firm's month list get their record order and deleted flags set here. Nothing is written to
 * disk.
 */
#include "tools/sample/plan.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <strings.h>

#include "convert/driver_names.h"
#include "convert/firm_tables.h"
#include "convert/monthly_tables.h"
#include "convert/office_tables.h"
#include "tools/sample/catalogue.h"
#include "tools/sample/polish.h"

namespace sample {
namespace {

// The index of "port" that the start-up's configuration check builds: its
// station number is field 1 of the table.
constexpr convert::IndexSpec kPortConfigIndex[] = {{"port", "stacja"}};

// The empty tables: one office table and one table of every firm.
constexpr std::string_view kEmptyOfficeTable = "zestaw";
constexpr std::string_view kEmptyFirmTable = "temdziel";

// The month record marked deleted in every firm; its tables exist and
// stay as they are.
constexpr std::string_view kDeletedMonth = "0612";
// These are positions in convert::monthlyFamilies(); only these families get tables under the
// deleted month. "0612" comes before the first month code "0701", so the deleted month never
// shares a table name with a live month.
constexpr int kDeletedMonthFamilies[] = {0, 2};  // "skpl" and "lum"

// Lower-cases ASCII byte by byte, so seeds and name tests ignore the case used in the conversion
// lists.
std::string lowerOf(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The seed is taken from the lower-cased name before the name is moved. Two names that differ only
// in case therefore get the same records, and the firm prefix or month suffix in a name gives
// every firm's and month's copy its own records.
TablePlan tablePlan(const Options& o, std::string name, std::string_view spec, TableRole role,
                    std::vector<FieldPlan> fields, uint32_t records) {
  TablePlan t;
  t.seed = mixSeed(o.seed, lowerOf(name));
  t.name = std::move(name);
  t.specName = std::string(spec);
  t.role = role;
  t.fields = std::move(fields);
  t.records = records;
  return t;
}

}  // namespace

// Only the three counts change; the seed and the name case keep their defaults.
Options Options::big() {
  Options o;
  o.firms = 40;
  o.months = 36;
  o.records = 300;
  return o;
}

// Counts months from 0701: n = 0 gives "0701", n = 13 gives year 8, month 2, "0802", and the
// largest allowed n, 1115, gives "9912".
std::string monthCode(int n) {
  int year = 7 + n / 12;
  int month = 1 + n % 12;
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d%02d", year % 100, month);
  return buf;
}

// The pay components ("skpl") and the structure ("stru") are there every
// month, as the reindexing requires.
bool familyInMonth(int family, int month) { return month == 0 || family < 2 || (family + month) % 3 != 0; }

// Only the name as written changes; plans, seeds and lookups keep the program name.
std::string fileName(const Options& options, const std::string& programName) {
  if (!options.upperCaseNames) return programName;
  std::string out = programName;
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Matches the whole name without regard to case. The lengths must agree first, because strncasecmp
// over name.size() alone would also accept a longer table name with the same start.
const TablePlan* OfficePlan::find(std::string_view name) const {
  for (const TablePlan& t : tables)
    if (t.name.size() == name.size() && strncasecmp(t.name.data(), name.data(), name.size()) == 0) return &t;
  return nullptr;
}

std::string outOfRange(const CountRange& range, long long value) {
  return std::string(range.option) + " " + std::to_string(value) + " is out of range (0 to " +
         std::to_string(range.max) + ")";
}

// Walks kCountRanges in order through its member pointers and reports only the first count that
// fails.
std::string countOutOfRange(const Options& o) {
  for (const CountRange& range : kCountRanges) {
    const int value = o.*range.count;
    if (value < 0 || value > range.max) return outOfRange(range, value);
  }
  return {};
}

OfficePlan planOffice(const Options& o) {
  // The range check comes first, so no loop below ever sees a negative or oversized count.
  if (std::string bad = countOutOfRange(o); !bad.empty()) throw std::invalid_argument("sample office: " + bad);
  OfficePlan plan;
  plan.options = o;
  const uint32_t n = static_cast<uint32_t>(std::max(0, o.records));

  // Firms: live ones numbered 1 .. firms, the deleted record one more.
  for (int f = 1; f <= o.firms; ++f) plan.firms.push_back({f, false, {}, {}});
  // The deleted firm always exists, even with firms = 0, and gets the same month codes and deleted
  // month as the live firms.
  plan.firms.push_back({o.firms + 1, true, {}, {}});
  for (FirmPlan& firm : plan.firms) {
    for (int m = 0; m < o.months; ++m) firm.months.push_back(monthCode(m));
    firm.deletedMonth = kDeletedMonth;
  }

  // Office-wide tables.
  for (const convert::TableSpec& spec : convert::officeTables()) {
    // Only "port" gets the extra configuration index passed to deriveStructure; every other office
    // table passes an empty list.
    const bool port = lowerOf(spec.name) == "port";
    auto fields = deriveStructure(spec.name, spec.fields, spec.indexes,
                                  port ? std::span<const convert::IndexSpec>(kPortConfigIndex)
                                       : std::span<const convert::IndexSpec>{},
                                  !port);
    addRoutineFields(spec.name, fields);
    uint32_t records = spec.name == kEmptyOfficeTable ? 0 : n;
    TablePlan t = tablePlan(o, std::string(spec.name), spec.name, TableRole::Office, std::move(fields), records);
    for (const convert::IndexSpec& ix : spec.indexes) t.indexes.push_back({std::string(ix.file), std::string(ix.key)});
    // Trace for firms = 3: the order starts as [3, 1, 2] and the deleted firm 4 goes in at
    // position 2, giving [3, 1, 4, 2] with only the third record deleted. With firms = 0 the list
    // holds just the deleted firm. records is then reset to the list's length, not to the records
    // option.
    if (spec.name == convert::kFirmList) {
      // Record order: the last firm first, then the others ascending, with
      // the deleted firm's record in between.
      t.content = Content::FirmList;
      std::vector<int> order;
      if (o.firms > 0) order.push_back(o.firms);
      for (int f = 1; f < o.firms; ++f) order.push_back(f);
      std::vector<bool> deleted(order.size(), false);
      size_t at = std::min<size_t>(2, order.size());
      order.insert(order.begin() + at, o.firms + 1);
      deleted.insert(deleted.begin() + at, true);
      t.firmNumbers = std::move(order);
      t.deletedRecords = std::move(deleted);
      t.records = static_cast<uint32_t>(t.firmNumbers.size());
    }
    plan.tables.push_back(std::move(t));
  }

  // The office tables that no conversion list names, then the office
  // templates: every firm table, the first month's "skpl" and "stru", and
  // the structure templates of the monthly families.
  auto families = convert::monthlyFamilies();
  auto extraFields = [](const ExtraTable& x) {
    std::vector<FieldPlan> fields;
    for (const FieldDef& d : x.fields) fields.push_back(fieldPlan(d));
    return fields;
  };
  // Searches the families by prefix. A name with no family throws logic_error. The structure is
  // derived again on every call.
  auto familyFields = [&](std::string_view prefix) {
    for (const convert::MonthlyFamily& fam : families)
      if (fam.prefix == prefix) {
        auto fields = deriveStructure(fam.prefix, fam.fields, fam.indexes);
        addRoutineFields(fam.prefix, fields);
        return fields;
      }
    throw std::logic_error("no monthly family " + std::string(prefix));
  };
  auto addTemplate = [&](std::string name, std::string_view spec, std::vector<FieldPlan> fields) {
    // Templates that templateWithRecords accepts get three records more than the option asks for,
    // and the rest get none. No template is part of what a run converts.
    uint32_t records = templateWithRecords(name) ? n + 3 : 0;
    TablePlan t = tablePlan(o, std::move(name), spec, TableRole::Office, std::move(fields), records);
    t.convertedByRun = false;
    plan.tables.push_back(std::move(t));
  };
  // Only office-placed extra tables are added here; firm-placed ones are added below as templates
  // and again inside each firm. Size::One tables always hold a single record.
  for (const ExtraTable& x : extraTables()) {
    if (x.place == Place::Firm) continue;
    TablePlan t = tablePlan(o, std::string(x.name), x.name, TableRole::Office, extraFields(x),
                            x.size == Size::One ? 1 : n);
    t.convertedByRun = false;
    plan.tables.push_back(std::move(t));
  }
  for (const convert::TableSpec& spec : convert::firmTables()) {
    if (!hasOfficeTemplate(spec.name)) continue;
    auto fields = deriveStructure(spec.name, spec.fields, spec.indexes);
    addRoutineFields(spec.name, fields);
    addTemplate(std::string(spec.name), spec.name, std::move(fields));
  }
  for (const ExtraTable& x : extraTables())
    if (x.place == Place::Firm) addTemplate(std::string(x.name), x.name, extraFields(x));
  // Adds the first month's pay-component and structure tables, named with monthCode(0).
  for (std::string_view family : {"skpl", "stru"})
    addTemplate(std::string(family) + monthCode(0), family, familyFields(family));
  for (const MonthlyTemplate& m : monthlyTemplates())
    addTemplate(std::string(m.name), m.family, familyFields(m.family));

  // Each firm's directory: its tables, then its months.
  for (const FirmPlan& firm : plan.firms) {
    const std::string prefix = convert::firmPrefix(firm.number);
    for (const convert::TableSpec& spec : convert::firmTables()) {
      auto fields = deriveStructure(spec.name, spec.fields, spec.indexes);
      addRoutineFields(spec.name, fields);
      uint32_t records = spec.name == kEmptyFirmTable ? 0 : n;
      TablePlan t = tablePlan(o, prefix + std::string(spec.name), spec.name, TableRole::Firm, std::move(fields),
                              records);
      t.firm = firm.number;
      // A deleted firm's tables are planned and written, but a run does not convert them.
      t.convertedByRun = !firm.deleted;
      for (const convert::IndexSpec& ix : spec.indexes)
        t.indexes.push_back({prefix + std::string(ix.file), std::string(ix.key)});
      // Trace for months 0701, 0702, 0703: the order starts as [0703, 0701, 0702] and the deleted
      // month 0612 goes in at position 1, giving [0703, 0612, 0701, 0702]. With no months the list
      // holds only 0612.
      if (spec.name == convert::kMonthList) {
        // Record order: the last month first, the deleted month second,
        // then the others ascending.
        t.content = Content::MonthList;
        std::vector<std::string> order;
        if (!firm.months.empty()) order.push_back(firm.months.back());
        for (size_t m = 0; m + 1 < firm.months.size(); ++m) order.push_back(firm.months[m]);
        std::vector<bool> deleted(order.size(), false);
        size_t at = std::min<size_t>(1, order.size());
        order.insert(order.begin() + at, firm.deletedMonth);
        deleted.insert(deleted.begin() + at, true);
        t.monthCodes = std::move(order);
        t.deletedRecords = std::move(deleted);
        t.records = static_cast<uint32_t>(t.monthCodes.size());
      }
      plan.tables.push_back(std::move(t));
    }
    for (const ExtraTable& x : extraTables()) {
      if (x.place == Place::Office) continue;
      TablePlan t = tablePlan(o, prefix + std::string(x.name), x.name, TableRole::Firm, extraFields(x),
                              x.size == Size::One ? 1 : n);
      t.firm = firm.number;
      t.convertedByRun = false;
      plan.tables.push_back(std::move(t));
    }
    // Names join the firm prefix, the family prefix and the month code. Index file names get the
    // same prefix and month, so each month's indexes are separate files.
    auto addMonthly = [&](size_t family, const std::string& month, bool converted) {
      const convert::MonthlyFamily& fam = families[family];
      auto fields = familyFields(fam.prefix);
      TablePlan t = tablePlan(o, prefix + std::string(fam.prefix) + month, fam.prefix, TableRole::Monthly,
                              std::move(fields), n);
      t.firm = firm.number;
      t.month = month;
      t.convertedByRun = converted;
      for (const convert::IndexSpec& ix : fam.indexes)
        t.indexes.push_back({prefix + std::string(ix.file) + month, std::string(ix.key)});
      plan.tables.push_back(std::move(t));
    };
    // Months are the outer loop, so a firm's monthly tables are planned month by month.
    // familyInMonth leaves out some tables of families 2 and up: family 2 is absent in month 1
    // because (2 + 1) % 3 == 0.
    for (size_t m = 0; m < firm.months.size(); ++m)
      for (size_t f = 0; f < families.size(); ++f)
        if (familyInMonth(static_cast<int>(f), static_cast<int>(m))) addMonthly(f, firm.months[m], !firm.deleted);
    // The deleted month gets only the families in kDeletedMonthFamilies, and none of them is
    // converted, even for a live firm.
    for (int f : kDeletedMonthFamilies) addMonthly(static_cast<size_t>(f), firm.deletedMonth, false);
  }
  return plan;
}

}  // namespace sample

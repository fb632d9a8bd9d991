/*
 * Rebuilds each planned table from its plan and compares it with the table file under a directory,
 * collecting every difference as a Mismatch instead of stopping at the first. compareTable checks,
 * in order, that the file exists, its field definitions, its record count, and then each record's
 * deletion flag and fields. It returns early when a table-wide check fails. compareIndexes opens
 * the table once and checks each planned index file for presence, soundness and key text, then
 * compares its entries with keys recomputed from the records. The expect functions run one of
 * these over a plan's tables into one vector, which describe renders.
 */
#include "tools/sample/expect.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <memory>

#include "platform/fs/path.h"
#include "platform/table/dbf.h"
#include "platform/table/key_expr.h"
#include "platform/table/ntx.h"
#include "platform/table/ntx_check.h"
#include "tools/sample/office.h"
#include "tools/sample/records.h"

namespace sample {
namespace {

namespace table = platform::table;

// Escapes every byte outside 0x20..0x7E, and the backslash itself, as \xNN so an escape cannot be
// read as literal text: a CR byte becomes \x0D and a backslash becomes \x5C.
std::string printable(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

// Gives name, type, length and decimals, e.g. a character field NAZWA of width 30 gives "NAZWA
// C30.0".
std::string fieldText(const table::Field& f) {
  return f.name + " " + f.type + std::to_string(f.length) + "." + std::to_string(f.decimals);
}

}  // namespace

// Record 0 and an empty field name are left out of a line; 25 mismatches with limit 20 give 20
// lines and "... 5 more".
std::string describe(const std::vector<Mismatch>& mismatches, size_t limit) {
  std::string out;
  for (size_t i = 0; i < mismatches.size() && i < limit; ++i) {
    const Mismatch& m = mismatches[i];
    out += m.table;
    if (m.record) out += " record " + std::to_string(m.record);
    if (!m.field.empty()) out += " field " + m.field;
    out += ": expected \"" + printable(m.expected) + "\", found \"" + printable(m.actual) + "\"\n";
  }
  if (mismatches.size() > limit) out += "... " + std::to_string(mismatches.size() - limit) + " more\n";
  return out;
}

void compareTable(const std::string& dir, const Options& options, const TablePlan& plan, Stage stage,
                  std::vector<Mismatch>& out, size_t limit) {
  // The limit counts only what this call adds, so mismatches of earlier tables already in out do
  // not use it up.
  const size_t start = out.size();
  auto full = [&] { return out.size() - start >= limit; };
  const std::string name = pathIn(dir, options, plan.name + ".dbf");
  if (!platform::fs::isFile(name)) {
    out.push_back({plan.name, 0, "", "a table file", "no file"});
    return;
  }
  auto t = table::Table::open(name, table::OpenMode::ReadOnly);
  // A differing field count ends the check, since the loop below indexes plan.fields by the
  // table's field positions.
  if (t->fieldCount() != static_cast<int>(plan.fields.size())) {
    out.push_back({plan.name, 0, "", std::to_string(plan.fields.size()) + " fields",
                   std::to_string(t->fieldCount()) + " fields"});
    return;
  }
  for (int k = 0; k < t->fieldCount(); ++k) {
    const table::Field& want = plan.fields[k].field;
    const table::Field& have = t->field(k);
    if (want.name != have.name || want.type != have.type || want.length != have.length ||
        want.decimals != have.decimals)
      out.push_back({plan.name, 0, want.name, fieldText(want), fieldText(have)});
  }
  // Every differing definition is reported regardless of the limit, and any of them stops the
  // check before records are read.
  if (out.size() > start) return;
  if (t->recordCount() != plan.records) {
    out.push_back({plan.name, 0, "", std::to_string(plan.records) + " records",
                   std::to_string(t->recordCount()) + " records"});
    return;
  }
  RecordPlan rec;
  // Plan records are 0-based and the table's record numbers start at 1; makeRecord refills the
  // reused rec for each one.
  for (uint32_t i = 0; i < plan.records && !full(); ++i) {
    makeRecord(plan, i, rec);
    t->goTo(i + 1);
    // A wrong deletion flag is reported once, and that record's fields are skipped.
    if (t->deleted() != rec.deleted) {
      out.push_back({plan.name, i + 1, "", rec.deleted ? "deleted" : "live", t->deleted() ? "deleted" : "live"});
      continue;
    }
    // Deleted records keep their generated values even in a converted table, so only live records
    // are compared with converted text.
    const bool converted = stage == Stage::Converted && !rec.deleted;
    for (int k = 0; k < t->fieldCount() && !full(); ++k) {
      const FieldValue& v = rec.values[k];
      const std::string& want = converted ? v.converted : v.stored;
      // Memo fields are compared by their text and every other type by the raw record bytes.
      std::string have = t->field(k).type == 'M' ? t->text(k) : std::string(t->raw(k));
      if (have != want) out.push_back({plan.name, i + 1, t->field(k).name, want, have});
    }
  }
  t->close();
}

std::vector<Mismatch> expectSource(const std::string& dir, const OfficePlan& plan) {
  std::vector<Mismatch> out;
  for (const TablePlan& t : plan.tables) compareTable(dir, plan.options, t, Stage::Source, out);
  return out;
}

std::vector<Mismatch> expectSource(const std::string& dir, const Options& options) {
  return expectSource(dir, planOffice(options));
}

std::vector<Mismatch> expectConverted(const std::string& dir, const OfficePlan& plan) {
  std::vector<Mismatch> out;
  for (const TablePlan& t : plan.tables)
    compareTable(dir, plan.options, t, t.convertedByRun ? Stage::Converted : Stage::Source, out);
  return out;
}

std::vector<Mismatch> expectConverted(const std::string& dir, const Options& options) {
  return expectConverted(dir, planOffice(options));
}

void compareIndexes(const std::string& dir, const Options& options, const TablePlan& plan,
                    std::vector<Mismatch>& out, size_t limit) {
  if (plan.indexes.empty()) return;
  const size_t start = out.size();
  const std::string name = pathIn(dir, options, plan.name + ".dbf");
  if (!platform::fs::isFile(name)) {
    out.push_back({plan.name, 0, "", "a table file", "no file"});
    return;
  }
  auto t = table::Table::open(name, table::OpenMode::ReadOnly);
  for (const TablePlan::Index& ix : plan.indexes) {
    // The limit is checked only between indexes; each index adds at most one mismatch, because
    // every failure below moves on to the next.
    if (out.size() - start >= limit) break;
    const std::string file = pathIn(dir, options, ix.name + ".ntx");
    if (!platform::fs::isFile(file)) {
      out.push_back({ix.name + ".ntx", 0, "", "an index file", "no file"});
      continue;
    }
    // The structural check runs first, and its items (key and record number per entry, in index
    // order) are what the order comparison reads.
    table::NtxCheck check = table::checkNtx(file);
    if (!check.problem.empty()) {
      out.push_back({ix.name + ".ntx", 0, "", "a sound index", check.problem});
      continue;
    }
    auto idx = table::NtxIndex::open(file, table::NtxAccess::ReadOnly);
    if (idx->keyText() != ix.key) {
      out.push_back({ix.name + ".ntx", 0, "key text", ix.key, idx->keyText()});
      continue;
    }
    idx.reset();
    // The keys of every record, sorted as an index build sorts them.
    auto expr = table::KeyExpression::compile(ix.key, t->layout(), file);
    std::vector<std::string> keys;
    keys.reserve(t->recordCount());
    // Every record is evaluated, deleted ones included.
    for (uint32_t n = 1; n <= t->recordCount(); ++n) {
      t->goTo(n);
      keys.emplace_back(expr.evaluate(t->record()));
    }
    // order holds 0-based record positions sorted by key, and stable_sort keeps equal keys in
    // record order: keys B, A, A for records 1 to 3 expect records 2, 3, 1.
    std::vector<uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    if (check.items.size() != order.size()) {
      out.push_back({ix.name + ".ntx", 0, "", std::to_string(order.size()) + " keys",
                     std::to_string(check.items.size()) + " keys"});
      continue;
    }
    // Only the first differing entry is reported, with its 1-based position in the index as the
    // record number.
    for (size_t i = 0; i < order.size(); ++i) {
      const auto& [key, recno] = check.items[i];
      if (recno != order[i] + 1 || key != keys[order[i]]) {
        out.push_back({ix.name + ".ntx", static_cast<uint32_t>(i + 1), "key",
                       keys[order[i]] + " #" + std::to_string(order[i] + 1), key + " #" + std::to_string(recno)});
        break;
      }
    }
  }
  t->close();
}

std::vector<Mismatch> expectIndexes(const std::string& dir, const OfficePlan& plan) {
  std::vector<Mismatch> out;
  for (const TablePlan& t : plan.tables)
    if (t.convertedByRun) compareIndexes(dir, plan.options, t, out);
  return out;
}

std::vector<Mismatch> expectIndexFiles(const std::string& dir, const std::string& tableName,
                                       const std::vector<TablePlan::Index>& indexes) {
  // compareIndexes reads only the name and indexes of the plan; paths are resolved with default
  // Options.
  TablePlan t;
  t.name = tableName;
  t.indexes = indexes;
  std::vector<Mismatch> out;
  compareIndexes(dir, Options{}, t, out);
  return out;
}

}  // namespace sample

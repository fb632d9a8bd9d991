/*
 * Writes a planned sample office to disk. makeOffice gets the plan, creates each firm's directory,
 * writes every table and finally writes "polli.mem" with the Mazovia selectors. Records are
 * rebuilt from each table's seed by makeRecord one at a time, so only one record is held in
 * memory. buildIndex is separate: it reads a table already written and passes its keys to the
 * index builder.
 */
#include "tools/sample/office.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "convert/driver_names.h"
#include "platform/fs/path.h"
#include "platform/table/dbf.h"
#include "platform/table/key_expr.h"
#include "platform/table/ntx_builder.h"
#include "platform/table/ntx_keys.h"
#include "tools/sample/memfiles.h"
#include "tools/sample/records.h"

namespace sample {

namespace table = platform::table;

std::string pathIn(const std::string& dir, const Options& options, std::string_view programName) {
  return dir + "/" + fileName(options, std::string(programName));
}

void writeTable(const std::string& dir, const Options& options, const TablePlan& plan) {
  const std::string name = pathIn(dir, options, plan.name + ".dbf");
  std::vector<table::Field> fields;
  fields.reserve(plan.fields.size());
  for (const FieldPlan& f : plan.fields) fields.push_back(f.field);
  table::Table::create(name, fields);

  auto t = table::Table::open(name, table::OpenMode::Exclusive);
  RecordPlan rec;
  // Fields are filled after appendBlank. Non-memo values are copied straight into the record
  // buffer and cut to the field length. Field k of the opened table matches plan field k because
  // the table was created from that same list.
  for (uint32_t i = 0; i < plan.records; ++i) {
    makeRecord(plan, i, rec);
    t->appendBlank();
    char* bytes = t->recordForWrite();
    for (size_t k = 0; k < plan.fields.size(); ++k) {
      const table::Field& f = t->field(static_cast<int>(k));
      const std::string& v = rec.values[k].stored;
      // An empty memo is not written, so it stays as appendBlank left it.
      if (f.type == 'M') {
        if (!v.empty()) t->setText(static_cast<int>(k), v);
      } else {
        std::memcpy(bytes + f.offset, v.data(), std::min<size_t>(v.size(), f.length));
      }
    }
    if (rec.deleted) t->markDeleted();
  }
  t->close();
}

void buildIndex(const std::string& tableName, const std::string& indexName, std::string_view keyText) {
  auto t = table::Table::open(tableName, table::OpenMode::Exclusive);
  auto expr = table::KeyExpression::compile(keyText, t->layout(), indexName);
  table::NtxKeys keys(expr.keySize());
  keys.reserve(t->recordCount());
  // Record numbers start at 1 and every record is read, deleted ones too; keys.add(n) gives the
  // slot for record n's key.
  for (uint32_t n = 1; n <= t->recordCount(); ++n) {
    t->goTo(n);
    expr.evaluate(t->record(), keys.add(n));
  }
  t->close();
  table::buildNtx(platform::fs::withDefaultExtension(indexName, ".ntx"), keyText, expr.keySize(), expr.decimals(), keys);
}

OfficePlan makeOffice(const std::string& dir, const Options& options) {
  OfficePlan plan = planOffice(options);
  for (const FirmPlan& firm : plan.firms) {
    std::string prefix = convert::firmPrefix(firm.number);
    // Directory names come from the firm prefix without its trailing separator; create_directories
    // also makes missing parents and leaves existing directories alone.
    prefix.pop_back();  // the "\" at the end
    std::filesystem::create_directories(pathIn(dir, options, prefix));
  }
  for (const TablePlan& t : plan.tables) writeTable(dir, options, t);
  writePolli(dir, Polli::Mazovia, fileName(options, std::string(convert::kPolliFile)));
  return plan;
}

}  // namespace sample

/*
 * Compiles each index job's key text against the table's record layout, fills one key per record
 * for every index as blocks of records arrive, and then builds each index file from its keys. All
 * key texts compile before any index path is resolved through the directory listing.
 */
#include "convert/index_keys.h"

#include "convert/directory_files.h"
#include "convert/table_conversion.h"
#include "platform/fs/path.h"
#include "platform/table/ntx_builder.h"

namespace convert {

namespace table = platform::table;

std::string indexFile(const IndexJob& job, DirectoryFiles* files, const std::string& table) {
  std::string file = platform::fs::withDefaultExtension(job.file, ".ntx");
  return files ? files->indexFile(file, table) : platform::fs::resolve(file);
}

IndexKeys::IndexKeys(const table::RecordLayout& layout, const std::vector<IndexJob>& jobs, DirectoryFiles* files,
                     const std::string& table) {
  for (const IndexJob& job : jobs) {
    std::string file = platform::fs::withDefaultExtension(job.file, ".ntx");
    table::KeyExpression expr = table::KeyExpression::compile(job.key, layout, file);
    uint16_t size = expr.keySize();
    indexes_.push_back({std::move(file), job.key, std::move(expr), table::NtxKeys(size)});
  }
  // Only once every key text compiles: the listing may make index files.
  for (size_t i = 0; i < jobs.size(); ++i) indexes_[i].file = indexFile(jobs[i], files, table);
}

void IndexKeys::reserve(uint32_t count) {
  for (Index& x : indexes_) x.keys.reserve(count);
}

// `records` holds `n` records of `length` bytes each; with first=100, n=3, length=50, offsets 0,
// 50 and 100 get keys for records 100, 101 and 102.
void IndexKeys::add(const char* records, uint32_t first, uint32_t n, uint32_t length) {
  for (Index& x : indexes_)
    for (uint32_t i = 0; i < n; ++i) x.expr.evaluate(records + static_cast<size_t>(i) * length, x.keys.add(first + i));
}

uint64_t IndexKeys::bytes() const {
  uint64_t n = 0;
  // Each key counts its key size plus four bytes; 1000 keys of 10 bytes give 14000.
  for (const Index& x : indexes_) n += static_cast<uint64_t>(x.keys.size()) * (x.keys.keySize() + sizeof(uint32_t));
  return n;
}

void IndexKeys::write(table::IndexWrite how) const {
  for (const Index& x : indexes_)
    table::buildNtxAt(x.file, x.key, x.expr.keySize(), x.expr.decimals(), x.keys, how);
}

}  // namespace convert

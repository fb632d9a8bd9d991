// The keys of a table's index files, gathered in one pass over its records
// and written afterwards in the order of the list. The key texts are
// compiled before anything is converted, so that a key text the table
// cannot evaluate stops the conversion before it changes anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table/field.h"
#include "platform/table/key_expr.h"
#include "platform/table/ntx_builder.h"
#include "platform/table/ntx_keys.h"

namespace convert {

class DirectoryFiles;
struct IndexJob;

// The host path of an index file: as spelt in its directory's listing when
// there is one (no look-up of the name then), else looked up. `table`: the
// host path of the table it indexes (DirectoryFiles::indexFile).
std::string indexFile(const IndexJob& job, DirectoryFiles* files, const std::string& table);

class IndexKeys {
 public:
  IndexKeys(const platform::table::RecordLayout& layout, const std::vector<IndexJob>& jobs, DirectoryFiles* files,
            const std::string& table);

  void reserve(uint32_t count);

  // Every record has a key, deleted ones included.
  void add(const char* records, uint32_t first, uint32_t n, uint32_t length);

  // The bytes the keys take in memory.
  uint64_t bytes() const;

  // Writes every index file (table::buildNtxAt) as `how` says.
  void write(platform::table::IndexWrite how) const;

 private:
  struct Index {
    std::string file;
    std::string_view key;
    platform::table::KeyExpression expr;
    platform::table::NtxKeys keys;
  };
  std::vector<Index> indexes_;
};

}  // namespace convert

// Puts the keys of an index build in index order: bytewise, equal keys by
// record number.
//
// The keys are first copied into buckets by their first two bytes (a
// counting pass and a copying pass, both in key order), so that each bucket
// can be sorted on its own, mostly within the processor's cache. Buckets are
// independent of each other: for a large build, helper threads sort the
// buckets ahead, in order, while the caller takes the sorted ones and writes
// its pages; the caller sorts buckets itself whenever the one it needs next
// is not ready yet. A small build uses no thread (parallel.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/table/ntx_keys.h"

namespace platform::table {

class SortedKeys {
 public:
  // Buckets `keys` and starts the helpers; `keys` may go afterwards.
  explicit SortedKeys(const NtxKeys& keys);
  // Stops the helpers and waits for them (also when the caller failed).
  ~SortedKeys();
  SortedKeys(const SortedKeys&) = delete;
  SortedKeys& operator=(const SortedKeys&) = delete;

  // One bucket in index order: the i-th key is keys + order[i] * keySize,
  // of record recnos[order[i]].
  struct Bucket {
    const char* keys;
    const uint32_t* recnos;
    const uint32_t* order;
    size_t count;
  };

  size_t buckets() const;
  // Bucket b, sorted. Buckets must be asked for in order, each once. A
  // failure of a helper (no memory) is thrown here.
  Bucket bucket(size_t b);

  size_t helpers() const;  // threads started besides the caller's

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Copies a key of `size` bytes eight at a time: a copy whose length is known
// only at run time costs more to start than these keys take to copy.
inline void copyKey(char* to, const char* from, uint32_t size) {
  if (size < 8) {
    for (uint32_t i = 0; i < size; ++i) to[i] = from[i];
    return;
  }
  uint32_t i = 0;
  for (; i + 8 <= size; i += 8) std::memcpy(to + i, from + i, 8);
  if (i < size) std::memcpy(to + size - 8, from + size - 8, 8);  // the last eight, overlapping
}

}  // namespace platform::table

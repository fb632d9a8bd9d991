// NTX index files: a B-tree of fixed-size keys in 1024-byte pages.
//
// Page 0 is the header (signature, version counter, root page, free list,
// item size, key size, key decimals, maximum and half keys per page, key
// text). Every other page holds a key count, one two-byte item offset per
// slot (maximum + 1 of them) and the items: child page, record number, key.
// The offsets list the items in key order; slot n (n = the key count) holds
// only the child page of the rightmost subtree. Keys in inner pages are keys
// of the index too: an in-order walk visits child 0, key 0, child 1, key 1,
// ..., child n. Keys are ordered bytewise, equal keys by record number.
//
// A damaged file is reported through platform::unhandled with
// FailureKind::Damaged, a failed write with FailureKind::Write, both naming
// the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table/buffer.h"

namespace platform::table {

constexpr uint32_t kNtxPageSize = 1024;

// INT(1022 / (keySize + 10)) - 1, lowered by 1 when odd and greater than 2.
uint16_t ntxMaxKeys(uint16_t keySize);

// The keys of a table gathered for an index build.
class NtxKeys {
 public:
  explicit NtxKeys(uint16_t keySize) : keySize_(keySize) {}

  void reserve(size_t n);
  // Room for the keySize() bytes of the key of `recno`, to be filled by the
  // caller (a key expression evaluates straight into it).
  char* add(uint32_t recno);
  void add(std::string_view key, uint32_t recno);  // cut or blank-padded
  // Room for the keys of records first, first + 1, ..., first + count - 1,
  // one after another (a key expression evaluates a block of records
  // straight into it). Room handed out holds no defined bytes until filled.
  char* add(uint32_t first, size_t count);

  uint16_t keySize() const { return keySize_; }
  size_t size() const { return size_; }
  std::string_view key(size_t i) const { return {bytes_.data() + i * keySize_, keySize_}; }
  uint32_t recno(size_t i) const { return recnos()[i]; }

 private:
  uint32_t* recnos() const { return reinterpret_cast<uint32_t*>(recnos_.data()); }
  char* grow(size_t keys);  // room for `keys` more keys, not cleared

  uint16_t keySize_;
  size_t size_ = 0;
  size_t capacity_ = 0;   // keys that fit
  LargeBuffer bytes_;     // the keys one after another
  LargeBuffer recnos_;    // their record numbers
};

// Writes the index file `name` anew (through platform::fs::resolve): the
// header with `keyText` stored byte for byte, and pages holding `keys`
// sorted bytewise with ties by record number (key_sort.h), written
// bottom-up in one pass while the sort goes on.
// It holds the index write lock while it writes. An NtxIndex open on the old
// file in this process must be opened again afterwards (emptying an index
// for a zap is a build with no keys).
void buildNtx(std::string_view name, std::string_view keyText, uint16_t keySize,
              uint8_t decimals, const NtxKeys& keys);

// How the index file is used: an exclusive user is alone with it; shared
// users (the table opened shared or shared read-only) take the index read
// lock for every look-up and the write lock for every change, and notice
// another user's changes by the header's version counter.
enum class NtxAccess { Exclusive, Shared, ReadOnly };

class NtxIndex {
 public:
  // Opens an existing index file; a missing one is FailureKind::Missing.
  static std::unique_ptr<NtxIndex> open(std::string_view name, NtxAccess access);
  ~NtxIndex();
  NtxIndex(const NtxIndex&) = delete;
  NtxIndex& operator=(const NtxIndex&) = delete;

  const std::string& path() const;
  const std::string& keyText() const;  // from the header, as stored
  uint16_t keySize() const;
  uint8_t decimals() const;
  uint16_t maxKeys() const;

  // The cursor. Each move returns true when it stands on a key afterwards.
  bool first();
  bool last();
  bool next();  // past the last key: false, and eof() is true
  bool prev();  // before the first key: false, the cursor stays on it
  // Soft seek: stands on the first key that is not less than `value`, where
  // the key is compared only over the length of `value` (a text value is a
  // prefix; a number or date value is a whole key from key_bytes.h). Returns
  // true (found) when that key begins with `value`; otherwise the cursor
  // stands on the next greater key, or at eof.
  bool seek(std::string_view value);
  // Stands on the item (key, recno), or on the first item after it; true
  // when the item is there.
  bool seekExact(std::string_view key, uint32_t recno);
  bool eof() const;
  std::string_view key() const;  // keySize() bytes; empty at eof
  uint32_t recno() const;        // 0 at eof

  // Index upkeep. `key` is cut or blank-padded to keySize(). After a change
  // the cursor still names the item it stood on (moves continue from there).
  void insert(std::string_view key, uint32_t recno);
  bool remove(std::string_view key, uint32_t recno);  // false: not in the index

  // The index read and write locks (1 byte at 1,000,000,000, waiting), for
  // shared users only; nothing for an exclusive user. Every operation above
  // takes the lock it needs itself; a caller takes one around several
  // operations to make them one change (remove + insert). Calls nest; a
  // write lock must not be asked for inside a read lock.
  void lockRead();
  void lockWrite();
  void unlock();

 private:
  struct Impl;
  explicit NtxIndex(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// What a full check of an index file found; `problem` is empty when the
// file is a valid tree: offsets and counts within their pages, every page
// reached once, leaves at one depth, keys in order, every record number
// once, free pages outside the tree.
struct NtxCheck {
  std::string problem;
  uint64_t keys = 0;
  uint32_t pages = 0;  // pages in the tree
  uint32_t depth = 0;  // levels, 1 for a lone leaf
  uint32_t freePages = 0;  // on the free list
  uint32_t filePages = 0;  // in the file, the header not counted
  std::vector<std::pair<std::string, uint32_t>> items;  // in index order
};

NtxCheck checkNtx(std::string_view name);

}  // namespace platform::table

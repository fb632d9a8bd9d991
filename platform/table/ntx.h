// An open index file (its layout in ntx_format.h): the cursor the engine
// seeks and skips with, and the upkeep of the tree as records change.
// Insertions split full pages; removals borrow or merge only to keep every
// page but the root holding a key, and freed pages go on the free list.
//
// A damaged file is reported through platform::unhandled with
// FailureKind::Damaged, a failed write with FailureKind::Write, both naming
// the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform::table {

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

  // For an exclusive user that writes only files of its own, before its
  // first change: an index file whose name is a symbolic link (the open
  // tells) gets a copy of its own under that name at the first change, as
  // one with another name does; the file the link leads to keeps its bytes.
  void replaceLink();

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

}  // namespace platform::table

// The keys of an index build, gathered from a table before the sort
// (key_sort.h) puts them in index order and the builder (ntx_builder.h)
// writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/table/buffer.h"

namespace platform::table {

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

}  // namespace platform::table

/*
 * Grows the two parallel buffers of NtxKeys, one for fixed-size key bytes and one for record
 * numbers, and hands out room for keys to be written in place.
 */
#include "platform/table/ntx_keys.h"

#include <algorithm>
#include <cstring>

namespace platform::table {

// Only the size_ keys in use are copied, and a pointer returned by an earlier add does not point
// into the new buffers.
void NtxKeys::reserve(size_t n) {
  if (n <= capacity_) return;
  LargeBuffer bytes(n * keySize_), recnos(n * sizeof(uint32_t));
  if (size_ != 0) {
    std::memcpy(bytes.data(), bytes_.data(), size_ * keySize_);
    std::memcpy(recnos.data(), recnos_.data(), size_ * sizeof(uint32_t));
  }
  bytes_ = std::move(bytes);
  recnos_ = std::move(recnos);
  capacity_ = n;
}

char* NtxKeys::grow(size_t keys) {
  // Capacity at least doubles, so many single adds copy linearly in all.
  if (size_ + keys > capacity_) reserve(std::max(size_ + keys, 2 * capacity_));
  return bytes_.data() + size_ * keySize_;
}

char* NtxKeys::add(uint32_t recno) {
  char* out = grow(1);
  recnos()[size_++] = recno;
  return out;
}

char* NtxKeys::add(uint32_t first, size_t count) {
  char* out = grow(count);
  for (size_t i = 0; i < count; ++i) recnos()[size_++] = first + static_cast<uint32_t>(i);
  return out;
}

void NtxKeys::add(std::string_view key, uint32_t recno) {
  char* out = add(recno);
  size_t n = std::min<size_t>(key.size(), keySize_);
  std::memcpy(out, key.data(), n);
  // Short keys are padded with spaces, and long ones are cut to keySize.
  std::memset(out + n, ' ', keySize_ - n);
}

}  // namespace platform::table

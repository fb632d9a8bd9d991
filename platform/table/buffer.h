// Memory for the large working arrays of an index build (the keys of every
// record, the entries being sorted).
//
// Filling freshly allocated memory costs a page fault for every 4 KB page;
// with some hundred thousand keys those faults cost as much as the sort. A
// large buffer therefore comes from the kernel directly and asks for huge
// pages, which take one fault per 2 MB where the system offers them, and
// when it is released its mapping is kept for the next large buffer (a
// conversion builds one index after another), up to a few of them and
// kLargeBufferCache bytes in all. A small buffer comes from the heap. The
// contents start undefined.
#pragma once

#include <cstddef>

namespace platform::table {

constexpr size_t kLargeBufferCache = size_t{64} << 20;

class LargeBuffer {
 public:
  LargeBuffer() = default;
  explicit LargeBuffer(size_t bytes);  // std::bad_alloc when there is no memory
  ~LargeBuffer();
  LargeBuffer(LargeBuffer&& other) noexcept;
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void release();

  char* data_ = nullptr;
  size_t size_ = 0;
  void* mapping_ = nullptr;  // the whole mapping, or null for heap memory
  size_t mapped_ = 0;
};

}  // namespace platform::table

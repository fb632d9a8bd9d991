#include "platform/table/buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace platform::table {

namespace {

constexpr size_t kHugePage = 2 << 20;
constexpr size_t kMapFrom = 256 << 10;  // smaller buffers come from the heap
constexpr size_t kCachedMappings = 16;

// Mappings of released buffers, waiting for the next large buffer.
struct Mapping {
  void* start;
  size_t length;
};

class MappingCache {
 public:
  MappingCache() { kept_.reserve(kCachedMappings); }  // give() never allocates

  // A kept mapping of at least `length` bytes (the smallest), or null.
  Mapping take(size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t best = kept_.size();
    for (size_t i = 0; i < kept_.size(); ++i)
      if (kept_[i].length >= length && (best == kept_.size() || kept_[i].length < kept_[best].length)) best = i;
    if (best == kept_.size()) return {nullptr, 0};
    Mapping m = kept_[best];
    kept_.erase(kept_.begin() + static_cast<long>(best));
    bytes_ -= m.length;
    return m;
  }

  // Keeps `m`, dropping the oldest kept mappings to make room; a mapping
  // larger than the whole cache is unmapped.
  void give(Mapping m) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (m.length > kLargeBufferCache) {
      ::munmap(m.start, m.length);
      return;
    }
    while (!kept_.empty() && (kept_.size() >= kCachedMappings || bytes_ + m.length > kLargeBufferCache)) {
      ::munmap(kept_.front().start, kept_.front().length);
      bytes_ -= kept_.front().length;
      kept_.erase(kept_.begin());
    }
    kept_.push_back(m);
    bytes_ += m.length;
  }

 private:
  std::mutex mutex_;
  std::vector<Mapping> kept_;  // oldest first
  size_t bytes_ = 0;
};

MappingCache& cache() {
  static MappingCache* c = new MappingCache;  // never destroyed: buffers may outlive statics
  return *c;
}

}  // namespace

LargeBuffer::LargeBuffer(size_t bytes) : size_(bytes) {
  if (bytes < kMapFrom) {
    data_ = new char[bytes == 0 ? 1 : bytes];
    return;
  }
  // One huge page more than asked, so that the buffer can start on a huge
  // page boundary, where the kernel can back it with huge pages.
  size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
  Mapping m = cache().take(length);
  bool fresh = m.start == nullptr;
  if (fresh) {
    m.start = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m.start == MAP_FAILED) throw std::bad_alloc();
    m.length = length;
  }
  mapping_ = m.start;
  mapped_ = m.length;
  uintptr_t start = (reinterpret_cast<uintptr_t>(m.start) + kHugePage - 1) / kHugePage * kHugePage;
  data_ = reinterpret_cast<char*>(start);
#ifdef MADV_HUGEPAGE
  if (fresh) ::madvise(data_, m.length - (start - reinterpret_cast<uintptr_t>(m.start)), MADV_HUGEPAGE);  // a hint
#endif
}

LargeBuffer::~LargeBuffer() { release(); }

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

void LargeBuffer::release() {
  if (mapping_)
    cache().give({mapping_, mapped_});
  else
    delete[] data_;
  data_ = nullptr;
  mapping_ = nullptr;
  size_ = mapped_ = 0;
}

}  // namespace platform::table

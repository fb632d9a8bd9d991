#include "platform/table/key_sort.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <bit>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/table/buffer.h"
#include "platform/table/parallel.h"

namespace platform::table {

namespace {

// A key to sort: sixteen of its bytes from some offset on, as two
// big-endian numbers (so they compare as the bytes do), where it lies in
// its bucket, and its record.
struct SortEntry {
  uint64_t hi;
  uint64_t lo;
  uint32_t index;
  uint32_t recno;
};

// Sorts the keys of one bucket bytewise, ties by record number: a
// most-significant-digit radix sort over the sixteen bytes held in the
// entries, which are refilled from the keys with their next sixteen bytes
// once a group of entries agrees on all of them. Bytes a whole group agrees
// on are passed over in one look, so long common prefixes (blank padding,
// one surname) cost little; a pass then splits the group by the next two
// bytes at once (a small group by the next byte). Each pass moves the entries between two arrays, so none is
// copied back. Small groups are finished by insertion sort on what is left
// of their keys.
class KeySorter {
 public:
  // The working memory of a sorter for buckets of at most `most` keys.
  static size_t memoryFor(size_t most) { return kWideBytes + 2 * most * sizeof(SortEntry); }

  // `keys` are keySize bytes each, followed by at least eight readable
  // bytes; buckets hold at most `most` keys; `memory` holds memoryFor(most)
  // bytes, aligned for the entries.
  KeySorter(uint32_t keySize, size_t most, char* memory)
      : size_(keySize),
        wide_(reinterpret_cast<uint32_t*>(memory)),
        entries_(reinterpret_cast<SortEntry*>(memory + kWideBytes)),
        spare_(entries_ + most) {}

  // The `n` keys at `keys` (record numbers `recnos`) in index order.
  const SortEntry* sort(const char* keys, const uint32_t* recnos, size_t n) {
    keys_ = keys;
    SortEntry* a = entries_;
    SortEntry* spare = spare_;
    for (size_t i = 0; i < n; ++i) {
      const char* k = key(static_cast<uint32_t>(i));
      a[i] = SortEntry{load(k, 0), load(k, 8), static_cast<uint32_t>(i), recnos[i]};
    }
    sortRange(a, spare, n, 0, 0, false);
    return a;
  }

 private:
  static constexpr int kHeld = 16;      // key bytes held in an entry
  static constexpr size_t kSmall = 16;  // groups this small are sorted by insertion
  static constexpr size_t kAhead = 16;  // keys asked for ahead of their use
  static constexpr size_t kWideBytes = 65536 * sizeof(uint32_t);
  // Groups this large are split by two bytes at once; smaller ones by one,
  // which spares a small index the clearing of the two-byte counts.
  static constexpr size_t kWide = 1024;

  const char* key(uint32_t i) const { return keys_ + static_cast<size_t>(i) * size_; }

  // Eight bytes of the key `k` from `at` on, zero past its end. The bytes
  // read after a key are the next key's, or the spare bytes after the last.
  uint64_t load(const char* k, uint32_t at) const {
    if (at >= size_) return 0;
    uint64_t v;
    std::memcpy(&v, k + at, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    uint32_t have = size_ - at;
    return have >= 8 ? v : v & ~(~uint64_t{0} >> (8 * have));
  }

  static bool same(const SortEntry& x, const SortEntry& y) { return x.hi == y.hi && x.lo == y.lo; }

  // Sorts the `n` entries at `a`, which agree on every key byte before
  // `base` and on the first `byte` bytes they hold. The result is left in
  // `a`, or in `spare` when `move` is set; the other array of the two is
  // scratch.
  void sortRange(SortEntry* a, SortEntry* spare, size_t n, int byte, uint32_t base, bool move) {
    for (;;) {
      if (n <= kSmall) {
        // A few keys are put in order by comparing what is left of them.
        insertionSort(a, n, base + static_cast<uint32_t>(byte));
        break;
      }
      if (byte == kHeld) {
        base += kHeld;
        if (base >= size_) {  // equal keys
          std::sort(a, a + n, [](const SortEntry& x, const SortEntry& y) { return x.recno < y.recno; });
          break;
        }
        for (size_t i = 0; i < n; ++i) {
          if (i + kAhead < n) {
            const char* k = key(a[i + kAhead].index) + base;
            __builtin_prefetch(k);
            __builtin_prefetch(k + kHeld - 1);
          }
          const char* k = key(a[i].index);
          a[i].hi = load(k, base);
          a[i].lo = load(k, base + 8);
        }
        byte = 0;
      }
      uint64_t diffHi = 0, diffLo = 0;
      for (size_t i = 1; i < n; ++i) {
        diffHi |= a[i].hi ^ a[0].hi;
        diffLo |= a[i].lo ^ a[0].lo;
      }
      if ((diffHi | diffLo) == 0) {
        byte = kHeld;
        continue;
      }
      byte = diffHi ? __builtin_clzll(diffHi) / 8 : 8 + __builtin_clzll(diffLo) / 8;
      if (byte <= kHeld - 2 && n >= kWide) return sortWide(a, spare, n, byte, base, move);
      // Buckets by one byte: the last byte held, or any for a small group.
      uint64_t SortEntry::*const word = byte < 8 ? &SortEntry::hi : &SortEntry::lo;
      const int shift = 56 - 8 * (byte % 8);
      uint32_t count[256] = {};
      for (size_t i = 0; i < n; ++i) ++count[(a[i].*word >> shift) & 0xFF];
      uint32_t at[256];
      uint32_t sum = 0;
      for (int b = 0; b < 256; ++b) {
        at[b] = sum;
        sum += count[b];
      }
      for (size_t i = 0; i < n; ++i) spare[at[(a[i].*word >> shift) & 0xFF]++] = a[i];
      // The buckets now lie in `spare`; each is sorted back into `a`, or
      // left in `spare`, as this group's result must be.
      uint32_t from = 0;
      for (int b = 0; b < 256; ++b) {
        if (count[b] == 1 && !move)
          a[from] = spare[from];
        else if (count[b] > 1)
          sortRange(spare + from, a + from, count[b], byte + 1, base, !move);
        from += count[b];
      }
      return;
    }
    if (move) std::memcpy(spare, a, n * sizeof(SortEntry));
  }

  // One pass of sortRange over two bytes at once, from `byte` (the first
  // byte that differs) on. Only the few values of the 65536 that occur
  // are visited: they are listed as they are first counted and sorted.
  void sortWide(SortEntry* a, SortEntry* spare, size_t n, int byte, uint32_t base, bool move) {
    const int shift = 112 - 8 * byte;
    auto digit = [shift](const SortEntry& e) {
      return static_cast<uint32_t>((static_cast<unsigned __int128>(e.hi) << 64 | e.lo) >> shift) & 0xFFFF;
    };
    uint32_t* count = wide_;
    if (!wideCleared_) {
      std::memset(wide_, 0, kWideBytes);
      wideCleared_ = true;
    }
    const size_t mark = seen_.size();
    for (size_t i = 0; i < n; ++i) {
      uint32_t d = digit(a[i]);
      if (count[d]++ == 0) seen_.push_back(d);
    }
    std::sort(seen_.begin() + static_cast<long>(mark), seen_.end());
    uint32_t sum = 0;
    for (size_t k = mark; k < seen_.size(); ++k) {
      uint32_t& c = count[seen_[k]];
      sizes_.push_back(c);
      uint32_t start = sum;
      sum += c;
      c = start;
    }
    for (size_t i = 0; i < n; ++i) spare[count[digit(a[i])]++] = a[i];
    const size_t values = seen_.size() - mark;
    for (size_t k = mark; k < seen_.size(); ++k) count[seen_[k]] = 0;
    // As in sortRange: each bucket from `spare` back into `a`, or left.
    uint32_t from = 0;
    for (size_t k = 0; k < values; ++k) {
      uint32_t c = sizes_[mark + k];
      if (c == 1 && !move)
        a[from] = spare[from];
      else if (c > 1)
        sortRange(spare + from, a + from, c, byte + 2, base, !move);
      from += c;
    }
    seen_.resize(mark);
    sizes_.resize(mark);
  }

  // Bytewise order of the keys of `x` and `y`, which agree before `from`;
  // equal keys by record number.
  bool less(const SortEntry& x, const SortEntry& y, uint32_t from) const {
    const char* p = key(x.index);
    const char* q = key(y.index);
    for (uint32_t at = from; at < size_; at += 8) {
      uint64_t u = load(p, at), v = load(q, at);
      if (u != v) return u < v;
    }
    return x.recno < y.recno;
  }

  void insertionSort(SortEntry* a, size_t n, uint32_t from) const {
    for (size_t i = 1; i < n; ++i) {
      SortEntry e = a[i];
      size_t j = i;
      while (j > 0 && less(e, a[j - 1], from)) {
        a[j] = a[j - 1];
        --j;
      }
      a[j] = e;
    }
  }

  const uint32_t size_;
  const char* keys_ = nullptr;
  uint32_t* const wide_;          // counts of two-byte values, zero between passes
  bool wideCleared_ = false;      // wide_ cleared before its first pass
  SortEntry* const entries_;
  SortEntry* const spare_;
  std::vector<uint32_t> seen_;   // the values a pass met, nested passes after
  std::vector<uint32_t> sizes_;  // their counts, beside them
};

}  // namespace

// The build goes in three steps, each shared by the caller and the helpers:
// every thread counts the bucket sizes of its own share of the keys (the
// shares are fixed ranges, one per thread); once all have counted, one of
// them works out where each share's keys go in each bucket; every thread
// copies its share there (so equal buckets keep the keys' order); then the
// buckets are sorted, claimed one by one in order. The caller leaves the
// constructor after the copying and takes the sorted buckets in order.
struct SortedKeys::Impl {
  static constexpr uint8_t kWaiting = 0, kSorted = 1, kFailed = 2;

  // Runs when every thread has finished a step, on the last one to finish:
  // after the counting it lays the buckets out. Allocates nothing, so it
  // cannot fail.
  struct Layout {
    Impl* m;
    void operator()() noexcept {
      if (!m->laidOut) m->layOut();
      m->laidOut = true;
    }
  };

  const NtxKeys& input;  // until the constructor returns
  const uint32_t keySize;
  const size_t n;
  const size_t buckets;  // 65536 by the first two bytes, or 1 for a small build
  const size_t shares;   // the caller's and one per helper
  LargeBuffer starts;    // buckets + 1 of them: bucket b holds keys start[b] .. start[b + 1] - 1
  LargeBuffer counts;    // per share and bucket: its keys, then where the next of them goes
  LargeBuffer keys;      // the keys bucket after bucket, and eight spare bytes (the sort reads eight at a time)
  LargeBuffer recnos;    // their record numbers
  LargeBuffer order;     // each bucket's order, at its start
  size_t most = 0;       // keys in the largest bucket
  bool laidOut = false;

  // The buckets that need sorting (two keys or more), in order; the
  // helpers and the caller claim them in that order.
  LargeBuffer workItems;
  size_t works = 0;
  std::unique_ptr<std::atomic<uint8_t>[]> state;  // per work item: kWaiting, kSorted or kFailed
  std::atomic<size_t> next{0};                   // the first work item not yet claimed
  size_t taken = 0;                              // work items the caller has taken
  LargeBuffer ownMemory;                         // the caller's sorter, made when first needed
  std::unique_ptr<KeySorter> own;
  std::mutex failureMutex;
  std::exception_ptr failure;  // a helper's
  std::barrier<Layout> steps;
  std::vector<std::thread> threads;

  Impl(const NtxKeys& k, size_t helpers)
      : input(k),
        keySize(k.keySize()),
        n(k.size()),
        buckets(n >= 4096 ? 65536 : 1),
        shares(helpers + 1),
        starts((buckets + 1) * sizeof(uint32_t)),
        counts(shares * buckets * sizeof(uint32_t)),
        keys(n * keySize + 8),
        recnos(n * sizeof(uint32_t)),
        order(n * sizeof(uint32_t)),
        workItems(buckets * sizeof(uint32_t)),
        state(std::make_unique<std::atomic<uint8_t>[]>(buckets)),
        steps(static_cast<ptrdiff_t>(shares), Layout{this}) {
    std::memset(counts.data(), 0, counts.size());
    std::memset(keys.data() + n * keySize, 0, 8);
  }

  uint32_t* start() const { return reinterpret_cast<uint32_t*>(starts.data()); }
  uint32_t* countsOf(size_t share) const { return reinterpret_cast<uint32_t*>(counts.data()) + share * buckets; }
  uint32_t* orderOf(size_t b) const { return reinterpret_cast<uint32_t*>(order.data()) + start()[b]; }
  const uint32_t* work() const { return reinterpret_cast<const uint32_t*>(workItems.data()); }

  size_t bucketOf(const char* k) const {
    if (buckets == 1) return 0;
    return static_cast<size_t>(static_cast<uint8_t>(k[0])) << 8 | (keySize > 1 ? static_cast<uint8_t>(k[1]) : 0);
  }
  size_t shareBegin(size_t share) const { return n * share / shares; }

  void count(size_t share) {
    uint32_t* c = countsOf(share);
    for (size_t i = shareBegin(share), end = shareBegin(share + 1); i < end; ++i) ++c[bucketOf(input.key(i).data())];
  }

  void layOut() {
    uint32_t* s = start();
    uint32_t* w = reinterpret_cast<uint32_t*>(workItems.data());
    uint32_t at = 0;
    for (size_t b = 0; b < buckets; ++b) {
      s[b] = at;
      for (size_t share = 0; share < shares; ++share) {
        uint32_t& c = countsOf(share)[b];
        uint32_t keys = c;
        c = at;
        at += keys;
      }
      const uint32_t size = at - s[b];
      most = std::max<size_t>(most, size);
      if (size >= 2) w[works++] = static_cast<uint32_t>(b);
      if (size == 1) *orderOf(b) = 0;
    }
    s[buckets] = at;
  }

  void copy(size_t share) {
    uint32_t* at = countsOf(share);
    uint32_t* r = reinterpret_cast<uint32_t*>(recnos.data());
    for (size_t i = shareBegin(share), end = shareBegin(share + 1); i < end; ++i) {
      const char* k = input.key(i).data();
      uint32_t to = at[bucketOf(k)]++;
      copyKey(keys.data() + static_cast<size_t>(to) * keySize, k, keySize);
      r[to] = input.recno(i);
    }
  }

  // Claims the next work item and sorts it; false when none is left.
  bool sortNext(KeySorter& sorter) {
    size_t w = next.fetch_add(1, std::memory_order_relaxed);
    if (w >= works) return false;
    const uint32_t b = work()[w];
    const uint32_t from = start()[b], size = start()[b + 1] - from;
    const SortEntry* sorted = sorter.sort(keys.data() + static_cast<size_t>(from) * keySize,
                                          reinterpret_cast<const uint32_t*>(recnos.data()) + from, size);
    uint32_t* out = orderOf(b);
    for (uint32_t i = 0; i < size; ++i) out[i] = sorted[i].index;
    state[w].store(kSorted, std::memory_order_release);
    state[w].notify_all();
    return true;
  }

  void helper(size_t share) {
    count(share);
    steps.arrive_and_wait();
    copy(share);
    steps.arrive_and_wait();
    size_t w = 0;
    try {
      LargeBuffer memory(KeySorter::memoryFor(most));
      KeySorter sorter(keySize, most, memory.data());
      for (;;) {
        w = next.load(std::memory_order_relaxed);
        if (!sortNext(sorter)) return;
      }
    } catch (...) {
      {
        std::lock_guard<std::mutex> lock(failureMutex);
        if (!failure) failure = std::current_exception();
      }
      // The item this helper may have claimed is never sorted: mark it, so
      // that a caller waiting for it wakes up and fails.
      for (size_t i = w; i < works; ++i) {
        uint8_t expected = kWaiting;
        if (state[i].compare_exchange_strong(expected, kFailed)) state[i].notify_all();
      }
    }
  }
};

SortedKeys::SortedKeys(const NtxKeys& keys) : impl_(std::make_unique<Impl>(keys, helperThreads(keys.size()))) {
  Impl& m = *impl_;
  // A helper that cannot be started leaves its share to the caller.
  size_t started = 0;
  m.threads.reserve(m.shares - 1);
  try {
    for (; started + 1 < m.shares; ++started) m.threads.emplace_back([&m, share = started + 1] { m.helper(share); });
  } catch (const std::system_error&) {
    for (size_t share = started + 1; share < m.shares; ++share) m.steps.arrive_and_drop();
  }
  for (size_t share = 0; share < m.shares; ++share)
    if (share == 0 || share > started) m.count(share);
  m.steps.arrive_and_wait();
  for (size_t share = 0; share < m.shares; ++share)
    if (share == 0 || share > started) m.copy(share);
  m.steps.arrive_and_wait();
}

SortedKeys::~SortedKeys() {
  // Nothing more is claimed; each helper finishes the bucket it holds.
  impl_->next.store(impl_->works, std::memory_order_relaxed);
  for (std::thread& t : impl_->threads) t.join();
}

size_t SortedKeys::buckets() const { return impl_->buckets; }
size_t SortedKeys::helpers() const { return impl_->threads.size(); }

SortedKeys::Bucket SortedKeys::bucket(size_t b) {
  Impl& m = *impl_;
  const uint32_t from = m.start()[b], count = m.start()[b + 1] - from;
  Bucket out{m.keys.data() + static_cast<size_t>(from) * m.keySize,
             reinterpret_cast<const uint32_t*>(m.recnos.data()) + from, m.orderOf(b), count};
  if (count < 2) return out;
  const size_t w = m.taken++;
  std::atomic<uint8_t>& state = m.state[w];
  while (state.load(std::memory_order_acquire) == Impl::kWaiting) {
    // Sort the next unclaimed bucket here rather than wait idle: it is
    // this one, or one that will be needed soon after it.
    if (!m.own) {
      m.ownMemory = LargeBuffer(KeySorter::memoryFor(m.most));
      m.own = std::make_unique<KeySorter>(m.keySize, m.most, m.ownMemory.data());
    }
    if (!m.sortNext(*m.own)) state.wait(Impl::kWaiting, std::memory_order_acquire);
  }
  if (state.load(std::memory_order_acquire) == Impl::kFailed) {
    std::lock_guard<std::mutex> lock(m.failureMutex);
    std::rethrow_exception(m.failure);
  }
  return out;
}

}  // namespace platform::table

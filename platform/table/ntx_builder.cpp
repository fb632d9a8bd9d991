#include "platform/table/ntx_builder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/failure/failure.h"
#include "platform/fs/beside.h"
#include "platform/fs/path.h"
#include "platform/runtime/coding.h"
#include "platform/table/buffer.h"
#include "platform/fs/io.h"
#include "platform/table/key_bytes.h"
#include "platform/table/key_sort.h"
#include "platform/table/lock.h"
#include "platform/table/ntx_format.h"

namespace platform::table {

namespace {

constexpr uint32_t P = kNtxPageSize;

using ntx::FdCloser;
using ntx::Header;
using ntx::hKeyText;
using ntx::kKeyTextSize;
using ntx::putHeader;
using ntx::writeFailed;
using runtime::coding::get16;
using runtime::coding::put16;
using runtime::coding::put32;

// Pages on their way to the file, written a chunk at a time.
class PageStream {
 public:
  PageStream(int fd, std::string path) : fd_(fd), path_(std::move(path)), buf_(kChunk) {}

  // The next page of the file, to be filled completely by the caller.
  char* next() {
    if (used_ == kChunk) flush();
    char* page = buf_.data() + used_;
    used_ += P;
    return page;
  }

  void add(const char* page) { std::memcpy(next(), page, P); }

  void flush() {
    if (used_ == 0) return;
    if (!fs::io::writeAt(fd_, buf_.data(), used_, written_)) writeFailed(path_, fs::io::lastError());
    written_ += static_cast<int64_t>(used_);
    used_ = 0;
  }

 private:
  static constexpr size_t kChunk = 1 << 20;
  int fd_;
  std::string path_;
  LargeBuffer buf_;
  size_t used_ = 0;
  int64_t written_ = 0;
};

// Pages laid out as encodePage lays them out: the item offsets in slot
// order, the items at their canonical places, unused slots zero.
class PageLayout {
 public:
  explicit PageLayout(const Header& h)
      : itemSize_(h.itemSize), keySize_(h.keySize), first_(2 + 2 * (h.maxKeys + 1)), top_(first_, 0) {
    for (int i = 0; i <= h.maxKeys; ++i) put16(top_.data() + 2 + 2 * i, static_cast<uint16_t>(first_ + i * itemSize_));
  }

  // Starts `page`: the slot offsets, no keys.
  void start(char* page) const { std::memcpy(page, top_.data(), first_); }

  void item(char* page, uint32_t i, uint32_t child, uint32_t recno, const char* key) const {
    char* it = page + first_ + i * itemSize_;
    put32(it, child);
    put32(it + 4, recno);
    copyKey(it + 8, key, keySize_);
  }

  // Ends `page` with `n` items and the rightmost child; zero after it.
  void finish(char* page, uint32_t n, uint32_t right) const {
    put16(page, static_cast<uint16_t>(n));
    char* slot = page + first_ + n * itemSize_;
    put32(slot, right);
    std::memset(slot + 4, 0, P - (first_ + n * itemSize_) - 4);
  }

 private:
  const uint32_t itemSize_, keySize_, first_;
  std::vector<char> top_;
};

// Lays the sorted keys, handed over one at a time, out as the pages of the
// tree, in file order. A leaf is filled straight in the stream; a page above
// is filled in its own buffer while the pages below it are written. When a
// leaf is complete it is handed up: a parent with room takes the next key
// as its separator, with the leaf as that key's child; a parent that is
// complete takes the leaf as its rightmost child and is handed up itself.
class TreeWriter {
 public:
  // `pages`: pages per level, leaves first; `n` keys in all.
  TreeWriter(const Header& h, const std::vector<uint64_t>& pages, uint64_t n, PageStream& out)
      : layout_(h), pages_(pages), n_(n), out_(out), open_(pages.size()) {
    for (Open& o : open_) layout_.start(o.page.data());
    startLeaf();
  }

  void add(uint32_t recno, const char* key) {
    if (pending_ != 0) {  // the separator after the last leaf
      Open& up = open_[pending_];
      layout_.item(up.page.data(), up.n++, pendingChild_, recno, key);
      pending_ = 0;
      startLeaf();
      return;
    }
    layout_.item(leaf_, leafCount_++, 0, recno, key);
    if (leafCount_ == leafQuota_) closeLeaf();
  }

  bool complete() const { return done_; }

 private:
  struct Open {
    uint64_t j = 0;  // which page of its level
    uint64_t children = 0;
    uint32_t n = 0;  // items
    std::vector<char> page = std::vector<char>(P);
  };

  // What page j of a level gets: keys for leaves, children above.
  uint64_t quota(size_t level, uint64_t j) const {
    uint64_t units = level == 0 ? n_ - (pages_[0] - 1) : pages_[level - 1];
    return units / pages_[level] + (j < units % pages_[level] ? 1 : 0);
  }

  void startLeaf() {
    leaf_ = out_.next();
    layout_.start(leaf_);
    leafCount_ = 0;
    leafQuota_ = static_cast<uint32_t>(quota(0, open_[0].j));
    if (leafQuota_ == 0) closeLeaf();  // the lone leaf of an empty index
  }

  void closeLeaf() {
    layout_.finish(leaf_, leafCount_, 0);
    ++open_[0].j;
    uint32_t child = take();
    for (size_t level = 1; level < open_.size(); ++level) {
      Open& up = open_[level];
      if (++up.children < quota(level, up.j)) {
        pending_ = level;
        pendingChild_ = child;
        return;
      }
      layout_.finish(up.page.data(), up.n, child);
      out_.add(up.page.data());
      layout_.start(up.page.data());
      up.n = 0;
      up.children = 0;
      ++up.j;
      child = take();
    }
    done_ = true;  // the root is written
  }

  uint32_t take() {  // the offset of the page just written
    uint32_t off = nextOff_;
    nextOff_ += P;
    return off;
  }

  const PageLayout layout_;
  const std::vector<uint64_t>& pages_;
  const uint64_t n_;
  PageStream& out_;
  std::vector<Open> open_;
  char* leaf_ = nullptr;
  uint32_t leafCount_ = 0, leafQuota_ = 0;
  size_t pending_ = 0;  // the level waiting for a separator, 0 when none
  uint32_t pendingChild_ = 0;
  uint32_t nextOff_ = P;
  bool done_ = false;
};

}  // namespace

void buildNtx(std::string_view name, std::string_view keyText, uint16_t keySize, uint8_t decimals,
              const NtxKeys& keys, IndexWrite how, int ownerFd) {
  buildNtxAt(fs::resolve(name), keyText, keySize, decimals, keys, how, ownerFd);
}

void buildNtxAt(const std::string& path, std::string_view keyText, uint16_t keySize, uint8_t decimals,
                const NtxKeys& keys, IndexWrite how, int ownerFd) {
  if (keySize == 0 || keySize > kMaxKeySize || keys.keySize() != keySize)
    platform::unhandled(Failure{FailureKind::Other, "z~la d~lugo~s~c klucza przy budowie indeksu", path});

  Header h;
  h.keySize = keySize;
  h.itemSize = static_cast<uint16_t>(keySize + 8);
  h.decimals = decimals;
  h.maxKeys = ntxMaxKeys(keySize);
  h.half = h.maxKeys / 2;
  h.version = 1;

  // Pages per level, leaves first.
  const size_t n = keys.size();
  const uint64_t fan = h.maxKeys + 1u;
  std::vector<uint64_t> pages{n == 0 ? 1 : (n + 1 + fan - 1) / fan};
  while (pages.back() > 1) pages.push_back((pages.back() + fan - 1) / fan);
  uint64_t total = 0;
  for (uint64_t c : pages) total += c;
  if (total + 1 > UINT32_MAX / P)
    platform::unhandled(Failure{FailureKind::Other, "za du~zo kluczy na jeden zbi~or indeksowy", path});
  h.root = static_cast<uint32_t>(total * P);

  SortedKeys sorted(keys);  // the sort is under way from here, on helper threads for a large build

  // The old file, while there is one, is held with the index write lock:
  // shared users of it wait until the new one has taken its name.
  // A symbolic link (found by the open itself, with no look-up of its own:
  // one index file after another) is opened through, to hold what it
  // leads to while the link's name gets a file of its own.
  int oldFd = fs::io::openFile(path, O_RDWR | O_NOFOLLOW);
  const bool link = oldFd < 0 && errno == ELOOP;
  if (link) oldFd = fs::io::openFile(path, O_RDWR);
  if (oldFd < 0 && errno != ENOENT)
    platform::unhandled(Failure{FailureKind::Open, "nie mo~zna otworzy~c indeksu: " + fs::io::lastError(), path});
  FdCloser oldCloser{oldFd};
  if (oldFd >= 0) {
    if (!lock::waitLock(oldFd, lock::kIndex, 1, lock::Kind::Exclusive))
      platform::unhandled(Failure{FailureKind::Other, "nie mo~zna zablokowa~c indeksu: " + fs::io::lastError(), path});
    // Keep the version counter going over a file that is rewritten, so that
    // a shared reader notices the change.
    char old[4];
    if (fs::io::readAt(oldFd, old, 4, 0) == 4 && get16(old) == 6) h.version = static_cast<uint16_t>(get16(old + 2) + 1);
  }

  // The new file is written beside the old one and takes its name once
  // complete, or, for IndexWrite::OverwriteUnflushed, over an old plain file
  // that has no other name (see the header). A symbolic link is replaced
  // by a file of its own: nothing is written through it.
  fs::BesideFile file;
  struct stat st;
  const bool inPlace = how == IndexWrite::OverwriteUnflushed && !link && oldFd >= 0 && ::fstat(oldFd, &st) == 0 &&
                       S_ISREG(st.st_mode) && !fs::hasOtherNames(st);
  if (!inPlace && !file.open(path, 0666, fs::BesideFile::Link::Replaced))
    platform::unhandled(Failure{FailureKind::Open, "nie mo~zna utworzy~c indeksu: " + fs::io::lastError(),
                                link ? path : fs::besideFileFor(path)});
  struct stat table;
  if (oldFd < 0 && !link && ownerFd >= 0 && ::fstat(ownerFd, &table) == 0) fs::takeOwnerAndMode(file.fd(), table);
  const int fd = inPlace ? oldFd : file.fd();
  const std::string& written = inPlace ? path : file.path();

  // Over an old file the new pages are written from its start (cheaper than
  // emptying it first); what is left of it after them, if anything, is cut
  // off at the end.
  PageStream out(fd, written);
  char* header = out.next();
  std::memset(header, 0, P);
  putHeader(h, header);
  std::memcpy(header + hKeyText, keyText.data(), std::min<size_t>(keyText.size(), kKeyTextSize));

  TreeWriter tree(h, pages, n, out);
  for (size_t b = 0; b < sorted.buckets(); ++b) {
    SortedKeys::Bucket run = sorted.bucket(b);
    for (size_t i = 0; i < run.count; ++i)
      tree.add(run.recnos[run.order[i]], run.keys + static_cast<size_t>(run.order[i]) * keySize);
  }
  if (!tree.complete())
    platform::unhandled(
        Failure{FailureKind::Other, "budowa indeksu zako~nczy~la si~e przed uko~nczeniem drzewa", path});
  out.flush();
  const int64_t size = static_cast<int64_t>(total + 1) * P;
  if (inPlace && st.st_size > size && !fs::io::truncate(fd, size)) writeFailed(written, fs::io::lastError());
  const auto replace = how == IndexWrite::Replace ? fs::BesideFile::Replace::Durably : fs::BesideFile::Replace::RenameOnly;
  if (!inPlace && !file.replaceTarget(replace) && !file.replaced()) writeFailed(written, fs::io::lastError());
}

}  // namespace platform::table

#include "platform/table/ntx.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/failure/failure.h"
#include "platform/fs/path.h"
#include "platform/table/coding.h"
#include "platform/fs/io.h"
#include "platform/table/key_bytes.h"
#include "platform/table/key_sort.h"
#include "platform/table/lock.h"

namespace platform::table {

namespace {

constexpr uint32_t P = kNtxPageSize;
constexpr int kMaxDepth = 64;               // deeper than any real tree: a loop
constexpr size_t kCachePages = 8192;        // 8 MB of pages before the cache is dropped

// Header fields (byte offsets in page 0).
constexpr int hSignature = 0, hVersion = 2, hRoot = 4, hFree = 8, hItemSize = 12, hKeySize = 14,
              hDecimals = 16, hMaxKeys = 18, hHalf = 20, hKeyText = 22;
constexpr int kKeyTextSize = 256;

using coding::get16;
using coding::get32;
using coding::put16;
using coding::put32;

struct Header {
  uint16_t signature = 6;
  uint16_t version = 0;
  uint32_t root = 0;
  uint32_t freePage = 0;
  uint16_t itemSize = 0;
  uint16_t keySize = 0;
  uint16_t decimals = 0;
  uint16_t maxKeys = 0;
  uint16_t half = 0;
  std::string keyText;
};

// Writes the header fields over `page`, leaving every other byte as it is.
void putHeader(const Header& h, char* page) {
  put16(page + hSignature, h.signature);
  put16(page + hVersion, h.version);
  put32(page + hRoot, h.root);
  put32(page + hFree, h.freePage);
  put16(page + hItemSize, h.itemSize);
  put16(page + hKeySize, h.keySize);
  put16(page + hDecimals, h.decimals);
  put16(page + hMaxKeys, h.maxKeys);
  put16(page + hHalf, h.half);
}

bool pageInFile(uint32_t off, int64_t fileSize) {
  return off >= P && off % P == 0 && static_cast<int64_t>(off) + P <= fileSize;
}

// Reads page 0; the problem in plain words, or empty.
std::string readHeader(const char* page, int64_t fileSize, Header& h) {
  h.signature = get16(page + hSignature);
  h.version = get16(page + hVersion);
  h.root = get32(page + hRoot);
  h.freePage = get32(page + hFree);
  h.itemSize = get16(page + hItemSize);
  h.keySize = get16(page + hKeySize);
  h.decimals = get16(page + hDecimals);
  h.maxKeys = get16(page + hMaxKeys);
  h.half = get16(page + hHalf);
  const char* text = page + hKeyText;
  h.keyText.assign(text, strnlen(text, kKeyTextSize));

  if (h.signature == 7) return "indeks z warunkiem nie jest obs~lugiwany";
  if (h.signature != 6) return "z~la sygnatura " + std::to_string(h.signature);
  if (h.keySize == 0 || h.keySize > kMaxKeySize) return "z~la d~lugo~s~c klucza " + std::to_string(h.keySize);
  if (h.itemSize != h.keySize + 8) return "d~lugo~s~c pozycji nie zgadza si~e z d~lugo~sci~a klucza";
  if (h.maxKeys < 2 || 2 + 2 * (h.maxKeys + 1) + (h.maxKeys + 1) * h.itemSize > static_cast<int>(P))
    return "z~la liczba kluczy na stronie " + std::to_string(h.maxKeys);
  if (!pageInFile(h.root, fileSize)) return "strona g~l~owna poza zbiorem";
  if (h.freePage != 0 && !pageInFile(h.freePage, fileSize)) return "wolna strona poza zbiorem";
  if (h.keyText.empty()) return "puste wyra~zenie klucza";
  return {};
}

// A page as it lies in the file. Valid pages only (see checkPage): every
// offset and child the accessors follow has been checked.
struct PageView {
  const char* p;
  int n() const { return get16(p); }
  const char* item(int i) const { return p + get16(p + 2 + 2 * i); }
  uint32_t child(int i) const { return get32(item(i)); }
  uint32_t recno(int i) const { return get32(item(i) + 4); }
  const char* key(int i) const { return item(i) + 8; }
  bool leaf() const { return child(0) == 0; }
};

// The problem with an index page, or empty. A page is a leaf when the child
// of its first slot is 0; the keys of a leaf have no children, every slot of
// an inner page has one.
std::string checkPage(const char* page, const Header& h, int64_t fileSize) {
  int n = get16(page);
  if (n > h.maxKeys) return "liczba kluczy " + std::to_string(n) + " ponad maksimum";
  int first = 2 + 2 * (h.maxKeys + 1);
  for (int i = 0; i <= n; ++i) {
    int off = get16(page + 2 + 2 * i);
    if (off < first || off + h.itemSize > static_cast<int>(P)) return "pozycja poza stron~a";
  }
  PageView v{page};
  bool leaf = v.leaf();
  for (int i = 0; i <= n; ++i) {
    uint32_t c = v.child(i);
    if (leaf) {
      if (i < n && c != 0) return "klucz li~scia ze stron~a podrz~edn~a";
    } else if (!pageInFile(c, fileSize)) {
      return "strona podrz~edna poza zbiorem";
    }
  }
  return {};
}

int compareItem(const char* k, uint32_t r, const char* key, uint32_t recno, size_t size) {
  int c = std::memcmp(k, key, size);
  if (c != 0) return c;
  return r < recno ? -1 : (r > recno ? 1 : 0);
}

// A page taken apart for a change.
struct Item {
  uint32_t child = 0;
  uint32_t recno = 0;
  std::string key;
};
struct Node {
  uint32_t off = 0;
  std::vector<Item> items;
  uint32_t right = 0;  // the child of slot n
};

// Lays `items` and `right` out as a page: the item offsets in slot order,
// the items at the canonical places, unused slots zero.
void encodePage(const Header& h, const std::vector<Item>& items, uint32_t right, char* page) {
  std::memset(page, 0, P);
  int n = static_cast<int>(items.size());
  put16(page, static_cast<uint16_t>(n));
  int first = 2 + 2 * (h.maxKeys + 1);
  for (int i = 0; i <= h.maxKeys; ++i) put16(page + 2 + 2 * i, static_cast<uint16_t>(first + i * h.itemSize));
  for (int i = 0; i < n; ++i) {
    char* it = page + first + i * h.itemSize;
    put32(it, items[i].child);
    put32(it + 4, items[i].recno);
    std::memcpy(it + 8, items[i].key.data(), h.keySize);
  }
  put32(page + first + n * h.itemSize, right);
}

[[noreturn]] void damaged(const std::string& path, const std::string& why) {
  platform::unhandled(Failure{FailureKind::Damaged, "uszkodzony zbi~or indeksowy: " + why, path});
}

[[noreturn]] void writeFailed(const std::string& path, const std::string& why) {
  platform::unhandled(Failure{FailureKind::Write, "nie mo~zna zapisa~c indeksu: " + why, path});
}

}  // namespace

uint16_t ntxMaxKeys(uint16_t keySize) {
  int m = 1022 / (keySize + 10) - 1;
  if (m % 2 == 1 && m > 2) --m;
  return static_cast<uint16_t>(m);
}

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
  std::memset(out + n, ' ', keySize_ - n);
}

// ---------------------------------------------------------------------------
// Building: the keys are sorted in memory and the pages written in one pass,
// children before their parent, so page offsets only grow and the file is
// written sequentially. The shape is fixed before the first page: L0 leaves
// hold all keys but the L0 - 1 that separate them; each level above has
// ceil(children / (max + 1)) pages sharing the pages below evenly, so every
// page is full or nearly full, every page has a key, and all leaves lie at
// one depth. The keys come in index order from SortedKeys (key_sort.h).

namespace {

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

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

void buildNtx(std::string_view name, std::string_view keyText, uint16_t keySize, uint8_t decimals,
              const NtxKeys& keys) {
  std::string path = fs::resolve(name);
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

  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0)
    platform::unhandled(Failure{FailureKind::Open, "nie mo~zna utworzy~c indeksu: " + fs::io::lastError(), path});
  FdCloser closer{fd};
  // Shared users of the old file wait until the new one is complete.
  if (!lock::waitLock(fd, lock::kIndex, 1, lock::Kind::Exclusive))
    platform::unhandled(Failure{FailureKind::Other, "nie mo~zna zablokowa~c indeksu: " + fs::io::lastError(), path});
  // Keep the version counter going over a file that is rewritten, so that
  // a shared reader notices the change.
  char old[4];
  if (fs::io::readAt(fd, old, 4, 0) == 4 && get16(old) == 6) h.version = static_cast<uint16_t>(get16(old + 2) + 1);

  // The new pages overwrite the old file from its start (cheaper than
  // emptying it first); what is left of it after them is cut off at the end.
  PageStream out(fd, path);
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
  if (::ftruncate(fd, static_cast<off_t>((total + 1) * P)) != 0) writeFailed(path, fs::io::lastError());
}

// ---------------------------------------------------------------------------
// An open index.

struct NtxIndex::Impl {
  std::string path;
  int fd = -1;
  NtxAccess access = NtxAccess::Exclusive;
  Header h;
  std::vector<char> headerPage = std::vector<char>(P);
  int64_t fileSize = 0;

  std::unordered_map<uint32_t, std::unique_ptr<char[]>> cache;
  std::vector<uint32_t> dirty;

  int lockDepth = 0;
  bool writeLocked = false;

  // The cursor: the path from the root (page, slot) where the last entry is
  // the current key and each entry above it the child it descended into;
  // and a copy of the current item, which stays meaningful when the path
  // goes stale (a change of ours or of another user).
  struct Step {
    uint32_t off;
    int i;
  };
  std::vector<Step> stack;
  bool eof = true;
  bool pathValid = false;
  std::string curKey;
  uint32_t curRecno = 0;
  std::string scratchKey;

  ~Impl() {
    if (fd >= 0) {
      if (lockDepth > 0) lock::unlock(fd, lock::kIndex, 1);
      ::close(fd);
    }
  }

  bool shared() const { return access != NtxAccess::Exclusive; }

  // --- pages -----------------------------------------------------------

  PageView view(uint32_t off) {
    auto it = cache.find(off);
    if (it != cache.end()) return PageView{it->second.get()};
    if (!pageInFile(off, fileSize)) damaged(path, "strona " + std::to_string(off) + " poza zbiorem");
    auto buf = std::make_unique<char[]>(P);
    int64_t got = fs::io::readAt(fd, buf.get(), P, off);
    if (got < 0) damaged(path, "nie mo~zna odczyta~c: " + fs::io::lastError());
    if (got != P) damaged(path, "strona " + std::to_string(off) + " jest uci~eta");
    std::string problem = checkPage(buf.get(), h, fileSize);
    if (!problem.empty()) damaged(path, problem + " (strona " + std::to_string(off) + ")");
    const char* p = buf.get();
    cache.emplace(off, std::move(buf));
    return PageView{p};
  }

  Node load(uint32_t off) {
    PageView v = view(off);
    Node node;
    node.off = off;
    int n = v.n();
    node.items.resize(n);
    for (int i = 0; i < n; ++i) {
      node.items[i].child = v.child(i);
      node.items[i].recno = v.recno(i);
      node.items[i].key.assign(v.key(i), h.keySize);
    }
    node.right = v.leaf() ? 0 : v.child(n);  // a leaf's last slot may hold anything
    return node;
  }

  char* pageForWrite(uint32_t off) {
    auto it = cache.find(off);
    if (it == cache.end()) it = cache.emplace(off, std::make_unique<char[]>(P)).first;
    dirty.push_back(off);
    return it->second.get();
  }

  void store(const Node& node) { encodePage(h, node.items, node.right, pageForWrite(node.off)); }

  uint32_t allocPage() {
    if (h.freePage != 0) {
      uint32_t off = h.freePage;
      PageView v = view(off);
      uint32_t next = v.child(0);
      if (next != 0 && !pageInFile(next, fileSize)) damaged(path, "lista wolnych stron wychodzi poza zbi~or");
      h.freePage = next;
      return off;
    }
    uint32_t off = static_cast<uint32_t>((fileSize + P - 1) / P * P);
    fileSize = static_cast<int64_t>(off) + P;
    std::memset(pageForWrite(off), 0, P);
    return off;
  }

  void freePage(uint32_t off) {
    encodePage(h, {}, h.freePage, pageForWrite(off));
    h.freePage = off;
  }

  // Writes the changed pages and then the header with the next version.
  void flush() {
    std::sort(dirty.begin(), dirty.end());
    dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
    for (uint32_t off : dirty)
      if (!fs::io::writeAt(fd, cache[off].get(), P, off)) writeFailed(path, fs::io::lastError());
    dirty.clear();
    ++h.version;
    putHeader(h, headerPage.data());
    if (!fs::io::writeAt(fd, headerPage.data(), P, 0)) writeFailed(path, fs::io::lastError());
  }

  // --- locks -----------------------------------------------------------

  void lock(bool write) {
    if (!shared()) return;
    if (write && access == NtxAccess::ReadOnly)
      platform::unhandled(Failure{FailureKind::Write, "indeks jest otwarty tylko do odczytu", path});
    bool upgrade = lockDepth > 0 && write && !writeLocked;
    if (lockDepth == 0 || upgrade) {
      if (!lock::waitLock(fd, lock::kIndex, 1, write ? lock::Kind::Exclusive : lock::Kind::Shared))
        platform::unhandled(Failure{FailureKind::Other, "nie mo~zna zablokowa~c indeksu: " + fs::io::lastError(), path});
      writeLocked = writeLocked || write;
    }
    // Turning a read lock into a write lock is not atomic: look again.
    if (lockDepth++ == 0 || upgrade) refresh();
  }

  void unlock() {
    if (!shared() || lockDepth == 0) return;
    if (--lockDepth == 0) {
      lock::unlock(fd, lock::kIndex, 1);
      writeLocked = false;
    }
  }

  // Reads the header again; another user's change (a new version) makes
  // every cached page and the cursor's path stale.
  void refresh() {
    char page[P];
    int64_t size = fs::io::fileSize(fd);
    if (fs::io::readAt(fd, page, P, 0) != P) damaged(path, "kr~otszy ni~z jego nag~l~owek");
    Header fresh;
    std::string problem = readHeader(page, size, fresh);
    if (!problem.empty()) damaged(path, problem);
    if (fresh.version != h.version || size != fileSize) {
      if (fresh.keySize != h.keySize || fresh.maxKeys != h.maxKeys)
        damaged(path, "przebudowany z innym kluczem, gdy by~l otwarty");
      h = fresh;
      std::memcpy(headerPage.data(), page, P);
      fileSize = size;
      cache.clear();
      pathValid = false;
    }
  }

  void begin() {
    if (dirty.empty() && cache.size() > kCachePages) cache.clear();
  }

  // --- cursor ----------------------------------------------------------

  void setCurrent() {
    if (stack.empty()) {
      eof = true;
      pathValid = false;
      return;
    }
    PageView v = view(stack.back().off);
    curKey.assign(v.key(stack.back().i), h.keySize);
    curRecno = v.recno(stack.back().i);
    eof = false;
    pathValid = true;
  }

  void push(uint32_t off, int i) {
    if (stack.size() >= kMaxDepth) damaged(path, "drzewo indeksu tworzy p~etl~e");
    stack.push_back({off, i});
  }

  void descendLeft(uint32_t off) {
    for (;;) {
      PageView v = view(off);
      push(off, 0);
      if (v.leaf()) return;
      off = v.child(0);
    }
  }

  void descendRight(uint32_t off) {
    for (;;) {
      PageView v = view(off);
      if (v.leaf()) {
        push(off, v.n() - 1);
        return;
      }
      push(off, v.n());
      off = v.child(v.n());
    }
  }

  void settleForward() {
    while (!stack.empty() && stack.back().i >= view(stack.back().off).n()) stack.pop_back();
  }

  void settleBack() {
    while (!stack.empty() && stack.back().i < 0) {
      stack.pop_back();
      if (!stack.empty()) --stack.back().i;
    }
  }

  // Stands on the first item for which `less(page, i)` is false.
  template <class Less>
  void lowerBound(Less less) {
    stack.clear();
    uint32_t off = h.root;
    for (;;) {
      PageView v = view(off);
      int lo = 0, hi = v.n();
      while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (less(v, mid))
          lo = mid + 1;
        else
          hi = mid;
      }
      push(off, lo);
      if (v.leaf()) break;
      off = v.child(lo);
    }
    settleForward();
    setCurrent();
  }

  void lowerBoundItem(const char* key, uint32_t recno) {
    lowerBound([&](PageView v, int i) { return compareItem(v.key(i), v.recno(i), key, recno, h.keySize) < 0; });
  }

  bool atItem(const char* key, uint32_t recno) const {
    return !eof && compareItem(curKey.data(), curRecno, key, recno, h.keySize) == 0;
  }

  void stepForward() {
    Step& top = stack.back();
    PageView v = view(top.off);
    if (v.leaf()) {
      ++top.i;
    } else {
      ++top.i;
      descendLeft(v.child(top.i));
    }
    settleForward();
    setCurrent();
  }

  // False, with the stack emptied, before the first item.
  bool stepBack() {
    Step& top = stack.back();
    PageView v = view(top.off);
    if (v.leaf())
      --top.i;
    else
      descendRight(v.child(top.i));
    settleBack();
    if (stack.empty()) return false;
    setCurrent();
    return true;
  }

  void first() {
    stack.clear();
    descendLeft(h.root);
    settleForward();
    setCurrent();
  }

  void last() {
    stack.clear();
    descendRight(h.root);
    settleBack();
    setCurrent();
  }

  bool next() {
    if (eof) return false;
    if (!pathValid) {
      std::string saved = curKey;
      uint32_t recno = curRecno;
      lowerBoundItem(saved.data(), recno);
      if (!atItem(saved.data(), recno)) return !eof;  // ours is gone: the next one stands here
    }
    stepForward();
    return !eof;
  }

  bool prev() {
    if (eof) {
      last();
      return !eof;
    }
    std::string saved = curKey;
    uint32_t recno = curRecno;
    if (!pathValid) {
      lowerBoundItem(saved.data(), recno);
      if (eof) {
        last();
        return !eof;
      }
    }
    if (stepBack()) return true;
    lowerBoundItem(saved.data(), recno);  // nothing before: stay
    return false;
  }

  // --- changes ---------------------------------------------------------

  // Runs a change; when it fails half-way (a damaged page found, a write
  // refused) the pages changed in memory are dropped, so that nothing of it
  // reaches the file later.
  template <class F>
  void guarded(F change) {
    Header saved = h;
    int64_t savedSize = fileSize;
    try {
      change();
    } catch (...) {
      h = saved;
      fileSize = savedSize;
      cache.clear();
      dirty.clear();
      pathValid = false;
      throw;
    }
  }

  void paddedKey(std::string_view key) {
    scratchKey.assign(key.substr(0, h.keySize));
    scratchKey.resize(h.keySize, ' ');
  }

  void insert(uint32_t recno) {
    const std::string key = scratchKey;
    std::vector<Step> trail;
    uint32_t off = h.root;
    for (;;) {
      PageView v = view(off);
      int lo = 0, hi = v.n();
      while (lo < hi) {
        int mid = (lo + hi) / 2;
        int c = compareItem(v.key(mid), v.recno(mid), key.data(), recno, h.keySize);
        if (c == 0) return;  // already there
        if (c < 0)
          lo = mid + 1;
        else
          hi = mid;
      }
      if (trail.size() >= kMaxDepth) damaged(path, "drzewo indeksu tworzy p~etl~e");
      trail.push_back({off, lo});
      if (v.leaf()) break;
      off = v.child(lo);
    }

    size_t level = trail.size() - 1;
    Node node = load(trail[level].off);
    node.items.insert(node.items.begin() + trail[level].i, Item{0, recno, key});
    while (node.items.size() > h.maxKeys) {
      // Split: the first half stays, the middle key moves up, the rest goes
      // to a new page.
      size_t half = h.maxKeys / 2;
      Node right;
      right.off = allocPage();
      right.items.assign(node.items.begin() + half + 1, node.items.end());
      right.right = node.right;
      Item middle = node.items[half];
      node.right = middle.child;
      node.items.resize(half);
      store(node);
      store(right);
      middle.child = node.off;

      if (level == 0) {
        Node root;
        root.off = allocPage();
        root.items.push_back(middle);
        root.right = right.off;
        store(root);
        h.root = root.off;
        break;
      }
      --level;
      Node parent = load(trail[level].off);
      size_t j = trail[level].i;
      parent.items.insert(parent.items.begin() + j, middle);
      if (j + 1 < parent.items.size())
        parent.items[j + 1].child = right.off;
      else
        parent.right = right.off;
      node = std::move(parent);
    }
    if (node.items.size() <= h.maxKeys) store(node);
    flush();
    pathValid = false;
  }

  uint32_t childAt(const Node& n, size_t j) const { return j < n.items.size() ? n.items[j].child : n.right; }

  bool remove(uint32_t recno) {
    const std::string key = scratchKey;
    std::vector<Step> trail;
    uint32_t off = h.root;
    bool found = false;
    for (;;) {
      PageView v = view(off);
      int lo = 0, hi = v.n();
      while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (compareItem(v.key(mid), v.recno(mid), key.data(), recno, h.keySize) < 0)
          lo = mid + 1;
        else
          hi = mid;
      }
      if (trail.size() >= kMaxDepth) damaged(path, "drzewo indeksu tworzy p~etl~e");
      trail.push_back({off, lo});
      if (lo < v.n() && compareItem(v.key(lo), v.recno(lo), key.data(), recno, h.keySize) == 0) {
        found = true;
        break;
      }
      if (v.leaf()) break;
      off = v.child(lo);
    }
    if (!found) return false;

    size_t level = trail.size() - 1;
    Node node = load(trail[level].off);
    size_t at = trail[level].i;
    if (node.items[at].child == 0) {
      node.items.erase(node.items.begin() + at);
    } else {
      // An inner key: the greatest key of its left subtree takes its place.
      uint32_t down = node.items[at].child;
      for (;;) {
        PageView v = view(down);
        if (trail.size() >= kMaxDepth) damaged(path, "drzewo indeksu tworzy p~etl~e");
        if (v.leaf()) {
          trail.push_back({down, v.n() - 1});
          break;
        }
        trail.push_back({down, v.n()});
        down = v.child(v.n());
      }
      Node leaf = load(trail.back().off);
      if (leaf.items.empty()) damaged(path, "pusta strona li~scia");
      node.items[at].recno = leaf.items.back().recno;
      node.items[at].key = leaf.items.back().key;
      store(node);
      leaf.items.pop_back();
      node = std::move(leaf);
      level = trail.size() - 1;
    }

    // A page left without keys borrows one through its parent from a
    // sibling that has two or more, or else merges with the sibling (which
    // then has at most two keys). Pages are otherwise left as sparse as
    // they get.
    while (node.items.empty() && level > 0) {
      Node parent = load(trail[level - 1].off);
      if (parent.items.empty()) damaged(path, "strona wewn~etrzna bez kluczy");
      size_t j = trail[level - 1].i;
      if (j > 0) {
        Node left = load(parent.items[j - 1].child);
        Item& sep = parent.items[j - 1];
        if (left.items.size() >= 2) {
          Item last = std::move(left.items.back());
          left.items.pop_back();
          node.items.push_back(Item{left.right, sep.recno, sep.key});
          left.right = last.child;
          sep.recno = last.recno;
          sep.key = std::move(last.key);
          store(left);
          store(node);
          node = std::move(parent);
          break;
        }
        left.items.push_back(Item{left.right, sep.recno, sep.key});
        left.right = node.right;
        if (j < parent.items.size())
          parent.items[j].child = left.off;
        else
          parent.right = left.off;
        parent.items.erase(parent.items.begin() + (j - 1));
        store(left);
      } else {
        Node right = load(childAt(parent, 1));
        Item& sep = parent.items[0];
        if (right.items.size() >= 2) {
          Item firstItem = std::move(right.items.front());
          right.items.erase(right.items.begin());
          node.items.push_back(Item{node.right, sep.recno, sep.key});
          node.right = firstItem.child;
          sep.recno = firstItem.recno;
          sep.key = std::move(firstItem.key);
          store(right);
          store(node);
          node = std::move(parent);
          break;
        }
        right.items.insert(right.items.begin(), Item{node.right, sep.recno, sep.key});
        parent.items.erase(parent.items.begin());
        store(right);
      }
      freePage(node.off);
      node = std::move(parent);
      --level;
    }

    if (node.off == h.root && node.items.empty() && node.right != 0) {
      // The root lost its last key: its only child becomes the root.
      uint32_t old = h.root;
      h.root = node.right;
      freePage(old);
    } else {
      store(node);
    }
    flush();
    pathValid = false;
    return true;
  }
};

// ---------------------------------------------------------------------------

namespace {

// Holds the index lock for one public operation.
template <class Impl>
class Locked {
 public:
  Locked(Impl& x, bool write) : x_(x) {
    x_.lock(write);
    x_.begin();
  }
  ~Locked() { x_.unlock(); }

 private:
  Impl& x_;
};

}  // namespace

NtxIndex::NtxIndex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NtxIndex::~NtxIndex() = default;

std::unique_ptr<NtxIndex> NtxIndex::open(std::string_view name, NtxAccess access) {
  auto x = std::make_unique<Impl>();
  x->path = fs::resolve(name);
  x->access = access;
  if (!fs::isFile(x->path))
    platform::unhandled(Failure{FailureKind::Missing, "nie znaleziono zbioru indeksowego", x->path});
  x->fd = ::open(x->path.c_str(), (access == NtxAccess::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (x->fd < 0)
    platform::unhandled(Failure{FailureKind::Open, "nie mo~zna otworzy~c indeksu: " + fs::io::lastError(), x->path});

  if (x->shared()) {
    if (!lock::waitLock(x->fd, lock::kIndex, 1, lock::Kind::Shared))
      platform::unhandled(Failure{FailureKind::Other, "nie mo~zna zablokowa~c indeksu: " + fs::io::lastError(), x->path});
  }
  x->fileSize = fs::io::fileSize(x->fd);
  int64_t got = fs::io::readAt(x->fd, x->headerPage.data(), P, 0);
  if (x->shared()) lock::unlock(x->fd, lock::kIndex, 1);
  if (got != P) damaged(x->path, "kr~otszy ni~z jego nag~l~owek");
  std::string problem = readHeader(x->headerPage.data(), x->fileSize, x->h);
  if (!problem.empty()) damaged(x->path, problem);
  x->curKey.reserve(x->h.keySize);
  x->scratchKey.reserve(x->h.keySize);
  return std::unique_ptr<NtxIndex>(new NtxIndex(std::move(x)));
}

const std::string& NtxIndex::path() const { return impl_->path; }
const std::string& NtxIndex::keyText() const { return impl_->h.keyText; }
uint16_t NtxIndex::keySize() const { return impl_->h.keySize; }
uint8_t NtxIndex::decimals() const { return static_cast<uint8_t>(impl_->h.decimals); }
uint16_t NtxIndex::maxKeys() const { return impl_->h.maxKeys; }

bool NtxIndex::first() {
  Locked<Impl> l(*impl_, false);
  impl_->first();
  return !impl_->eof;
}

bool NtxIndex::last() {
  Locked<Impl> l(*impl_, false);
  impl_->last();
  return !impl_->eof;
}

bool NtxIndex::next() {
  Locked<Impl> l(*impl_, false);
  return impl_->next();
}

bool NtxIndex::prev() {
  Locked<Impl> l(*impl_, false);
  return impl_->prev();
}

bool NtxIndex::seek(std::string_view value) {
  Locked<Impl> l(*impl_, false);
  Impl& x = *impl_;
  size_t len = std::min<size_t>(value.size(), x.h.keySize);
  const char* v = value.data();
  x.lowerBound([&](PageView p, int i) { return std::memcmp(p.key(i), v, len) < 0; });
  return !x.eof && std::memcmp(x.curKey.data(), v, len) == 0;
}

bool NtxIndex::seekExact(std::string_view key, uint32_t recno) {
  Locked<Impl> l(*impl_, false);
  Impl& x = *impl_;
  x.paddedKey(key);
  x.lowerBoundItem(x.scratchKey.data(), recno);
  return x.atItem(x.scratchKey.data(), recno);
}

bool NtxIndex::eof() const { return impl_->eof; }

std::string_view NtxIndex::key() const {
  if (impl_->eof) return {};
  return impl_->curKey;
}

uint32_t NtxIndex::recno() const { return impl_->eof ? 0 : impl_->curRecno; }

void NtxIndex::insert(std::string_view key, uint32_t recno) {
  Locked<Impl> l(*impl_, true);
  impl_->paddedKey(key);
  impl_->guarded([&] { impl_->insert(recno); });
}

bool NtxIndex::remove(std::string_view key, uint32_t recno) {
  Locked<Impl> l(*impl_, true);
  impl_->paddedKey(key);
  bool removed = false;
  impl_->guarded([&] { removed = impl_->remove(recno); });
  return removed;
}

void NtxIndex::lockRead() { impl_->lock(false); }
void NtxIndex::lockWrite() { impl_->lock(true); }
void NtxIndex::unlock() { impl_->unlock(); }

// ---------------------------------------------------------------------------

NtxCheck checkNtx(std::string_view name) {
  NtxCheck r;
  std::string path = fs::resolve(name);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    r.problem = "nie mo~zna otworzy~c: " + fs::io::lastError();
    return r;
  }
  FdCloser closer{fd};
  int64_t size = fs::io::fileSize(fd);
  if (size < static_cast<int64_t>(P)) {
    r.problem = "kr~otszy ni~z jego nag~l~owek";
    return r;
  }
  std::vector<char> file(static_cast<size_t>(size));
  if (fs::io::readAt(fd, file.data(), file.size(), 0) != size) {
    r.problem = "nie mo~zna odczyta~c";
    return r;
  }
  Header h;
  r.problem = readHeader(file.data(), size, h);
  if (!r.problem.empty()) return r;

  std::unordered_set<uint32_t> seen;
  std::unordered_set<uint32_t> recnos;
  int leafDepth = -1;
  std::string prevKey;
  uint32_t prevRecno = 0;
  bool havePrev = false;

  // In-order walk; returns false with r.problem set.
  auto walk = [&](auto& self, uint32_t off, int depth) -> bool {
    auto fail = [&](const std::string& why) {
      r.problem = why + " (strona " + std::to_string(off) + ")";
      return false;
    };
    if (depth > kMaxDepth) return fail("za g~l~eboko");
    if (!seen.insert(off).second) return fail("strona osi~agni~eta dwukrotnie");
    const char* page = file.data() + off;
    std::string problem = checkPage(page, h, size);
    if (!problem.empty()) return fail(problem);
    PageView v{page};
    int n = v.n();
    if (n == 0 && off != h.root) return fail("strona bez kluczy");
    ++r.pages;
    if (v.leaf()) {
      if (leafDepth < 0) leafDepth = depth;
      if (leafDepth != depth) return fail("li~scie na r~o~znych g~l~eboko~sciach");
    }
    for (int i = 0; i <= n; ++i) {
      if (!v.leaf() && !self(self, v.child(i), depth + 1)) return false;
      if (i == n) break;
      if (havePrev && compareItem(prevKey.data(), prevRecno, v.key(i), v.recno(i), h.keySize) >= 0)
        return fail("klucze poza kolejno~sci~a");
      if (!recnos.insert(v.recno(i)).second)
        return fail("rekord " + std::to_string(v.recno(i)) + " dwukrotnie");
      prevKey.assign(v.key(i), h.keySize);
      prevRecno = v.recno(i);
      havePrev = true;
      r.items.emplace_back(prevKey, prevRecno);
    }
    return true;
  };
  if (!walk(walk, h.root, 1)) return r;
  r.depth = static_cast<uint32_t>(leafDepth);
  r.keys = r.items.size();

  std::unordered_set<uint32_t> freed;
  for (uint32_t off = h.freePage; off != 0;) {
    if (!pageInFile(off, size)) {
      r.problem = "lista wolnych stron wychodzi poza zbi~or";
      return r;
    }
    if (seen.count(off)) {
      r.problem = "wolna strona jest w drzewie (strona " + std::to_string(off) + ")";
      return r;
    }
    if (!freed.insert(off).second) {
      r.problem = "lista wolnych stron tworzy p~etl~e";
      return r;
    }
    const char* page = file.data() + off;
    int slot0 = get16(page + 2);
    if (slot0 + 8 > static_cast<int>(P)) {
      r.problem = "wolna strona bez odsy~lacza";
      return r;
    }
    off = get32(page + slot0);
  }
  r.freePages = static_cast<uint32_t>(freed.size());
  r.filePages = static_cast<uint32_t>(size / P - 1);
  return r;
}

}  // namespace platform::table

#include "platform/table/dbt.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/failure/failure.h"
#include "platform/runtime/coding.h"
#include "platform/fs/beside.h"
#include "platform/fs/io.h"
#include "platform/table/lock.h"

namespace platform::table {

namespace {

constexpr char kEnd = 0x1A;
// Header block: where its fields lie.
constexpr size_t kNextFreeAt = 0;   // 4 bytes
constexpr size_t kBlockSizeAt = 4;  // 4 bytes
constexpr size_t kMarkerAt = 8;     // 8 bytes

void headerBlock(char* out, uint32_t nextFree) {
  std::memset(out, 0, MemoFile::kBlock);
  runtime::coding::put32(out + kNextFreeAt, nextFree);
  runtime::coding::put32(out + kBlockSizeAt, MemoFile::kBlock);
  std::memcpy(out + kMarkerAt, "MODYFIK", 7);
}

// Blocks a memo of `length` bytes takes: its text and both end bytes.
uint64_t blocksFor(size_t length) { return (static_cast<uint64_t>(length) + 2 + MemoFile::kBlock - 1) / MemoFile::kBlock; }

[[noreturn]] void fail(FailureKind kind, const std::string& what, const std::string& path) {
  unhandled(Failure{kind, what, path});
}

}  // namespace

std::string memoFileFor(std::string_view tablePath) {
  size_t sep = tablePath.find_last_of("\\/");
  size_t base = sep == std::string_view::npos ? 0 : sep + 1;
  size_t dot = tablePath.find('.', base);
  return std::string(tablePath.substr(0, dot)) + ".dbt";
}

bool memoInUse(const std::string& path) {
  int fd = fs::io::openFile(path, O_RDONLY);
  if (fd < 0) return false;
  bool held = lock::fileInUse(fd);
  fs::io::closeFile(fd);
  return held;
}

std::unique_ptr<MemoFile> MemoFile::open(const std::string& path, bool writable, bool shared) {
  bool linked = false;
  int fd = fs::openTellingLink(path, (writable ? O_RDWR : O_RDONLY), linked);
  if (fd < 0) {
    if (errno == ENOENT) fail(FailureKind::Missing, "nie znaleziono zbioru notatek", path);
    fail(FailureKind::Open, "nie mo~zna otworzy~c zbioru notatek: " + fs::io::lastError(), path);
  }
  std::unique_ptr<MemoFile> m(new MemoFile(fd, path, shared, linked));
  uint32_t next = m->place();  // checks the header
  if (!shared) m->next_ = next;
  return m;
}

void MemoFile::create(const std::string& path) {
  char block[kBlock];
  headerBlock(block, 1);
  bool linked = false;
  int fd = fs::openTellingLink(path, O_RDWR | O_CREAT, linked);
  if (fd < 0 && !linked) fail(FailureKind::Open, "nie mo~zna utworzy~c zbioru notatek: " + fs::io::lastError(), path);
  // A file that has another name keeps its memos under that name, and the
  // file a link leads to (if any) its memos: the new one takes this name
  // beside it. Otherwise the header first, then the rest cut off: a process
  // ended in between leaves an empty memo file with old blocks after it,
  // never a file too short for its header.
  const auto beside = linked ? fs::BesideFile::Link::Replaced : fs::BesideFile::Link::Followed;
  bool ok = linked || fs::hasOtherNames(fd) ? fs::replaceWith(path, block, kBlock, beside)
                                            : fs::io::writeAt(fd, block, kBlock, 0) && fs::io::truncate(fd, kBlock);
  std::string err = ok ? "" : fs::io::lastError();
  fs::io::closeFile(fd);
  if (!ok) fail(FailureKind::Write, "nie mo~zna zapisa~c zbioru notatek: " + err, path);
}

MemoFile::~MemoFile() { fs::io::closeFile(fd_); }

uint32_t MemoFile::place() const {
  // The header first, then the size: a writer makes the file longer before
  // its header counts the new blocks, so the two read in this order agree.
  unsigned char h[4] = {};
  int64_t got = fs::io::readAt(fd_, h, sizeof h, kNextFreeAt);
  int64_t size = fs::io::fileSize(fd_);
  if (got < 0 || size < 0)
    fail(FailureKind::Damaged, "nie mo~zna odczyta~c nag~l~owka zbioru notatek: " + fs::io::lastError(), path_);
  if (size < kBlock) fail(FailureKind::Damaged, "zbi~or notatek jest kr~otszy ni~z blok nag~l~owka", path_);
  const uint32_t next = runtime::coding::get32(h);
  const uint64_t blocks = (static_cast<uint64_t>(size) + kBlock - 1) / kBlock;
  if (next == 0) fail(FailureKind::Damaged, "nag~l~owek zbioru notatek nie podaje wolnego bloku", path_);
  if (next > blocks)
    fail(FailureKind::Damaged,
         "nag~l~owek zbioru notatek podaje wolny blok " + std::to_string(next) + " za ko~ncem zbioru (" +
             std::to_string(blocks) + " blok~ow)",
         path_);
  return static_cast<uint32_t>(std::max<uint64_t>(next, blocks));
}

bool MemoFile::read(uint64_t block, std::string& out, std::string& why) const {
  out.clear();
  if (block == 0) return true;
  auto pastTheEnd = [&] {
    why = "notatka w bloku " + std::to_string(block) + " le~zy za ko~ncem zbioru notatek";
    return false;
  };
  if (block > static_cast<uint64_t>(INT64_MAX) / kBlock) return pastTheEnd();  // past the end of any file
  char buf[kBlock * 8];
  int64_t offset = static_cast<int64_t>(block) * kBlock;
  for (bool first = true;; first = false) {
    int64_t n = fs::io::readAt(fd_, buf, sizeof buf, offset);
    if (n < 0) fail(FailureKind::Damaged, "nie mo~zna odczyta~c notatki: " + fs::io::lastError(), path_);
    if (n == 0 && first) return pastTheEnd();
    const char* end = static_cast<const char*>(std::memchr(buf, kEnd, static_cast<size_t>(n)));
    if (end) {
      out.append(buf, end - buf);
      return true;
    }
    out.append(buf, static_cast<size_t>(n));
    if (n < static_cast<int64_t>(sizeof buf)) {
      out.clear();
      why = "zbi~or notatek ko~nczy si~e wewn~atrz notatki w bloku " + std::to_string(block) +
            " (brak jej bajtu ko~nca 0x1A)";
      return false;
    }
    offset += n;
  }
}

std::string MemoFile::read(uint64_t block) const {
  std::string out, why;
  if (!read(block, out, why)) fail(FailureKind::Damaged, why, path_);
  return out;
}

MemoFile::Tail MemoFile::tail() const {
  Tail t;
  const int64_t size = fs::io::fileSize(fd_);
  if (size < 0) fail(FailureKind::Damaged, "nie mo~zna odczyta~c zbioru notatek: " + fs::io::lastError(), path_);
  char buf[kBlock * 8];
  for (int64_t stop = size; stop > kBlock && t.mark < 0;) {
    const int64_t from = std::max<int64_t>(kBlock, stop - static_cast<int64_t>(sizeof buf));
    const int64_t n = fs::io::readAt(fd_, buf, static_cast<size_t>(stop - from), from);
    if (n != stop - from)
      fail(FailureKind::Damaged, "nie mo~zna odczyta~c zbioru notatek: " + fs::io::lastError(), path_);
    for (int64_t i = n - 1; i >= 0; --i) {
      if (t.lastByte < 0 && buf[i] != 0) t.lastByte = from + i;
      if (buf[i] == kEnd) {
        t.mark = from + i;
        break;
      }
    }
    stop = from;
  }
  return t;
}

void MemoFile::requireBlock(uint64_t block) const {
  if (block == 0 || block < wholeBelow_) return;
  const Tail t = tail();
  wholeBelow_ = t.mark < 0 ? 0 : static_cast<uint64_t>(t.mark) / kBlock + 1;
  if (block < wholeBelow_) return;
  read(block);  // past the end or cut: the failure read() reports
}

void MemoFile::requireWholeEnd() const {
  const Tail t = tail();
  const int64_t last = t.lastByte / kBlock;  // the last block holding anything
  if (t.lastByte >= 0 && t.mark < last * kBlock)
    fail(FailureKind::Damaged,
         "zbi~or notatek ko~nczy si~e wewn~atrz notatki (blok " + std::to_string(last) +
             " nie ma jej bajtu ko~nca 0x1A)",
         path_);
}

uint32_t MemoFile::nextFree() const {
  unsigned char h[4] = {};
  if (fs::io::readAt(fd_, h, 4, kNextFreeAt) != 4)
    fail(FailureKind::Damaged, "nie mo~zna odczyta~c nag~l~owka zbioru notatek", path_);
  return runtime::coding::get32(h);
}

void MemoFile::ownFile(bool replaceLink) {
  if (replaceLink && linked_) {
    if (!fs::ownCopy(fd_, path_, fs::BesideFile::Link::Replaced))
      fail(FailureKind::Write,
           "nie mo~zna zrobi~c w~lasnej kopii zbioru notatek, kt~ory jest dowi~azaniem: " + fs::io::lastError(), path_);
    linked_ = false;
  } else if (!fs::ownCopy(fd_, path_)) {
    fail(FailureKind::Write, "nie mo~zna zrobi~c w~lasnej kopii zbioru notatek, kt~ory ma drug~a nazw~e: " + fs::io::lastError(),
         path_);
  }
}

bool MemoFile::inUse() const { return lock::fileInUse(fd_); }

void MemoFile::writeHeader(uint32_t next) {
  unsigned char h[4];
  runtime::coding::put32(h, next);
  fs::io::writeAtOrRetry(fd_, h, 4, kNextFreeAt, path_, "nie mo~zna zapisa~c nag~l~owka zbioru notatek");
}

uint32_t MemoFile::write(std::string_view text) {
  if (text.empty()) return 0;
  if (shared_) lock::waitLock(fd_, lock::kMemoWrite, 1, lock::Kind::Exclusive);
  struct Unlock {
    MemoFile* m;
    ~Unlock() {
      if (m->shared_) lock::unlock(m->fd_, lock::kMemoWrite, 1);
    }
  } unlockAtEnd{this};

  // A memo after one the file ends inside would be read as its rest.
  if (!endChecked_) requireWholeEnd();
  endChecked_ = true;
  const uint32_t block = shared_ ? place() : next_;
  const uint64_t used = blocksFor(text.size());
  // Block numbers are 32 bits in the header (and 10 digits in a record).
  if (block + used > UINT32_MAX) fail(FailureKind::Write, "zbi~or notatek jest pe~lny", path_);
  // Text, two end bytes, zeros up to the blocks it takes.
  std::vector<char> buf(static_cast<size_t>(used) * kBlock, 0);
  std::memcpy(buf.data(), text.data(), text.size());
  buf[text.size()] = kEnd;
  buf[text.size() + 1] = kEnd;
  fs::io::writeAtOrRetry(fd_, buf.data(), buf.size(), static_cast<int64_t>(block) * kBlock, path_,
                     "nie mo~zna zapisa~c notatki");
  const uint32_t next = static_cast<uint32_t>(block + used);
  writeHeader(next);
  next_ = next;
  return block;
}

void MemoFile::reset() {
  char block[kBlock];
  headerBlock(block, 1);
  // As create(): never a moment without a header.
  while (!fs::io::writeAt(fd_, block, kBlock, 0) || !fs::io::truncate(fd_, kBlock))
    fs::io::writeFailed(path_, "nie mo~zna opr~o~zni~c zbioru notatek");
  next_ = 1;
  endChecked_ = true;
}

}  // namespace platform::table

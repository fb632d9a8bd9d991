#include "platform/table/rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/failure/failure.h"
#include "platform/fs/beside.h"
#include "platform/fs/path.h"
#include "platform/table/dbf.h"
#include "platform/table/dbf_format.h"
#include "platform/table/dbt.h"
#include "platform/fs/durable.h"
#include "platform/fs/io.h"
#include "platform/table/lock.h"
#include "platform/table/spare_files.h"
#include "platform/table/value.h"

namespace platform::table {

namespace {

constexpr size_t kBlockBytes = 256 * 1024;  // bytes of records moved in one transfer

[[noreturn]] void fail(FailureKind kind, const std::string& what, const std::string& path) {
  unhandled(Failure{kind, what, path});
}

// None for a file fstat() could not tell of (left zeroed).
std::optional<fs::FileIdentity> identityFrom(const struct stat& st) {
  if (st.st_ino == 0) return std::nullopt;
  return fs::identityOf(st);
}

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Opens a new file of the rewrite at `path`, to take the place of the
// file `old` tells of (what fstat() said of it): a spare just given that
// name (spare_files.h), written over, or else a fresh file; either gets the
// old file's owner, group and permissions (fs::takeOwnerAndMode) before
// anything is written. A spare that cannot be opened or given them (not
// the process's to change) is made anew, and `spare` cleared. A file left
// there by an earlier rewrite is never written into, only deprived of the
// name: it may have other names (a snapshot taken of an interrupted run).
// `made` gets what fstat() said of the new file.
int openNewFile(const std::string& path, std::optional<int64_t>& spare, const struct stat& old, struct stat& made) {
  if (spare) {
    const int fd = fs::io::openFile(path, O_RDWR | O_NOFOLLOW);
    if (fd >= 0 && fs::takeOwnerAndMode(fd, old, &made)) return fd;
    fs::io::closeFile(fd);
    spare.reset();
  }
  const int fd = fs::freshFile(path);
  // A fresh file is of use without them.
  if (fd >= 0 && !fs::takeOwnerAndMode(fd, old, &made) && ::fstat(fd, &made) != 0) made = {};
  return fd;
}

// A spare of `spareSize` (none: a fresh file) written over with `size`
// bytes is cut to them; only a longer one needs it.
bool cutSpare(int fd, const std::optional<int64_t>& spareSize, int64_t size) {
  return !spareSize || *spareSize <= size || fs::io::truncate(fd, size);
}

void renameOver(const std::string& from, const std::string& to) {
  if (!fs::io::rename(from, to))
    fail(FailureKind::Write, "nowy zbi~or nie mo~ze zast~api~c zbioru " + operatorPath(to) + ": " + fs::io::lastError(),
         from);
}

// Copies the whole file `from` into the new file `to` (created, or a spare
// file written over and cut to size) in the kernel where it can, else
// through a buffer.
void copyFile(const std::string& from, const std::string& to, SpareFiles* spares) {
  int in = fs::io::openFile(from, O_RDONLY);
  if (in < 0) {
    if (errno == ENOENT) fail(FailureKind::Missing, "nie znaleziono zbioru notatek", from);
    fail(FailureKind::Open, "nie mo~zna otworzy~c zbioru notatek: " + fs::io::lastError(), from);
  }
  // A spare is written over and cut at the end: emptying it first would
  // free its blocks only to take them again.
  struct stat old, made;
  if (::fstat(in, &old) != 0) {
    const std::string why = fs::io::lastError();
    fs::io::closeFile(in);
    fail(FailureKind::Open, "nie mo~zna odczyta~c zbioru notatek: " + why, from);
  }
  std::optional<int64_t> spare = spares ? spares->take(to, old.st_size) : std::nullopt;
  int out = openNewFile(to, spare, old, made);
  if (out < 0) {
    const std::string why = fs::io::lastError();  // before the close can change errno
    fs::io::closeFile(in);
    fail(FailureKind::Open, "nie mo~zna utworzy~c nowego zbioru notatek: " + why, to);
  }
  struct Closer {
    int a, b;
    ~Closer() {
      fs::io::closeFile(a);
      fs::io::closeFile(b);
    }
  } closer{in, out};

  bool kernel = true;
  std::vector<char> buf;
  int64_t copied = 0;
  auto finish = [&] {
    if (!cutSpare(out, spare, copied))
      fail(FailureKind::Write, "nie mo~zna skopiowa~c zbioru notatek: " + fs::io::lastError(), to);
  };
  for (;;) {
    if (kernel) {
      int64_t n = fs::io::copyRange(in, out, 1 << 30);
      if (n > 0) {
        copied += n;
        continue;
      }
      if (n == 0) return finish();
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        fail(FailureKind::Write, "nie mo~zna skopiowa~c zbioru notatek: " + fs::io::lastError(), to);
      kernel = false;  // what the kernel copied so far stays; the rest by hand
      buf.resize(kBlockBytes);
    }
    int64_t n = fs::io::read(in, buf.data(), buf.size());
    if (n < 0) fail(FailureKind::Damaged, "nie mo~zna odczyta~c zbioru notatek: " + fs::io::lastError(), from);
    if (n == 0) return finish();
    copied += n;
    if (!fs::io::write(out, buf.data(), static_cast<size_t>(n)))
      fail(FailureKind::Write, "nie mo~zna skopiowa~c zbioru notatek: " + fs::io::lastError(), to);
  }
}

}  // namespace

std::unique_ptr<TableRewrite> TableRewrite::prepare(const Table& table, SpareFiles* spares,
                                                    const MemoFile* memo) {
  std::unique_ptr<TableRewrite> r(new TableRewrite());
  r->spares_ = spares;
  r->layout_ = table.layout();
  r->tablePath_ = table.path();  // the host name the table was opened under
  r->newTablePath_ = r->tablePath_ + std::string(kNewFileSuffix);
  r->dir_ = fs::durable::directoryOf(r->tablePath_);
  // A table without memo fields has no memo file of its own to replace.
  if (r->layout_.hasMemo()) {
    r->memoPath_ = memo ? memo->path() : fs::resolve(memoFileFor(r->tablePath_));
    r->newMemoPath_ = r->memoPath_ + std::string(kNewFileSuffix);
  }
  return r;
}

std::unique_ptr<TableRewrite> TableRewrite::takeOver(Table& table, SpareFiles* spares) {
  Table::OpenFiles open = table.handOver();  // the table keeps its name and layout
  std::unique_ptr<TableRewrite> r = prepare(table, spares, open.memo.get());
  r->oldFd_ = open.fd;  // closed by the destructor from here on
  r->oldMemo_ = std::move(open.memo);
  r->headerLength_ = open.headerLength;
  r->recordLength_ = open.recordLength;
  r->count_ = open.count;
  r->oldSize_ = open.size;
  r->oldFile_ = open.file;
  r->makeNewFiles();
  return r;
}

void TableRewrite::makeNewFiles() {
  // New memos go after the copy of the old ones: a copy that ends inside a
  // memo is refused under the old file's name before anything is made.
  if (oldMemo_) oldMemo_->requireWholeEnd();
  spareSize_ = spares_ ? spares_->take(newTablePath_, oldSize_) : std::nullopt;  // written over, cut to size by pass()
  struct stat made;
  newFd_ = openNewFile(newTablePath_, spareSize_, oldFile_, made);
  if (newFd_ < 0) fail(FailureKind::Open, "nie mo~zna utworzy~c nowego zbioru: " + fs::io::lastError(), newTablePath_);
  newIdentity_ = identityFrom(made);
  lockNewTable();

  if (oldMemo_) {
    copyFile(memoPath_, newMemoPath_, spares_);
    newMemo_ = MemoFile::open(newMemoPath_, true, false);
  }
}

std::unique_ptr<TableRewrite> TableRewrite::resume(const Table& table, SpareFiles* spares) {
  std::unique_ptr<TableRewrite> r = prepare(table, spares);
  r->resumed_ = true;
  if (!fileExists(r->newTablePath_)) {
    // The memo file is renamed first, so a new memo file without a new table
    // file is not left by a rewrite; should one be there, it is complete.
    if (!r->newMemoPath_.empty() && fileExists(r->newMemoPath_)) {
      renameOver(r->newMemoPath_, r->memoPath_);
      fs::durable::syncDirectory(r->dir_);
    }
    r->replaced_ = true;
    return nullptr;
  }
  r->newFd_ = fs::io::openFile(r->newTablePath_, O_RDWR);
  if (r->newFd_ < 0)
    fail(FailureKind::Open, "nie mo~zna otworzy~c nowego zbioru: " + fs::io::lastError(), r->newTablePath_);
  r->lockNewTable();
  r->readHeader(r->newFd_, r->newTablePath_);
  return r;
}

TableRewrite::~TableRewrite() {
  oldMemo_.reset();
  if (oldFd_ >= 0) fs::io::closeFile(oldFd_);
  removeIncomplete();
}

std::optional<fs::FileIdentity> TableRewrite::newTableIdentity() const {
  if (newFd_ < 0) return std::nullopt;
  return newIdentity_;
}

void TableRewrite::removeIncomplete() {
  newMemo_.reset();
  if (newFd_ >= 0) fs::io::closeFile(newFd_);  // releases the open lock
  newFd_ = -1;
  // Files not yet complete are of no use to anybody. Complete ones (a flushed
  // rewrite or a resumed one) stay: the caller may have recorded that they
  // are to take the old files' place.
  if (!replaced_ && !resumed_ && !flushed_) {
    fs::io::unlink(newTablePath_);
    if (!newMemoPath_.empty()) fs::io::unlink(newMemoPath_);
  }
}

void TableRewrite::readHeader(int fd, const std::string& path) {
  dbf::TableHeader h = dbf::readTableHeader(fd, path);
  // The records are changed by the fields of the table as the caller
  // opened it.
  if (h.layout.fields() != layout_.fields())
    fail(FailureKind::Damaged, "pola zbioru nie s~a tymi, z kt~orymi zbi~or otwarto", path);
  headerLength_ = h.headerLength;
  recordLength_ = h.recordLength;
  oldSize_ = h.fileSize;
  if (fd == newFd_) newIdentity_ = identityFrom(h.file);
  count_ = h.records();
}

void TableRewrite::lockNewTable() {
  if (!lock::tryLock(newFd_, lock::kOpenMode, 1, lock::Kind::Exclusive))
    fail(FailureKind::Open, "nie mo~zna zablokowa~c nowego zbioru: " + fs::io::lastError(), newTablePath_);
}

void TableRewrite::blocks(bool write, const BlockFn& fn) {
  if (count_ == 0 && !write) return;
  const uint32_t perBlock =
      std::min(count_, std::max<uint32_t>(1, static_cast<uint32_t>(kBlockBytes / recordLength_)));
  // A pass reads the header with the first block and whatever follows the
  // last whole record with the last block. The records always lie at
  // `head` in the buffer. Not cleared: every byte handed over is read from
  // the file first.
  const int64_t end = headerLength_ + static_cast<int64_t>(count_) * recordLength_;
  const size_t head = write ? headerLength_ : 0;
  const size_t tail = write && oldSize_ > end ? static_cast<size_t>(oldSize_ - end) : 0;
  std::unique_ptr<char[]> buf(new char[head + static_cast<size_t>(perBlock) * recordLength_ + tail]);
  const int from = write ? oldFd_ : newFd_;
  const std::string& fromPath = write ? tablePath_ : newTablePath_;
  uint32_t first = 1;
  do {
    const uint32_t n = std::min(perBlock, count_ - first + 1);
    const size_t before = first == 1 ? head : 0;
    const size_t after = first + n > count_ ? tail : 0;
    const size_t bytes = before + static_cast<size_t>(n) * recordLength_ + after;
    char* start = buf.get() + head - before;
    const int64_t offset = headerLength_ + static_cast<int64_t>(first - 1) * recordLength_ - static_cast<int64_t>(before);
    if (fs::io::readAt(from, start, bytes, offset) != static_cast<int64_t>(bytes))
      fail(FailureKind::Damaged, "nie mo~zna odczyta~c rekord~ow: " + fs::io::lastError(), fromPath);
    if (n != 0) fn(buf.get() + head, first, n);
    if (write && !fs::io::writeAt(newFd_, start, bytes, offset))
      fail(FailureKind::Write, "nie mo~zna zapisa~c rekord~ow: " + fs::io::lastError(), newTablePath_);
    first += n;
  } while (first <= count_);
  // The new file as long as the old one.
  if (write && !cutSpare(newFd_, spareSize_, oldSize_))
    fail(FailureKind::Write, "nie mo~zna przyci~a~c nowego zbioru do rozmiaru: " + fs::io::lastError(), newTablePath_);
}

void TableRewrite::pass(const BlockFn& fn) { blocks(true, fn); }

void TableRewrite::scan(const BlockFn& fn) { blocks(false, fn); }

std::string TableRewrite::readMemo(std::string_view pointer) {
  std::string text;
  const std::optional<uint64_t> block = decodeMemoBlock(pointer);
  if (!block) {
    removeIncomplete();
    fail(FailureKind::Damaged, "pole notatki zawiera co~s innego ni~z numer bloku", tablePath_);
  }
  std::string why;
  if (oldMemo_ && !oldMemo_->read(*block, text, why)) {
    // The old memo file is damaged: the new files are of no use, and go
    // before the failure is told (which may end the process).
    removeIncomplete();
    fail(FailureKind::Damaged, why, memoPath_);
  }
  return text;
}

uint32_t TableRewrite::writeMemo(std::string_view text) {
  if (!newMemo_) fail(FailureKind::Type, "zapis notatki do zbioru bez p~ol notatek", newTablePath_);
  return newMemo_->write(text);
}

void TableRewrite::flush() {
  // Both new files and their names in one flush of the file system: one
  // request to the device instead of one per file and one for the directory.
  fs::durable::syncFileSystem(newTablePath_);
  if (spares_) spares_->flushed(dir_);
  flushed_ = true;
}

void TableRewrite::flush(const std::vector<TableRewrite*>& rewrites) {
  // Once per directory: they may lie on different file systems.
  std::vector<const std::string*> done;
  for (TableRewrite* r : rewrites) {
    bool seen = false;
    for (const std::string* d : done) seen = seen || *d == r->dir_;
    if (!seen) {
      fs::durable::syncFileSystem(r->dir_);
      done.push_back(&r->dir_);
    }
    if (r->spares_) r->spares_->flushed(r->dir_);
  }
  for (TableRewrite* r : rewrites) r->flushed_ = true;
}

void TableRewrite::replace(const std::function<void()>& betweenRenames) {
  if (!newMemoPath_.empty() && fileExists(newMemoPath_)) {
    if (spares_) spares_->keep(memoPath_);
    renameOver(newMemoPath_, memoPath_);
    if (betweenRenames) betweenRenames();
  }
  if (spares_) spares_->keep(tablePath_);
  renameOver(newTablePath_, tablePath_);
  replaced_ = true;
}

}  // namespace platform::table

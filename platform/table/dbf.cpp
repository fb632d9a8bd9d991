#include "platform/table/dbf.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/fs/path.h"
#include "platform/runtime/coding.h"
#include "platform/table/dbf_format.h"
#include "platform/table/dbt.h"
#include "platform/fs/beside.h"
#include "platform/fs/durable.h"
#include "platform/fs/io.h"
#include "platform/table/key_bytes.h"
#include "platform/table/key_expr.h"
#include "platform/table/lock.h"
#include "platform/table/ntx.h"
#include "platform/table/ntx_builder.h"
#include "platform/table/ntx_keys.h"
#include "platform/table/pack_file.h"
#include "platform/table/parallel.h"
#include "platform/table/settings.h"

namespace platform::table {

namespace {

constexpr char kEndMarker = static_cast<char>(dbf::kEndMarker);
// Bytes of records moved in one transfer. A shared user drops its block
// whenever others may have written, so a large one would mostly be read in
// vain; an exclusive user keeps it until a pass leaves it.
constexpr size_t kBlockBytes = 64 * 1024;
constexpr size_t kExclusiveBlockBytes = 256 * 1024;
constexpr size_t kProbeBytes = 4 * 1024;   // bytes read for a record reached by a jump

bool conflict(int err) { return err == EAGAIN || err == EACCES; }

[[noreturn]] void failOn(const std::string& path, FailureKind kind, const std::string& what) {
  unhandled(Failure{kind, what, path});
}

}  // namespace

struct Table::Order {
  std::unique_ptr<NtxIndex> ntx;
  KeyExpression expr;
};

// ---------------------------------------------------------------------------
// Opening, creating, closing.

Table::Table() = default;

std::unique_ptr<Table> Table::open(std::string_view name, OpenMode mode) {
  return open(name, mode, lock::kReopens);
}

std::unique_ptr<Table> Table::open(std::string_view name, OpenMode mode, int reopens) {
  std::string progName = fs::withDefaultExtension(name, ".dbf");
  std::string path;

  // A read-only user still opens for writing when it may, because a record
  // lock is an exclusive lock, which needs a descriptor open for writing.
  bool writable = mode != OpenMode::ReadOnly;
  // The open itself tells whether the name is a symbolic link (O_NOFOLLOW
  // first, as fs::openTellingLink), which is then opened through.
  bool linked = false;
  int fd = fs::openResolved(progName, O_RDWR | O_NOFOLLOW, path);
  if (fd < 0 && errno == ELOOP) {
    linked = true;
    fd = fs::io::openFile(path, O_RDWR);
  }
  if (fd < 0 && mode == OpenMode::ReadOnly && (errno == EACCES || errno == EROFS))
    fd = fs::io::openFile(path, O_RDONLY);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) failOn(path, FailureKind::Missing, "nie znaleziono zbioru");
    failOn(path, FailureKind::Open, "nie mo~zna otworzy~c zbioru: " + fs::io::lastError());
  }

  std::unique_ptr<Table> t(new Table());
  t->fd_ = fd;  // closed by the destructor from here on
  t->path_ = path;
  t->mode_ = mode;
  t->writable_ = writable;
  t->owned_ = mode != OpenMode::Exclusive;
  t->linked_ = linked;

  lock::Kind modeLock = mode == OpenMode::Exclusive ? lock::Kind::Exclusive : lock::Kind::Shared;
  if (!lock::tryOpenLock(fd, modeLock)) {
    int err = errno;
    if (conflict(err)) throw SharingConflict(path);
    failOn(path, FailureKind::Open, std::string("nie mo~zna zablokowa~c zbioru: ") + systemErrorText(err));
  }
  // Another user's pack or rewrite may have put a new file in the table's
  // place before the lock was taken: then this open holds the old one. (The
  // memo file needs no such check: it is opened below, under this lock, and
  // only a user holding the table exclusively replaces it.)
  if (!lock::namesFile(path, fd)) {
    if (reopens == 0) throw SharingConflict(path);
    t.reset();
    return open(name, mode, reopens - 1);
  }
  // The sharing lock keeps out the users of this engine; the payroll
  // program's users show only by the locks they hold while they work.
  if (mode == OpenMode::Exclusive && lock::tableInUse(fd)) throw SharingConflict(path);

  dbf::TableHeader header = dbf::readTableHeader(fd, path);
  std::memcpy(t->header_, header.fixed, sizeof t->header_);
  t->headerLength_ = header.headerLength;
  t->recordLength_ = header.recordLength;
  t->layout_ = std::move(header.layout);
  t->count_ = header.records();
  t->openFile_ = header.file;

  if (t->layout_.hasMemo()) {
    t->memoName_ = memoFileFor(progName);
    t->memo_ = MemoFile::open(fs::resolve(t->memoName_), writable, mode != OpenMode::Exclusive);
    if (mode == OpenMode::Exclusive && t->memo_->inUse()) throw SharingConflict(path);
  }

  t->rec_.assign(t->recordLength_, ' ');
  t->cur_ = t->rec_.data();
  t->orig_ = t->rec_;
  size_t blockBytes = mode == OpenMode::Exclusive ? kExclusiveBlockBytes : kBlockBytes;
  t->blockCapacity_ = std::max<uint32_t>(1, static_cast<uint32_t>(blockBytes / t->recordLength_));
  // Not cleared: a record is read into the block before it is used, and a
  // small table's open touches only the pages its records take.
  t->block_.reset(new char[static_cast<size_t>(t->blockCapacity_) * t->recordLength_]);
  t->goTop();
  return t;
}

void Table::create(std::string_view name, const std::vector<Field>& given) { create(name, given, lock::kReopens); }

void Table::create(std::string_view name, const std::vector<Field>& given, int reopens) {
  std::string progName = fs::withDefaultExtension(name, ".dbf");
  std::string path = fs::resolve(progName);

  std::vector<Field> fields = given;
  bool memo = false;
  uint32_t recordLength = 1;
  for (Field& f : fields) {
    for (char& c : f.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
    switch (f.type) {
      case 'D': f.length = 8; f.decimals = 0; break;
      case 'L': f.length = 1; f.decimals = 0; break;
      case 'M': f.length = 10; f.decimals = 0; memo = true; break;
      case 'C': f.decimals = 0; break;
      case 'N':
        if (f.length > 255 || (f.decimals && f.decimals + 2 > f.length))
          failOn(path, FailureKind::Other, "pole liczbowe " + f.name + " ma z~l~a szeroko~s~c");
        break;
      default:
        failOn(path, FailureKind::Other, "pole " + f.name + " ma nieznany typ");
    }
    // A table that its own reader would refuse is never written.
    if (!dbf::validFieldName(f.name) || f.name.size() > 10 || f.length == 0 ||
        std::count_if(fields.data(), &f, [&](const Field& g) { return g.name == f.name; }))
      failOn(path, FailureKind::Other, "pole " + f.name + " ma z~l~a nazw~e lub szeroko~s~c");
    recordLength += f.length;
  }
  if (fields.empty() || recordLength > 0xFFFF || fields.size() > 2000)
    failOn(path, FailureKind::Other, "b~l~edna struktura zbioru");

  const std::vector<unsigned char> file = dbf::newTableFile(fields);

  // Keep out of a file that another user holds open. A symbolic link that
  // leads nowhere has no such file.
  bool linked = false;
  int fd = fs::openTellingLink(path, O_RDWR | O_CREAT, linked);
  if (fd < 0 && linked && errno == ENOENT) {
    if (!fs::replaceWith(path, file.data(), file.size(), fs::BesideFile::Link::Replaced))
      failOn(path, FailureKind::Write, "nie mo~zna zapisa~c zbioru: " + fs::io::lastError());
    if (memo) MemoFile::create(fs::resolve(memoFileFor(progName)));
    return;
  }
  if (fd < 0) failOn(path, FailureKind::Open, "nie mo~zna utworzy~c zbioru: " + fs::io::lastError());
  if (!lock::tryOpenLock(fd, lock::Kind::Exclusive)) {
    int err = errno;
    fs::io::closeFile(fd);
    if (conflict(err)) throw SharingConflict(path);
    failOn(path, FailureKind::Open, std::string("nie mo~zna zablokowa~c zbioru: ") + systemErrorText(err));
  }
  // The file written must be the one the name holds (see open).
  if (!lock::namesFile(path, fd)) {
    fs::io::closeFile(fd);
    if (reopens == 0) throw SharingConflict(path);
    return create(name, given, reopens - 1);
  }
  if (lock::tableInUse(fd) || memoInUse(fs::resolve(memoFileFor(progName)))) {
    fs::io::closeFile(fd);
    throw SharingConflict(path);
  }
  // A file that has another name (a hard-linked snapshot) keeps its records
  // under that name, and the file a link leads to its records: the new
  // table takes this name beside it. Otherwise the new header first, then
  // the rest cut off: a process ended in between leaves an empty table with
  // old bytes after it, never an empty file.
  const auto beside = linked ? fs::BesideFile::Link::Replaced : fs::BesideFile::Link::Followed;
  bool ok = linked || fs::hasOtherNames(fd) ? fs::replaceWith(path, file.data(), file.size(), beside)
                                            : fs::io::writeAt(fd, file.data(), file.size(), 0) &&
                                                  fs::io::truncate(fd, static_cast<int64_t>(file.size()));
  std::string err = ok ? "" : fs::io::lastError();
  fs::io::closeFile(fd);
  if (!ok) failOn(path, FailureKind::Write, "nie mo~zna zapisa~c zbioru: " + err);
  if (memo) MemoFile::create(fs::resolve(memoFileFor(progName)));
}

Table::~Table() {
  try {
    close();
  } catch (...) {
    // Reported through the failure hook already; the descriptor is closed below.
  }
  if (fd_ >= 0) fs::io::closeFile(fd_);
}

void Table::close() {
  if (fd_ < 0) return;
  flushRecord();
  flushBlock();
  if (headerChanged_) writeHeader();
  orders_.clear();
  controlling_ = -1;
  memo_.reset();
  fs::io::closeFile(fd_);  // releases every lock this open holds
  fd_ = -1;
  recordLocks_.clear();
  tableLocked_ = false;
}

Table::OpenFiles Table::handOver() {
  requireExclusive("przekazanie zbioru");
  commit();
  orders_.clear();
  controlling_ = -1;
  // An exclusive user's file changes only through its own changes, the
  // first of which makes it owned.
  struct stat file = openFile_;
  if (owned_ && ::fstat(fd_, &file) != 0) file.st_size = -1;
  OpenFiles out{fd_, std::move(memo_), headerLength_, recordLength_, count_, file.st_size, file};
  fd_ = -1;  // closed, as after close()
  return out;
}

void Table::commit() {
  flushRecord();
  flushBlock();
  if (headerChanged_) writeHeader();
}

// ---------------------------------------------------------------------------
// Checks and failures.

void Table::fail(FailureKind kind, const std::string& what) const { failOn(path_, kind, what); }

int Table::need(std::string_view name) const {
  int i = layout_.find(name);
  if (i < 0) fail(FailureKind::MissingVariable, "w zbiorze nie ma pola " + std::string(name));
  return i;
}

void Table::dataWidth(const Field& f) const {
  // Default leaves the "*" in the field and goes on.
  unhandled(Failure{FailureKind::DataWidth, "liczba za szeroka dla pola " + f.name, path_},
            FailureOptions{.byDefault = true});
}

uint64_t Table::memoBlock(std::string_view bytes) const {
  std::optional<uint64_t> block = decodeMemoBlock(bytes);
  if (!block) fail(FailureKind::Damaged, "pole notatki zawiera co~s innego ni~z numer bloku");
  return *block;
}

void Table::readOnly(const char* operation) const {
  fail(FailureKind::Write, std::string(operation) + ": zbi~or jest otwarty tylko do odczytu");
}

void Table::replaceLinks() {
  replaceLinks_ = true;
  for (auto& o : orders_) o->ntx->replaceLink();
}

void Table::ownFiles() {
  owned_ = true;
  // The copy takes the exclusive open lock before it takes the name, so that
  // nobody who opens the name afterwards finds it free.
  const auto takeLock = [](int fd) { return lock::tryOpenLock(fd, lock::Kind::Exclusive); };
  if (replaceLinks_ && linked_) {
    if (!fs::ownCopy(fd_, path_, fs::BesideFile::Link::Replaced, takeLock))
      fail(FailureKind::Write, "nie mo~zna zrobi~c w~lasnej kopii zbioru, kt~ory jest dowi~azaniem: " + fs::io::lastError());
    linked_ = false;
  } else if (!fs::ownCopy(fd_, path_, takeLock)) {
    fail(FailureKind::Write, "nie mo~zna zrobi~c w~lasnej kopii zbioru, kt~ory ma drug~a nazw~e: " + fs::io::lastError());
  }
  if (memo_) memo_->ownFile(replaceLinks_);
}

void Table::requireExclusive(const char* operation) const {
  if (mode_ != OpenMode::Exclusive)
    fail(FailureKind::NotExclusive, std::string(operation) + " wymaga wy~l~acznego dost~epu do zbioru");
}

// ---------------------------------------------------------------------------
// The record block.

const char* Table::fetch(uint32_t n) {
  if (n - blockFirst_ < blockCount_)  // n >= blockFirst_ too: the difference wraps below it
    return block_.get() + static_cast<size_t>(n - blockFirst_) * recordLength_;
  return readBlock(n);
}

const char* Table::readBlock(uint32_t n) {
  detach();
  flushBlock();
  // A pass forwards reads the block that starts at n, a pass backwards the
  // one that ends there; a jump (index order, a direct move) reads a little.
  uint32_t first = n;
  uint32_t want = blockCapacity_;
  if (blockCount_ && n + 1 == blockFirst_) {
    first = n > blockCapacity_ ? n - blockCapacity_ + 1 : 1;
  } else if (!(blockCount_ && n == blockFirst_ + blockCount_) && n != 1) {
    want = std::max<uint32_t>(1, std::min<uint32_t>(blockCapacity_, kProbeBytes / recordLength_));
  }
  want = std::min(want, count_ - first + 1);
  size_t bytes = static_cast<size_t>(want) * recordLength_;
  int64_t got = fs::io::readAt(fd_, block_.get(), bytes,
                           headerLength_ + static_cast<int64_t>(first - 1) * recordLength_);
  if (got < 0) fail(FailureKind::Damaged, "nie mo~zna odczyta~c rekord~ow: " + fs::io::lastError());
  // Records cut off by another user read as blank.
  if (static_cast<size_t>(got) < bytes) std::memset(block_.get() + got, ' ', bytes - got);
  blockFirst_ = first;
  blockCount_ = want;
  return block_.get() + static_cast<size_t>(n - first) * recordLength_;
}

void Table::store(uint32_t n, const char* data) {
  if (n - blockFirst_ < blockCount_) {
    // in the block already
  } else if (blockCount_ && n == blockFirst_ + blockCount_ && blockCount_ < blockCapacity_) {
    ++blockCount_;  // the block grows by the record after it
  } else {
    detach();
    flushBlock();
    blockFirst_ = n;
    blockCount_ = 1;
  }
  char* slot = block_.get() + static_cast<size_t>(n - blockFirst_) * recordLength_;
  if (slot != data) std::memcpy(slot, data, recordLength_);
  markDirty(n);
  if (mode_ != OpenMode::Exclusive) flushBlock();  // others see every write at once
}

void Table::markDirty(uint32_t n) {
  dirtyLo_ = dirtyLo_ ? std::min(dirtyLo_, n) : n;
  dirtyHi_ = std::max(dirtyHi_, n);
}

void Table::detach() {
  if (cur_ == rec_.data()) return;
  std::memcpy(rec_.data(), cur_, recordLength_);
  cur_ = rec_.data();
}

void Table::flushBlock() {
  if (!dirtyLo_) return;
  size_t from = static_cast<size_t>(dirtyLo_ - blockFirst_) * recordLength_;
  size_t bytes = static_cast<size_t>(dirtyHi_ - dirtyLo_ + 1) * recordLength_;
  dirtyLo_ = dirtyHi_ = 0;
  fs::io::writeAtOrRetry(fd_, block_.get() + from, bytes,
                     headerLength_ + static_cast<int64_t>(from) + static_cast<int64_t>(blockFirst_ - 1) * recordLength_,
                     path_, "nie mo~zna zapisa~c rekord~ow");
}

void Table::dropBlock() {
  detach();
  flushBlock();
  blockFirst_ = blockCount_ = 0;
}

void Table::refreshCount() {
  if (mode_ == OpenMode::Exclusive) return;
  dropBlock();  // other users may have changed any record
  int64_t size = fs::io::fileSize(fd_);
  if (size < headerLength_) return;
  uint32_t n = static_cast<uint32_t>((size - headerLength_) / recordLength_);
  if (n > count_) count_ = n;
}

// ---------------------------------------------------------------------------
// The current record and moves.

void Table::load() {
  if (recno_ >= 1 && recno_ <= count_) {
    enter(recno_, fetch(recno_));
    return;
  }
  cur_ = rec_.data();
  std::fill(rec_.begin(), rec_.end(), ' ');
  if (!orders_.empty()) std::memcpy(orig_.data(), rec_.data(), recordLength_);
  recChanged_ = false;
}

void Table::flushRecord() {
  if (!recChanged_) return;
  recChanged_ = false;
  if (recno_ < 1 || recno_ > count_) return;
  if (!orders_.empty()) updateIndexes(recno_, orig_.data(), cur_);
  if (cur_ == rec_.data()) {
    store(recno_, cur_);
  } else {
    markDirty(recno_);  // changed in its place in the block
  }
  if (!orders_.empty()) std::memcpy(orig_.data(), cur_, recordLength_);
}

void Table::position(uint32_t n) {
  if (n >= 1 && n <= count_) {
    enter(n, fetch(n));
    return;
  }
  synced_ = false;
  recno_ = count_ + 1;
  eof_ = true;
  load();
}

void Table::enter(uint32_t n, const char* bytes) {
  synced_ = false;
  recno_ = n;
  eof_ = false;
  if (mode_ == OpenMode::Exclusive) {
    cur_ = block_.get() + (bytes - block_.get());  // no copy: its place in the block
  } else {
    cur_ = rec_.data();
    std::memcpy(cur_, bytes, recordLength_);
  }
  // The record as read matters only to attached indexes (attaching one
  // loads the record again).
  if (!orders_.empty()) std::memcpy(orig_.data(), bytes, recordLength_);
  recChanged_ = false;
}

const char* Table::passHidden(uint32_t& n, int step) {
  const bool hide = settings().hideDeleted;
  for (; n >= 1 && n <= count_; n += step) {
    const char* r = fetch(n);
    if (!hide || r[0] != '*') return r;
  }
  return nullptr;
}

bool Table::visible(uint32_t n) {
  if (n > count_) refreshCount();  // an index entry for a record another user appended
  if (n < 1 || n > count_) return false;  // or one past the end of the file
  return !(settings().hideDeleted && fetch(n)[0] == '*');
}

void Table::goTop() {
  flushRecord();
  refreshCount();
  if (Order* o = controlling()) {
    bool on = o->ntx->first();
    while (on && !visible(o->ntx->recno())) on = o->ntx->next();
    positionFromIndex(on ? o->ntx->recno() : 0);
    bof_ = eof_;
    return;
  }
  uint32_t n = 1;
  const char* r = passHidden(n, 1);
  r ? enter(n, r) : position(0);
  bof_ = eof_;
}

void Table::goBottom() {
  flushRecord();
  refreshCount();
  if (Order* o = controlling()) {
    bool on = o->ntx->last();
    while (on && !visible(o->ntx->recno())) on = o->ntx->prev();
    positionFromIndex(on ? o->ntx->recno() : 0);
    bof_ = eof_;
    return;
  }
  uint32_t n = count_;
  const char* r = passHidden(n, -1);
  r ? enter(n, r) : position(0);
  bof_ = eof_;
}

void Table::skip(long steps) {
  flushRecord();
  if (steps == 0) {
    refreshCount();
    position(recno_);
    return;
  }
  if (Order* o = controlling()) {
    NtxIndex& x = *o->ntx;
    if (steps > 0) {
      bof_ = false;
      while (steps-- > 0 && !eof_) {
        syncIndex();
        bool on = x.next();
        while (on && !visible(x.recno())) on = x.next();
        if (!on) refreshCount();
        positionFromIndex(on ? x.recno() : 0);
      }
      return;
    }
    while (steps++ < 0) {
      bool on;
      if (eof_) {
        on = x.last();
      } else {
        syncIndex();
        on = x.prev();
      }
      while (on && !visible(x.recno())) on = x.prev();
      if (!on) {
        bof_ = true;
        position(recno_);  // stays where it was; the cursor is found again on the next move
        return;
      }
      positionFromIndex(x.recno());
      bof_ = false;
    }
    return;
  }
  // In record order each step reads the bytes of the records it passes in
  // the block and copies only the one it stops on.
  if (steps > 0) {
    bof_ = false;
    while (steps-- > 0 && !eof_) {
      uint32_t n = recno_ + 1;
      const char* r = passHidden(n, 1);
      if (!r) {
        refreshCount();  // records other users appended meanwhile
        r = passHidden(n, 1);
      }
      r ? enter(n, r) : position(0);
    }
    return;
  }
  while (steps++ < 0) {
    uint32_t n = recno_ - 1;
    const char* r = passHidden(n, -1);
    if (!r) {
      // Before the first record: stay on it (or at end of an empty table).
      bof_ = true;
      position(recno_);
      return;
    }
    enter(n, r);
    bof_ = false;
  }
}

void Table::goTo(uint32_t n) {
  flushRecord();
  // A shared user reads a record it goes to directly afresh; only passes
  // over neighbouring records use the block read before.
  if (n > count_ || mode_ != OpenMode::Exclusive) refreshCount();
  position(n);
  bof_ = false;
}

char* Table::recordForWrite() {
  requireWritable("zmiana rekordu");
  recChanged_ = !eof_;
  return cur_;
}

// ---------------------------------------------------------------------------
// Fields.

std::string Table::text(int i) const {
  const Field& f = field(i);
  if (f.type == 'M') return memo_ ? memo_->read(memoBlock(raw(i))) : std::string();
  return std::string(raw(i));
}

double Table::number(int i) const { return decodeNumber(raw(i)); }
Date Table::date(int i) const { return decodeDate(raw(i)); }
bool Table::logical(int i) const { return decodeLogical(raw(i)); }

Value Table::get(int i) const {
  switch (field(i).type) {
    case 'N':
    case 'F':
      return number(i);
    case 'D':
      return date(i);
    case 'L':
      return logical(i);
    default:
      return text(i);
  }
}

void Table::setText(int i, std::string_view value) {
  requireWritable("zapis pola");
  const Field& f = field(i);
  if (f.type != 'C' && f.type != 'M') fail(FailureKind::Type, "pole " + f.name + " nie przyjmuje tekstu");
  if (eof_) return;
  if (f.type == 'M') {
    uint32_t block = memo_ ? memo_->write(value) : 0;
    encodeMemoBlock(block, cur_ + f.offset, f.length);
  } else {
    // As encodeText, without a call for every field of a pass.
    char* out = cur_ + f.offset;
    size_t n = std::min<size_t>(value.size(), f.length);
    std::memcpy(out, value.data(), n);
    if (n < f.length) std::memset(out + n, ' ', f.length - n);
  }
  recChanged_ = true;
}

void Table::setNumber(int i, double value) {
  requireWritable("zapis pola");
  const Field& f = field(i);
  if (f.type != 'N' && f.type != 'F') fail(FailureKind::Type, "pole " + f.name + " nie przyjmuje liczby");
  if (eof_) return;
  recChanged_ = true;
  if (!encodeNumber(value, f.decimals, cur_ + f.offset, f.length)) dataWidth(f);
}

void Table::setDate(int i, const Date& value) {
  requireWritable("zapis pola");
  const Field& f = field(i);
  if (f.type != 'D') fail(FailureKind::Type, "pole " + f.name + " nie przyjmuje daty");
  if (eof_) return;
  encodeDate(value, cur_ + f.offset);
  recChanged_ = true;
}

void Table::setLogical(int i, bool value) {
  requireWritable("zapis pola");
  const Field& f = field(i);
  if (f.type != 'L') fail(FailureKind::Type, "pole " + f.name + " nie przyjmuje warto~sci logicznej");
  if (eof_) return;
  encodeLogical(value, cur_ + f.offset);
  recChanged_ = true;
}

void Table::set(int i, const Value& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return setText(i, *s);
  if (const auto* n = std::get_if<double>(&value)) return setNumber(i, *n);
  if (const auto* d = std::get_if<Date>(&value)) return setDate(i, *d);
  setLogical(i, std::get<bool>(value));
}

// ---------------------------------------------------------------------------
// Record-set changes.

void Table::appendRecord(const char* data) {
  if (mode_ == OpenMode::Exclusive) {
    store(++count_, data);
    if (!orders_.empty()) updateIndexes(count_, nullptr, data);
  } else {
    // The new record takes the number after the last record in the file,
    // whoever wrote it, and is written at once under the append lock (which
    // is not held while the operator is asked about a failed write).
    for (;;) {
      lock::waitLock(fd_, lock::kHeader, 1, lock::Kind::Exclusive);
      int64_t size = fs::io::fileSize(fd_);
      uint32_t n = size > headerLength_ ? static_cast<uint32_t>((size - headerLength_) / recordLength_) : 0;
      uint32_t next = std::max(count_, n) + 1;
      bool ok = fs::io::writeAt(fd_, data, recordLength_, headerLength_ + static_cast<int64_t>(next - 1) * recordLength_);
      int err = errno;
      lock::unlock(fd_, lock::kHeader, 1);
      if (ok) {
        count_ = next;
        break;
      }
      errno = err;
      fs::io::writeFailed(path_, "nie mo~zna dopisa~c rekordu");
    }
    if (blockCount_ && count_ >= blockFirst_ && count_ < blockFirst_ + blockCount_) dropBlock();
    if (!orders_.empty()) updateIndexes(count_, nullptr, data);
  }
  headerChanged_ = true;
}

void Table::appendBlank() {
  requireWritable("dopisanie rekordu");
  flushRecord();
  std::vector<char>& blank = orig_;  // reused as the new record's first bytes
  std::fill(blank.begin(), blank.end(), ' ');
  appendRecord(blank.data());
  recno_ = count_;
  eof_ = bof_ = false;
  load();
  if (mode_ != OpenMode::Exclusive) lockRecord(recno_);
}

void Table::markDeleted() {
  requireWritable("skasowanie rekordu");
  if (eof_) return;
  cur_[0] = '*';
  recChanged_ = true;
}

void Table::deleteWhere(const RecordFilter& condition) {
  requireWritable("skasowanie rekordu");
  for (goTop(); !eof_; skip(1)) {
    if (!condition || condition(*this)) markDeleted();
  }
}

bool Table::locate(const RecordFilter& condition) {
  for (goTop(); !eof_; skip(1)) {
    if (condition(*this)) return found_ = true;
  }
  return found_ = false;
}

void Table::pack() {
  requireWritable("pakowanie");
  requireExclusive("pakowanie");
  flushRecord();
  dropBlock();  // the block serves as the buffer below
  bool anyDeleted = false;
  for (uint32_t first = 1; !anyDeleted && first <= count_; first += blockCapacity_) {
    const uint32_t n = std::min(blockCapacity_, count_ - first + 1);
    const char* records = readRecords(first, n);
    for (uint32_t k = 0; k < n && !anyDeleted; ++k) anyDeleted = records[static_cast<size_t>(k) * recordLength_] == '*';
  }
  if (anyDeleted) {
    packBeside();
  } else {
    // Nothing moves: the header rewrite (count, end marker, cut) is the
    // whole pack, and the records stay whole whenever the process ends.
    headerChanged_ = true;
    writeHeader();
  }
  rebuildIndexes();  // record numbers changed
  goTop();
}

char* Table::readRecords(uint32_t first, uint32_t n) {
  size_t bytes = static_cast<size_t>(n) * recordLength_;
  int64_t got = fs::io::readAt(fd_, block_.get(), bytes, headerLength_ + static_cast<int64_t>(first - 1) * recordLength_);
  if (got != static_cast<int64_t>(bytes)) fail(FailureKind::Damaged, "nie mo~zna odczyta~c rekord~ow do pakowania");
  return block_.get();
}

// The live records go in their order into a new file beside the table,
// between the table's header (count and date rewritten as by any header
// write) and the end marker; the file is flushed and renamed over the
// table, and the table goes on with it. A failed write removes the new file
// before it asks, and Retry starts a new one.
void Table::packBeside() {
  std::vector<unsigned char> head(headerLength_);
  if (fs::io::readAt(fd_, head.data(), head.size(), 0) != static_cast<int64_t>(head.size()))
    fail(FailureKind::Damaged, "nie mo~zna odczyta~c nag~l~owka zbioru do pakowania");
  uint32_t kept = 0;
  auto write = [&](int fd) {
    kept = 0;
    for (uint32_t first = 1; first <= count_; first += blockCapacity_) {
      const uint32_t n = std::min(blockCapacity_, count_ - first + 1);
      char* records = readRecords(first, n);
      uint32_t live = 0;
      for (uint32_t k = 0; k < n; ++k) {
        const char* r = records + static_cast<size_t>(k) * recordLength_;
        if (r[0] == '*') continue;
        if (live != k) std::memmove(records + static_cast<size_t>(live) * recordLength_, r, recordLength_);
        ++live;
      }
      if (live && !fs::io::writeAt(fd, records, static_cast<size_t>(live) * recordLength_,
                               headerLength_ + static_cast<int64_t>(kept) * recordLength_))
        return false;
      kept += live;
    }
    dbf::fixedPart(header_, kept, headerLength_, recordLength_, head.data());
    return fs::io::writeAt(fd, head.data(), head.size(), 0) &&
           fs::io::writeAt(fd, &kEndMarker, 1, headerLength_ + static_cast<int64_t>(kept) * recordLength_);
  };
  for (;;) {
    std::string file;
    int err = 0;
    {
      PackFile out(path_);
      if (write(out.fd())) {
        const int fd = out.replaceTable();
        fs::io::closeFile(fd_);  // the old file, no longer in the directory
        fd_ = fd;
        std::memcpy(header_, head.data(), 32);
        count_ = kept;
        headerChanged_ = false;
        fs::durable::syncDirectory(out.directory());
        return;
      }
      err = errno;
      file = out.path();
    }  // the unfinished file removed
    errno = err;
    fs::io::writeFailed(file, "nie mo~zna zapisa~c spakowanego zbioru");
  }
}

void Table::zap() {
  requireWritable("opr~o~znienie zbioru");
  requireExclusive("opr~o~znienie zbioru");
  recChanged_ = false;
  detach();
  dirtyLo_ = dirtyHi_ = 0;
  blockFirst_ = blockCount_ = 0;
  count_ = 0;
  headerChanged_ = true;
  writeHeader();
  if (memo_) memo_->reset();
  rebuildIndexes();  // emptied
  goTop();
}

std::unique_ptr<Table> Table::openSource(std::string_view name) {
  try {
    return Table::open(name, OpenMode::ReadOnly);  // a missing source fails here, naming it
  } catch (const SharingConflict& c) {
    failOn(c.file(), FailureKind::Open, "zbi~or do dopisania jest u~zywany przez innego u~zytkownika");
  }
}

std::vector<uint32_t> Table::recordsToTake(const RecordFilter& condition) {
  // Each record meets the condition once, here; every memo a chosen record
  // points to must lie whole inside the memo file.
  std::vector<int> memoFields;
  for (int j = 0; j < fieldCount(); ++j)
    if (field(j).type == 'M') memoFields.push_back(j);
  std::vector<uint32_t> taken;
  for (uint32_t n = 1; n <= count_; ++n) {
    const char* in = fetch(n);
    if (settings().hideDeleted && in[0] == '*') continue;
    if (condition) {
      enter(n, in);
      if (!condition(*this)) continue;
      in = fetch(n);  // the condition may have moved the block
    }
    for (int j : memoFields) {
      const Field& g = field(j);
      const uint64_t block = memoBlock(std::string_view(in + g.offset, g.length));
      if (memo_) memo_->requireBlock(block);
    }
    taken.push_back(n);
  }
  return taken;
}

void Table::proveSource(std::string_view name) {
  std::unique_ptr<Table> src = openSource(name);
  src->recordsToTake({});
  src->close();
}

void Table::appendFrom(std::string_view name, const RecordFilter& condition) { appendFrom(name, condition, false); }

void Table::refillFrom(std::string_view name) { appendFrom(name, {}, true); }

void Table::appendFrom(std::string_view name, const RecordFilter& condition, bool emptyFirst) {
  requireWritable("dopisanie z innego zbioru");
  std::unique_ptr<Table> src = openSource(name);
  flushRecord();

  // One step per field of this table: where its bytes come from.
  enum class How { Blank, Bytes, Number, Memo };
  struct Step {
    How how;
    int from;
  };
  std::vector<Step> plan;
  for (int i = 0; i < fieldCount(); ++i) {
    const Field& f = field(i);
    int j = src->layout_.find(f.name);
    How how = How::Blank;
    if (j >= 0) {
      const Field& g = src->field(j);
      auto numeric = [](char t) { return t == 'N' || t == 'F'; };
      if (f.type == 'M' && g.type == 'M') how = How::Memo;
      else if (numeric(f.type) && numeric(g.type))
        how = (f.length == g.length && f.decimals == g.decimals) ? How::Bytes : How::Number;
      else if (f.type == g.type && f.type != 'M') how = How::Bytes;
    }
    plan.push_back({how, j});
  }

  // The source is proven before anything is written, so that a damaged one
  // leaves this table as it was; so is this table's memo file, which gets
  // the memos after its own unless it is emptied.
  const std::vector<uint32_t> taken = src->recordsToTake(condition);
  if (emptyFirst) zap();
  else if (memo_) memo_->requireWholeEnd();

  std::vector<char> out(recordLength_);
  bool any = false;
  for (uint32_t n : taken) {
    const char* in = src->fetch(n);
    std::memset(out.data(), ' ', out.size());
    for (int i = 0; i < fieldCount(); ++i) {
      const Field& f = field(i);
      const Step& s = plan[i];
      char* dst = out.data() + f.offset;
      if (s.how == How::Blank) continue;
      const Field& g = src->field(s.from);
      std::string_view bytes(in + g.offset, g.length);
      switch (s.how) {
        case How::Bytes:
          encodeText(bytes, dst, f.length);
          break;
        case How::Number:
          if (!encodeNumber(decodeNumber(bytes), f.decimals, dst, f.length)) dataWidth(f);
          break;
        case How::Memo: {
          const uint64_t block = src->memoBlock(bytes);
          std::string text = block && src->memo_ ? src->memo_->read(block) : std::string();
          encodeMemoBlock(memo_ ? memo_->write(text) : 0, dst, f.length);
          in = src->fetch(n);
          break;
        }
        case How::Blank:
          break;
      }
    }
    appendRecord(out.data());
    any = true;
  }
  src->close();
  if (any) {
    recno_ = count_;
    eof_ = bof_ = false;
    load();
  }
}

// ---------------------------------------------------------------------------
// Indexes.

void Table::attachIndexes(const std::vector<std::string>& names) {
  flushRecord();
  NtxAccess access = mode_ == OpenMode::Exclusive ? NtxAccess::Exclusive
                     : mode_ == OpenMode::Shared  ? NtxAccess::Shared
                                                  : NtxAccess::ReadOnly;
  for (const std::string& name : names) {
    std::unique_ptr<NtxIndex> ntx = NtxIndex::open(fs::withDefaultExtension(name, ".ntx"), access);
    if (replaceLinks_) ntx->replaceLink();
    KeyExpression expr = KeyExpression::compile(ntx->keyText(), layout_, ntx->path());
    orders_.push_back(std::unique_ptr<Order>(new Order{std::move(ntx), std::move(expr)}));
    if (controlling_ < 0) controlling_ = 0;
  }
  goTop();
}

void Table::closeIndexes() {
  flushRecord();
  orders_.clear();
  controlling_ = -1;
  synced_ = false;
}

void Table::setOrder(int n) {
  flushRecord();
  if (n < 0 || n > indexCount()) fail(FailureKind::Other, "nie ma indeksu numer " + std::to_string(n));
  controlling_ = n - 1;
  synced_ = false;
}

const std::string& Table::indexKeyText(int n) const {
  if (n < 1 || n > indexCount()) fail(FailureKind::Other, "nie ma indeksu numer " + std::to_string(n));
  return orders_[n - 1]->ntx->keyText();
}

void Table::buildIndex(std::string_view name, std::string_view keyText, IndexWrite how) {
  flushRecord();
  std::string file = fs::withDefaultExtension(name, ".ntx");
  KeyExpression expr = KeyExpression::compile(keyText, layout_, fs::resolve(file));
  NtxKeys keys(expr.keySize());
  gatherKeys(expr, keys);
  closeIndexes();  // the file may be one of them
  buildNtx(file, keyText, expr.keySize(), expr.decimals(), keys, how, fd_);
  attachIndexes({file});
}

// The key of every record, deleted ones included, evaluated a block of
// records at a time. A large table is read in blocks spread over helper
// threads, straight from the file, which holds every change once the
// table's own block is written back.
void Table::gatherKeys(const KeyExpression& expr, NtxKeys& keys) {
  keys.reserve(count_);
  const size_t helpers = helperThreads(count_);
  if (helpers != 0 && expr.sharedBatches()) {
    detach();
    flushBlock();
    expr.prepareBatches();
    char* out = keys.add(1, count_);
    const uint32_t block = std::max<uint32_t>(1, static_cast<uint32_t>(kBlockBytes / recordLength_));
    std::atomic<uint64_t> next{1};
    std::atomic<bool> failed{false};
    std::string error;
    runParts(helpers, [&](size_t) {
      std::vector<char> buf(static_cast<size_t>(block) * recordLength_);
      for (;;) {
        const uint64_t first = next.fetch_add(block, std::memory_order_relaxed);
        if (first > count_ || failed.load(std::memory_order_relaxed)) return;
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(block, count_ - first + 1));
        const size_t bytes = static_cast<size_t>(n) * recordLength_;
        int64_t got = fs::io::readAt(fd_, buf.data(), bytes, headerLength_ + static_cast<int64_t>(first - 1) * recordLength_);
        if (got < 0) {
          if (!failed.exchange(true)) error = fs::io::lastError();
          return;
        }
        // Records cut off by another user read as blank.
        if (static_cast<size_t>(got) < bytes) std::memset(buf.data() + got, ' ', bytes - static_cast<size_t>(got));
        expr.evaluatePrepared(buf.data(), recordLength_, n, out + (first - 1) * expr.keySize());
      }
    });
    if (failed) fail(FailureKind::Damaged, "nie mo~zna odczyta~c rekord~ow: " + error);
    return;
  }
  for (uint32_t n = 1; n <= count_;) {
    const char* rec = fetch(n);
    uint32_t run = blockFirst_ + blockCount_ - n;  // records of the block from n on
    expr.evaluate(rec, recordLength_, run, keys.add(n, run));
    n += run;
  }
}

void Table::rebuildIndexes() {
  for (auto& o : orders_) {
    std::string path = o->ntx->path();
    std::string text = o->ntx->keyText();
    NtxAccess access = mode_ == OpenMode::Exclusive ? NtxAccess::Exclusive : NtxAccess::Shared;
    NtxKeys keys(o->expr.keySize());
    gatherKeys(o->expr, keys);
    o->ntx.reset();
    buildNtx(path, text, o->expr.keySize(), o->expr.decimals(), keys);
    o->ntx = NtxIndex::open(path, access);
    if (replaceLinks_) o->ntx->replaceLink();
  }
  synced_ = false;
}

void Table::updateIndexes(uint32_t n, const char* before, const char* after) {
  char oldKey[kMaxKeySize], newKey[kMaxKeySize];
  for (auto& o : orders_) {
    const KeyExpression& e = o->expr;
    size_t size = std::min<size_t>(e.keySize(), kMaxKeySize);
    e.evaluate(after, newKey);
    if (before) {
      e.evaluate(before, oldKey);
      if (std::memcmp(oldKey, newKey, size) == 0) continue;
    }
    NtxIndex& x = *o->ntx;
    x.lockWrite();
    if (before) x.remove({oldKey, size}, n);
    x.insert({newKey, size}, n);
    x.unlock();
  }
  synced_ = false;
}

void Table::positionFromIndex(uint32_t n) {
  position(n ? n : count_ + 1);
  synced_ = n != 0;
}

void Table::syncIndex() {
  Order* o = controlling();
  if (synced_ && !o->ntx->eof() && o->ntx->recno() == recno_) return;
  char key[kMaxKeySize];
  o->expr.evaluate(orig_.data(), key);
  o->ntx->seekExact({key, std::min<size_t>(o->expr.keySize(), kMaxKeySize)}, recno_);
  synced_ = true;
}

bool Table::seekKey(std::string_view key) {
  flushRecord();
  refreshCount();
  Order* o = controlling();
  if (!o) fail(FailureKind::Other, "szukanie bez indeksu steruj~acego");
  NtxIndex& x = *o->ntx;
  x.seek(key);
  bool on = !x.eof();
  while (on && !visible(x.recno())) on = x.next();
  std::string_view k = on ? x.key() : std::string_view();
  found_ = on && k.size() >= key.size() && k.substr(0, key.size()) == key;
  if (!found_ && !settings().softSeek) on = false;
  positionFromIndex(on ? x.recno() : 0);
  bof_ = false;
  return found_;
}

bool Table::seek(std::string_view text) {
  Order* o = controlling();
  if (!o) fail(FailureKind::Other, "szukanie bez indeksu steruj~acego");
  return seekKey(text.substr(0, o->ntx->keySize()));
}

bool Table::seek(double number) {
  Order* o = controlling();
  if (!o) fail(FailureKind::Other, "szukanie bez indeksu steruj~acego");
  return seekKey(numberKey(number, o->ntx->keySize(), o->ntx->decimals()));
}

// ---------------------------------------------------------------------------
// Header.

void Table::writeHeader() {
  unsigned char h[dbf::kFixedSize];
  if (mode_ == OpenMode::Exclusive) {
    flushBlock();
    // The header never counts records the file does not hold: a record
    // write that failed and was given up (Quit, and the table closed as the
    // process ends) leaves fewer, and the end marker written past them would
    // stand blank records in their place.
    const int64_t size = fs::io::fileSize(fd_);
    if (size >= headerLength_) count_ = std::min<uint32_t>(count_, static_cast<uint32_t>((size - headerLength_) / recordLength_));
    dbf::fixedPart(header_, count_, headerLength_, recordLength_, h);
    int64_t end = headerLength_ + static_cast<int64_t>(count_) * recordLength_;
    while (!fs::io::writeAt(fd_, h, sizeof h, 0) || !fs::io::writeAt(fd_, &kEndMarker, 1, end) || !fs::io::truncate(fd_, end + 1))
      fs::io::writeFailed(path_, "nie mo~zna zapisa~c nag~l~owka zbioru");
  } else {
    for (;;) {
      lock::waitLock(fd_, lock::kHeader, 1, lock::Kind::Exclusive);
      int64_t size = fs::io::fileSize(fd_);
      uint32_t n = size > headerLength_ ? static_cast<uint32_t>((size - headerLength_) / recordLength_) : 0;
      dbf::fixedPart(header_, n, headerLength_, recordLength_, h);
      bool ok = fs::io::writeAt(fd_, h, sizeof h, 0);
      int err = errno;
      lock::unlock(fd_, lock::kHeader, 1);
      if (ok) break;
      errno = err;
      fs::io::writeFailed(path_, "nie mo~zna zapisa~c nag~l~owka zbioru");
    }
  }
  std::memcpy(header_, h, sizeof h);
  headerChanged_ = false;
}

// ---------------------------------------------------------------------------
// Locks.

void Table::releaseRecordLocks() {
  for (uint32_t n : recordLocks_) lock::unlock(fd_, lock::kRecordBase + n, 1);
  recordLocks_.clear();
}

bool Table::lockRecord() { return lockRecord(recno_); }

bool Table::lockRecord(uint32_t n) {
  if (mode_ == OpenMode::Exclusive) return true;
  flushRecord();
  flushBlock();
  releaseRecordLocks();
  if (tableLocked_) return true;
  bool ok = lock::tryLock(fd_, lock::kRecordBase + n, 1, lock::Kind::Exclusive);
  if (!ok && errno == EBADF)  // a read-only descriptor can only share
    ok = lock::tryLock(fd_, lock::kRecordBase + n, 1, lock::Kind::Shared);
  if (!ok) return false;
  recordLocks_.push_back(n);
  // Another user may have changed the record before we held it.
  dropBlock();
  if (n == recno_) load();
  return true;
}

bool Table::lockTable() {
  if (mode_ == OpenMode::Exclusive) return true;
  flushRecord();
  flushBlock();
  releaseRecordLocks();
  if (tableLocked_) return true;
  bool ok = lock::tryLock(fd_, lock::kTableFirst, lock::kTableLength, lock::Kind::Exclusive);
  if (!ok && errno == EBADF) ok = lock::tryLock(fd_, lock::kTableFirst, lock::kTableLength, lock::Kind::Shared);
  if (!ok) return false;
  tableLocked_ = true;
  dropBlock();
  load();
  return true;
}

void Table::unlockRecord() {
  if (mode_ == OpenMode::Exclusive) return;
  flushRecord();
  flushBlock();
  auto it = std::find(recordLocks_.begin(), recordLocks_.end(), recno_);
  if (it == recordLocks_.end()) return;
  lock::unlock(fd_, lock::kRecordBase + recno_, 1);
  recordLocks_.erase(it);
}

void Table::unlockAll() {
  if (mode_ == OpenMode::Exclusive) return;
  flushRecord();
  flushBlock();
  releaseRecordLocks();
  if (tableLocked_) lock::unlock(fd_, lock::kTableFirst, lock::kTableLength);
  tableLocked_ = false;
}

}  // namespace platform::table

#include "platform/table/dbt.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/failure/failure.h"
#include "platform/table/io.h"
#include "platform/table/lock.h"

namespace platform::table {

namespace {

constexpr char kEnd = 0x1A;

void headerBlock(char* out, uint32_t nextFree) {
  std::memset(out, 0, MemoFile::kBlock);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((nextFree >> (8 * i)) & 0xFF);
  uint32_t size = MemoFile::kBlock;
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  std::memcpy(out + 8, "MODYFIK", 7);
}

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

std::unique_ptr<MemoFile> MemoFile::open(const std::string& path, bool writable, bool shared) {
  int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) fail(FailureKind::Missing, "memo file not found", path);
    fail(FailureKind::Open, "memo file cannot be opened: " + io::lastError(), path);
  }
  return std::unique_ptr<MemoFile>(new MemoFile(fd, path, shared));
}

void MemoFile::create(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) fail(FailureKind::Open, "memo file cannot be created: " + io::lastError(), path);
  char block[kBlock];
  headerBlock(block, 1);
  bool ok = ::ftruncate(fd, 0) == 0 && io::writeAt(fd, block, kBlock, 0);
  std::string err = ok ? "" : io::lastError();
  ::close(fd);
  if (!ok) fail(FailureKind::Write, "memo file cannot be written: " + err, path);
}

MemoFile::~MemoFile() { ::close(fd_); }

std::string MemoFile::read(uint32_t block) const {
  std::string out;
  if (block == 0) return out;
  char buf[kBlock * 8];
  int64_t offset = static_cast<int64_t>(block) * kBlock;
  for (;;) {
    int64_t n = io::readAt(fd_, buf, sizeof buf, offset);
    if (n < 0) fail(FailureKind::Damaged, "memo cannot be read: " + io::lastError(), path_);
    const char* end = static_cast<const char*>(std::memchr(buf, kEnd, static_cast<size_t>(n)));
    if (end) {
      out.append(buf, end - buf);
      return out;
    }
    out.append(buf, static_cast<size_t>(n));
    if (n < static_cast<int64_t>(sizeof buf)) return out;  // end of file without a marker
    offset += n;
  }
}

uint32_t MemoFile::nextFree() const {
  unsigned char h[4] = {};
  if (io::readAt(fd_, h, 4, 0) != 4) fail(FailureKind::Damaged, "memo file header cannot be read", path_);
  return h[0] | (h[1] << 8) | (h[2] << 16) | (static_cast<uint32_t>(h[3]) << 24);
}

void MemoFile::writeHeader(uint32_t next) {
  unsigned char h[4];
  for (int i = 0; i < 4; ++i) h[i] = static_cast<unsigned char>((next >> (8 * i)) & 0xFF);
  io::writeAtOrRetry(fd_, h, 4, 0, path_, "memo file header cannot be written");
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

  uint32_t block = nextFree();
  if (block == 0) block = 1;  // a header that never counted its own block
  uint32_t used = static_cast<uint32_t>(text.size() / kBlock) + 1;
  // Text, two end markers, zeros up to the blocks it occupies.
  size_t bytes = std::max<size_t>(text.size() + 2, static_cast<size_t>(used) * kBlock);
  std::vector<char> buf(bytes, 0);
  std::memcpy(buf.data(), text.data(), text.size());
  buf[text.size()] = kEnd;
  buf[text.size() + 1] = kEnd;
  io::writeAtOrRetry(fd_, buf.data(), buf.size(), static_cast<int64_t>(block) * kBlock, path_,
                     "memo cannot be written");
  writeHeader(block + used);
  return block;
}

void MemoFile::reset() {
  char block[kBlock];
  headerBlock(block, 1);
  while (::ftruncate(fd_, 0) != 0 || !io::writeAt(fd_, block, kBlock, 0))
    io::writeFailed(path_, "memo file cannot be emptied");
}

}  // namespace platform::table

#include "platform/memvar/memfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/failure/failure.h"
#include "platform/fs/beside.h"
#include "platform/fs/io.h"
#include "platform/fs/path.h"
#include "platform/memvar/mask.h"
#include "platform/memvar/store.h"
#include "platform/runtime/coding.h"

// Open file description locks conflict between two opens of one file even
// inside one process, and with the classic record locks of other programs.
#ifndef F_OFD_SETLK
#define F_OFD_SETLK F_SETLK
#endif

namespace platform::memvar {

namespace {

// The 32-byte header of each variable in the file.
constexpr size_t kHeaderSize = 32;
constexpr size_t kNameBytes = 10;  // at offset 0; byte 10 of the header stays zero
constexpr size_t kKindAt = 11;     // the kind byte (kText ... kNumber below)
constexpr size_t kSizeAt = 16;     // text: length with the ending zero (16 bits); others: width
constexpr size_t kDecimalsAt = 17; // number: decimals
constexpr size_t kMaxTextLength = 32766;
constexpr char kEndByte = 0x1A;

constexpr uint8_t kText = 0xC3;
constexpr uint8_t kDate = 0xC4;
constexpr uint8_t kLogical = 0xCC;
constexpr uint8_t kNumber = 0xCE;

std::string fileName(std::string_view file) {
  return fs::resolve(fs::withDefaultExtension(file, ".mem"));
}

std::string errnoText(const char* what) { return std::string(what) + ": " + platform::systemErrorText(errno); }

bool lockConflict(int err) { return err == EAGAIN || err == EACCES; }

// A whole-file lock of `type` (F_RDLCK or F_WRLCK), one attempt. Returns
// false only when another holder conflicts; a file system without locks
// counts as unlocked.
bool lockWholeFile(int fd, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;  // to the end of the file, however long it grows
  if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
  return !lockConflict(errno);
}

void putDouble(std::string& out, double v) {
  char bytes[8];
  runtime::coding::put64(bytes, std::bit_cast<uint64_t>(v));
  out.append(bytes, sizeof bytes);
}

double getDouble(const unsigned char* p) { return std::bit_cast<double>(runtime::coding::get64(p)); }

uint8_t clampByte(int n) { return static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n); }

// Appends the record of `name`; false when the value cannot be stored.
bool appendRecord(std::string& out, const std::string& name, const Value& v) {
  uint8_t kind = 0, b16 = 0, b17 = 0;
  switch (v.kind()) {
    case Kind::Character: {
      if (v.text().size() > kMaxTextLength) return false;
      kind = kText;
      break;
    }
    case Kind::Date: kind = kDate, b16 = 1; break;
    case Kind::Logical: kind = kLogical, b16 = 1; break;
    case Kind::Numeric: {
      int decimals = v.decimals() < 0 ? 0 : v.decimals();
      kind = kNumber;
      b16 = clampByte(decimals ? v.width() + decimals + 1 : v.width());
      b17 = clampByte(decimals);
      break;
    }
    default: return false;
  }
  char header[kHeaderSize] = {};
  std::memcpy(header, name.data(), std::min(name.size(), kNameBytes));
  header[kKindAt] = static_cast<char>(kind);
  if (kind == kText) {
    runtime::coding::put16(header + kSizeAt, static_cast<uint16_t>(v.text().size() + 1));  // with the ending zero
  } else {
    header[kSizeAt] = static_cast<char>(b16);
    header[kDecimalsAt] = static_cast<char>(b17);
  }
  out.append(header, kHeaderSize);
  switch (v.kind()) {
    case Kind::Character: out += v.text(), out += '\0'; break;
    case Kind::Date: putDouble(out, static_cast<double>(v.julian())); break;
    case Kind::Logical: out += static_cast<char>(v.logical() ? 1 : 0); break;
    default: putDouble(out, v.number()); break;
  }
  return true;
}

// Writes `bytes` as `path` through a file beside it; empty on success,
// otherwise the failure to report.
std::optional<Failure> writeReplacing(const std::string& path, const std::string& bytes) {
  // The old file must itself be writable and not held by another writer,
  // as if it were overwritten in place; hold it until it is replaced.
  int old = -1;
  struct stat st {};
  bool hadOld = ::stat(path.c_str(), &st) == 0;
  if (hadOld) {
    old = fs::io::openFile(path, O_WRONLY);
    if (old < 0) return Failure{FailureKind::Open, errnoText("nie mo~zna utworzy~c zbioru zmiennych"), path};
    if (!lockWholeFile(old, F_WRLCK)) {
      fs::io::closeFile(old);
      return Failure{FailureKind::Open, "zbi~or zmiennych jest u~zywany przez inny program", path};
    }
  }
  auto closeOld = [&] {
    if (old >= 0) fs::io::closeFile(old);
  };

  // Written beside the old file and renamed over it once on disk: a crash
  // leaves the old file or the new one, and a file left beside by one is
  // removed by the next save.
  fs::BesideFile file;
  if (!file.open(path)) {
    Failure f{FailureKind::Open, errnoText("nie mo~zna utworzy~c zbioru zmiennych"), path};
    closeOld();
    return f;
  }
  auto fail = [&](const char* what) {
    Failure f{FailureKind::Write, errnoText(what), path};
    file.discard();
    closeOld();
    return f;
  };
  if (!fs::io::write(file.fd(), bytes.data(), bytes.size())) return fail("nie mo~zna zapisa~c zbioru zmiennych");
  if (!file.replaceTarget() && !file.replaced()) return fail("nie mo~zna zast~api~c zbioru zmiennych");
  // A directory that cannot be flushed still holds the new file.
  file.discard();
  closeOld();
  return std::nullopt;
}

enum class ReadResult { Ok, Locked, Failed };

ReadResult readWhole(const std::string& path, std::string& out, Failure& failure) {
  int fd = fs::io::openFile(path, O_RDONLY);
  if (fd < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EBUSY) return ReadResult::Locked;
    failure = Failure{FailureKind::Open, errnoText("nie mo~zna otworzy~c zbioru zmiennych"), path};
    return ReadResult::Failed;
  }
  if (!lockWholeFile(fd, F_RDLCK)) {
    fs::io::closeFile(fd);
    return ReadResult::Locked;
  }
  out.clear();
  char buf[4096];
  for (;;) {
    int64_t n = fs::io::read(fd, buf, sizeof buf);
    if (n < 0) {
      failure = Failure{FailureKind::Open, errnoText("nie mo~zna odczyta~c zbioru zmiennych"), path};
      fs::io::closeFile(fd);
      return ReadResult::Failed;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  fs::io::closeFile(fd);
  return ReadResult::Ok;
}

}  // namespace

bool removeLeftBehind(std::string_view file) { return fs::removeStaleBeside(fileName(file)); }

bool save(std::string_view file, std::string_view mask, bool include) {
  std::string bytes;
  for (const std::string& name : names()) {
    if (matchesMask(mask, name) != include) continue;
    appendRecord(bytes, name, *find(name));
  }
  bytes += kEndByte;

  std::string path = fileName(file);
  for (;;) {
    std::optional<Failure> failure = writeReplacing(path, bytes);
    if (!failure) return true;
    if (unhandled(*failure, {.retry = true, .byDefault = true}) == FailureAnswer::Default)
      return false;
  }
}

bool restore(std::string_view file, bool additive, std::string_view mask, bool include) {
  std::string path = fileName(file);
  std::string data;
  for (;;) {
    Failure failure;
    ReadResult r = readWhole(path, data, failure);
    if (r == ReadResult::Ok) break;
    if (r == ReadResult::Locked) return false;
    if (unhandled(failure, {.retry = true, .byDefault = true}) == FailureAnswer::Default)
      return false;
  }
  if (!additive) releaseAll();

  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  size_t pos = 0;
  while (data.size() - pos >= kHeaderSize && bytes[pos] != kEndByte) {
    const unsigned char* h = bytes + pos;
    std::string name(reinterpret_cast<const char*>(h), strnlen(reinterpret_cast<const char*>(h), 11));
    uint8_t kind = h[kKindAt], b16 = h[kSizeAt], b17 = h[kDecimalsAt];
    size_t size;
    switch (kind) {
      case kText: size = runtime::coding::get16(h + kSizeAt); break;
      case kDate: case kNumber: size = 8; break;
      case kLogical: size = 1; break;
      default: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", kind);
        unhandled(Failure{FailureKind::Damaged,
                          "zmienna " + name + " ma nieznany bajt typu " + hex, path});
      }
    }
    pos += kHeaderSize;
    if (data.size() - pos < size)
      unhandled(Failure{FailureKind::Damaged, "warto~s~c zmiennej " + name + " jest uci~eta", path});
    const unsigned char* p = bytes + pos;
    pos += size;

    Value value;
    switch (kind) {
      case kText:
        value = Value::text(std::string(reinterpret_cast<const char*>(p), size ? size - 1 : 0));
        break;
      case kDate: {
        double jd = getDouble(p);
        value = Value::date(std::isfinite(jd) && jd > 0 && jd < 1e9 ? std::lround(jd) : 0);
        break;
      }
      case kLogical: value = Value::logical(p[0] != 0); break;
      default: value = Value::number(getDouble(p), b17 ? std::max(0, b16 - (b17 + 1)) : b16, b17); break;
    }
    if (matchesMask(mask, name) != include) continue;
    assign(name, std::move(value));
  }
  return true;
}

}  // namespace platform::memvar

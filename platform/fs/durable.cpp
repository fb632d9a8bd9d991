/*
 * Wraps io.h's flushes behind one switch, g_enabled: when it is off, every sync does nothing and
 * flushDirectory reports success. The sync functions end a failure in unhandled with
 * FailureKind::Write and the path, while flushDirectory returns false and leaves the reason in
 * errno. A file or directory named by path is opened, flushed and closed, with errno kept across
 * the close. syncFileSystems remembers the device numbers it has flushed, so each file system is
 * flushed once.
 */
#include "platform/fs/durable.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/failure/failure.h"
#include "platform/fs/io.h"

namespace platform::fs::durable {
namespace {

// Read by every flush below; setEnabled changes it for all later calls.
bool g_enabled = true;

// Never returns, so a caller that calls it for one failure need not guard the code after it.
[[noreturn]] void fail(const std::string& what, const std::string& path) {
  unhandled(Failure{FailureKind::Write, what, path});
}

// Opens `path` with `flags` and flushes it with `flush`: false (the reason
// in errno) when it cannot be opened or flushed; `opened` tells which.
bool flushOpened(const std::string& path, int flags, bool (*flush)(int), bool& opened) {
  const int fd = io::openFile(path, flags);
  opened = fd >= 0;
  if (!opened) return false;
  const bool ok = flush(fd);
  // closeFile may overwrite errno, and the caller's message reads the flush's reason through
  // lastError.
  const int err = errno;
  io::closeFile(fd);
  errno = err;
  return ok;
}

void syncOpened(const std::string& path, int flags, bool (*flush)(int), const char* what) {
  bool opened = false;
  if (flushOpened(path, flags, flush, opened)) return;
  // Since fail never returns, the next line runs only when the open succeeded and the flush
  // failed.
  if (!opened) fail(std::string("nie mo~zna otworzy~c ") + what + " do zapisu na dysk: " + io::lastError(), path);
  fail(std::string("nie mo~zna zapisa~c na dysk ") + what + ": " + io::lastError(), path);
}

// O_DIRECTORY makes a path that is not a directory fail at the open.
constexpr int kDirectory = O_RDONLY | O_DIRECTORY;

}  // namespace

void setEnabled(bool on) { g_enabled = on; }
bool enabled() { return g_enabled; }

void syncFile(int fd, const std::string& path) {
  // The data and the size; the name is the directory's business.
  if (g_enabled && !io::flushData(fd)) fail("nie mo~zna zapisa~c zbioru na dysk: " + io::lastError(), path);
}

void syncFile(const std::string& path) {
  if (g_enabled) syncOpened(path, O_RDONLY, io::flushData, "zbioru");
}

bool flushDirectory(const std::string& dir) {
  bool opened = false;
  // The open-or-flush distinction is dropped here; the caller sees only false and errno.
  return !g_enabled || flushOpened(dir, kDirectory, io::flushAll, opened);
}

void syncDirectory(const std::string& dir) {
  if (g_enabled) syncOpened(dir, kDirectory, io::flushAll, "katalogu");
}

void syncFileSystem(const std::string& path) { syncFileSystems({path}); }

void syncFileSystems(const std::vector<std::string>& paths) {
  if (!g_enabled) return;
  std::vector<uint64_t> flushed;
  for (const std::string& path : paths) {
    const int fd = io::openFile(path, O_RDONLY);
    // A path that cannot be opened stops the run there; the paths before it have already been
    // flushed.
    if (fd < 0) fail("nie mo~zna otworzy~c dysku do zapisu: " + io::lastError(), path);
    // One that cannot tell its file system is flushed all the same.
    uint64_t device = 0;
    const bool known = io::fileSystemOf(fd, device);
    bool ok = true;
    // Example: a and b on device 5, c on device 7. a flushes 5, b is skipped with ok left true,
    // and c flushes 7: two flushes for three paths.
    if (!known || std::find(flushed.begin(), flushed.end(), device) == flushed.end()) {
      ok = io::flushFileSystem(fd);
      if (known) flushed.push_back(device);
    }
    const int err = errno;
    io::closeFile(fd);
    errno = err;
    if (!ok) fail("nie mo~zna zapisa~c danych na dysk: " + io::lastError(), path);
  }
}

// Examples: "a/b/c.dbf" gives "a/b", "/x" gives "/", "x" gives ".", and "a/" gives "a".
std::string directoryOf(const std::string& path) {
  size_t sep = path.rfind('/');
  if (sep == std::string::npos) return ".";
  return sep == 0 ? "/" : path.substr(0, sep);
}

}  // namespace platform::fs::durable

#include "platform/fs/durable.h"

#include <fcntl.h>

#include "platform/failure/failure.h"
#include "platform/fs/io.h"

namespace platform::fs::durable {
namespace {

bool g_enabled = true;

[[noreturn]] void fail(const std::string& what, const std::string& path) {
  unhandled(Failure{FailureKind::Write, what, path});
}

void syncOpened(const std::string& path, int flags, const char* what) {
  int fd = io::openFile(path, flags);
  if (fd < 0) fail(std::string("nie mo~zna otworzy~c ") + what + " do zapisu na dysk: " + io::lastError(), path);
  bool ok = flags & O_DIRECTORY ? io::flushAll(fd) : io::flushData(fd);
  std::string err = ok ? "" : io::lastError();
  io::closeFile(fd);
  if (!ok) fail(std::string("nie mo~zna zapisa~c na dysk ") + what + ": " + err, path);
}

}  // namespace

void setEnabled(bool on) { g_enabled = on; }
bool enabled() { return g_enabled; }

void syncFile(int fd, const std::string& path) {
  // The data and the size; the name is the directory's business.
  if (g_enabled && !io::flushData(fd)) fail("nie mo~zna zapisa~c zbioru na dysk: " + io::lastError(), path);
}

void syncFile(const std::string& path) {
  if (g_enabled) syncOpened(path, O_RDONLY, "zbioru");
}

void syncDirectory(const std::string& dir) {
  if (g_enabled) syncOpened(dir, O_RDONLY | O_DIRECTORY, "katalogu");
}

void syncFileSystem(const std::string& path) {
  if (!g_enabled) return;
  int fd = io::openFile(path, O_RDONLY);
  if (fd < 0) fail("nie mo~zna otworzy~c dysku do zapisu: " + io::lastError(), path);
  bool ok = io::flushFileSystem(fd);
  std::string err = ok ? "" : io::lastError();
  io::closeFile(fd);
  if (!ok) fail("nie mo~zna zapisa~c danych na dysk: " + err, path);
}

std::string directoryOf(const std::string& path) {
  size_t sep = path.rfind('/');
  if (sep == std::string::npos) return ".";
  return sep == 0 ? "/" : path.substr(0, sep);
}

}  // namespace platform::fs::durable

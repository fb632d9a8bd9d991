#include "platform/table/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform::table::lock {

namespace {

struct flock range(int64_t offset, int64_t length, short type) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  fl.l_pid = 0;  // required for open-file-description locks
  return fl;
}

short typeOf(Kind kind) { return kind == Kind::Shared ? F_RDLCK : F_WRLCK; }

testing::OpenLockHook g_openLockHook = nullptr;

}  // namespace

bool tryLock(int fd, int64_t offset, int64_t length, Kind kind) {
  struct flock fl = range(offset, length, typeOf(kind));
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

bool tryOpenLock(int fd, Kind kind) {
  if (g_openLockHook) g_openLockHook(fd);
  return tryLock(fd, kOpenMode, 1, kind);
}

bool namesFile(const std::string& path, int fd) {
  struct stat named, held;
  if (::stat(path.c_str(), &named) != 0 || ::fstat(fd, &held) != 0) return false;
  return named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

bool waitLock(int fd, int64_t offset, int64_t length, Kind kind) {
  struct flock fl = range(offset, length, typeOf(kind));
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLKW, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

void unlock(int fd, int64_t offset, int64_t length) {
  struct flock fl = range(offset, length, F_UNLCK);
  ::fcntl(fd, F_OFD_SETLK, &fl);
}

bool heldByOther(int fd, int64_t offset, int64_t length, Kind kind) {
  struct flock fl = range(offset, length, typeOf(kind));
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

namespace {

// Whether a lock of anyone but this process's classic locks lies in the
// range from `offset`, `length` bytes long (0: to the end of any file). A
// query reports one conflicting lock; when it is one of this process's own
// classic locks, the parts of the range before and after it are asked again.
bool rangeHeldByOther(int fd, int64_t offset, int64_t length, pid_t self) {
  struct flock fl = range(offset, length, F_WRLCK);
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type == F_UNLCK) return false;
  if (fl.l_pid != self) return true;  // another process's, or another description's (-1)
  const int64_t end = length == 0 ? 0 : offset + length;  // 0: no end
  if (fl.l_start > offset && rangeHeldByOther(fd, offset, fl.l_start - offset, self)) return true;
  if (fl.l_len == 0) return false;  // the own lock reaches to the end
  const int64_t after = fl.l_start + fl.l_len;
  if (end != 0 && after >= end) return false;
  return rangeHeldByOther(fd, after, end == 0 ? 0 : end - after, self);
}

}  // namespace

bool fileInUse(int fd) {
  if (rangeHeldByOther(fd, 0, 0, ::getpid())) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  ::flock(fd, LOCK_UN);
  return false;
}

}  // namespace platform::table::lock

namespace platform::table::lock::testing {

OpenLockHook setOpenLockHook(OpenLockHook hook) {
  OpenLockHook previous = g_openLockHook;
  g_openLockHook = hook;
  return previous;
}

}  // namespace platform::table::lock::testing

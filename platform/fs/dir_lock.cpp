/*
 * Takes an exclusive flock on a read-only descriptor of the resolved directory in one attempt that
 * never waits, and reports the result as an Outcome. The destructor closes that descriptor, which
 * lets the hold go.
 */
#include "platform/fs/dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/fs/path.h"

namespace platform::fs {

DirectoryLock DirectoryLock::take(std::string_view dir) {
  const std::string path = resolve(dir);
  int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DirectoryLock(-1, Outcome::Unsupported);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return DirectoryLock(fd, Outcome::Taken);
    if (errno == EINTR) continue;
    // EWOULDBLOCK means another open descriptor holds the lock. Any other error is reported as
    // Unsupported, and the descriptor is closed, so that object holds nothing.
    const Outcome outcome = errno == EWOULDBLOCK ? Outcome::HeldElsewhere : Outcome::Unsupported;
    ::close(fd);
    return DirectoryLock(-1, outcome);
  }
}

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor lets the hold go
}

}  // namespace platform::fs

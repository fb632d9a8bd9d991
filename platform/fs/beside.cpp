#include "platform/fs/beside.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/fs/durable.h"
#include "platform/fs/io.h"

namespace platform::fs {

std::string replacedFile(const std::string& target) {
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
  char* real = ::realpath(target.c_str(), nullptr);
  if (!real) return target;  // a dangling link: the rename replaces the link itself
  std::string out = real;
  std::free(real);
  return out;
}

namespace {

std::string besideOf(const std::string& file) {
  const size_t sep = file.rfind('/');
  const size_t base = sep == std::string::npos ? 0 : sep + 1;
  return file.substr(0, base) + "." + file.substr(base) + ".new";
}

}  // namespace

std::string besideFileFor(const std::string& target) { return besideOf(replacedFile(target)); }

bool removeStaleBeside(const std::string& target) {
  return io::unlink(besideFileFor(target)) || errno == ENOENT;
}

bool hasOtherNames(const struct stat& st) { return !S_ISDIR(st.st_mode) && st.st_nlink > 1; }

bool hasOtherNames(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && hasOtherNames(st);
}

bool hasOtherNames(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && hasOtherNames(st);
}

bool takeOwnerAndMode(int fd, const struct stat& old, struct stat* nowOut) {
  struct stat mine;
  struct stat& now = nowOut ? *nowOut : mine;
  if (::fstat(fd, &now) != 0) return false;
  static const uid_t self = ::geteuid();
  bool changed = false;
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    // Only root gives a file away; others may still give it a group they
    // belong to. What is refused leaves the file as it was.
    if (::fchown(fd, old.st_uid, old.st_gid) == 0) {
      now.st_uid = old.st_uid;
      changed = true;
    } else if (now.st_gid != old.st_gid && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0) {
      changed = true;
    }
  }
  // After a change of owner too: it may have cleared the set-id bits.
  if ((changed || (now.st_mode & 07777) != (old.st_mode & 07777)) && ::fchmod(fd, old.st_mode & 07777) != 0)
    return false;
  if (now.st_uid != old.st_uid && now.st_uid != self) {
    errno = EPERM;
    return false;
  }
  return true;
}

int freshFile(const std::string& path, mode_t mode) {
  // Only the name is taken: what had it keeps its bytes under its other
  // names. Anything that stays (a directory) makes the open fail.
  io::unlink(path);
  return io::openFile(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
}

bool ownCopy(int& fd, const std::string& target, const std::function<bool(int)>& beforeRename) {
  return ownCopy(fd, target, BesideFile::Link::Followed, beforeRename);
}

bool ownCopy(int& fd, const std::string& target, BesideFile::Link link,
             const std::function<bool(int)>& beforeRename) {
  if (link == BesideFile::Link::Followed && !hasOtherNames(fd)) return true;
  BesideFile copy;
  if (!copy.open(target, 0666, link)) return false;
  std::vector<char> buf(1 << 16);
  for (int64_t at = 0;;) {
    const int64_t n = io::readAt(fd, buf.data(), buf.size(), at);
    if (n < 0) return false;
    if (n == 0) break;
    if (!io::writeAt(copy.fd(), buf.data(), static_cast<size_t>(n), at)) return false;
    at += n;
  }
  if (beforeRename && !beforeRename(copy.fd())) return false;
  // A copy whose directory could not be flushed has still taken the name:
  // from here on it is the file to write into.
  if (!copy.replaceTarget() && !copy.replaced()) return false;
  io::closeFile(fd);
  fd = copy.release();
  return true;
}

bool replaceWith(const std::string& target, const void* data, size_t size) {
  return replaceWith(target, data, size, BesideFile::Link::Followed);
}

bool replaceWith(const std::string& target, const void* data, size_t size, BesideFile::Link link) {
  BesideFile file;
  return file.open(target, 0666, link) && io::writeAt(file.fd(), data, size, 0) &&
         (file.replaceTarget() || file.replaced());
}

int openTellingLink(const std::string& path, int flags, bool& linked, mode_t mode) {
  const int fd = io::openFile(path, flags | O_NOFOLLOW, mode);
  linked = fd < 0 && errno == ELOOP;
  return linked ? io::openFile(path, flags & ~(O_CREAT | O_EXCL), mode) : fd;
}

BesideFile::~BesideFile() { discard(); }

bool BesideFile::open(const std::string& target, mode_t mode, Link link) {
  discard();
  // One look at the target serves the choice of file, the check that it is
  // a file and the permissions it passes on.
  struct stat st;
  bool there = ::lstat(target.c_str(), &st) == 0;
  const bool followed = there && S_ISLNK(st.st_mode) && link == Link::Followed;
  target_ = followed ? replacedFile(target) : target;
  if (there && S_ISLNK(st.st_mode)) there = ::stat(target_.c_str(), &st) == 0;
  dir_ = durable::directoryOf(target_);
  path_ = besideOf(target_);
  replaced_ = false;
  // Only a file is replaced: a directory, a device or a pipe of the name is
  // not ours to take the name from.
  if (there && !S_ISREG(st.st_mode)) {
    path_.clear();
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  // A file left by a write that ended abruptly is of no use.
  fd_ = freshFile(path_, mode);
  if (fd_ < 0) {
    path_.clear();
    return false;
  }
  // The permissions and owner of the file it replaces, as far as allowed:
  // an overwrite in place kept them. A fresh file is of use without them.
  if (there) takeOwnerAndMode(fd_, st);
  return true;
}

bool BesideFile::replaceTarget(Replace how) {
  const bool durably = how == Replace::Durably;
  if (durably && durable::enabled() && !io::flushData(fd_)) return false;
  if (!io::rename(path_, target_)) return false;
  replaced_ = true;
  return !durably || durable::flushDirectory(dir_);
}

int BesideFile::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void BesideFile::discard() {
  if (fd_ >= 0) {
    const int err = errno;
    io::closeFile(fd_);
    errno = err;
    fd_ = -1;
  }
  if (!path_.empty() && !replaced_) {
    const int err = errno;
    io::unlink(path_);
    errno = err;
  }
  path_.clear();
}

}  // namespace platform::fs

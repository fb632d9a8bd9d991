#include "platform/table/pack_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/failure/failure.h"
#include "platform/fs/durable.h"
#include "platform/fs/io.h"
#include "platform/table/lock.h"

namespace platform::table {

namespace {

[[noreturn]] void fail(FailureKind kind, const std::string& what, const std::string& path) {
  unhandled(Failure{kind, what, path});
}

// The file that `path` names: itself, or what the symbolic link leads to,
// which is the file a pack in place would have written.
std::string realFile(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string out = real;
  std::free(real);
  return out;
}

}  // namespace

std::string packFileFor(const std::string& table) {
  size_t sep = table.rfind('/');
  size_t base = sep == std::string::npos ? 0 : sep + 1;
  return table.substr(0, base) + "." + table.substr(base) + ".pack";
}

PackFile::PackFile(const std::string& table, int tableFd)
    : target_(realFile(table)), dir_(fs::durable::directoryOf(target_)), path_(packFileFor(target_)) {
  // A file left by a pack that ended abruptly is of no use; a directory of
  // that name is not ours and stays (the open below then fails).
  fs::io::unlink(path_);
  fd_ = fs::io::openFile(path_, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
  if (fd_ < 0) fail(FailureKind::Open, "nie mo~zna utworzy~c spakowanego zbioru: " + fs::io::lastError(), path_);
  if (!lock::tryLock(fd_, lock::kOpenMode, 1, lock::Kind::Exclusive)) {
    std::string err = fs::io::lastError();
    fs::io::closeFile(fd_);
    fd_ = -1;
    fs::io::unlink(path_);
    fail(FailureKind::Open, "nie mo~zna zablokowa~c spakowanego zbioru: " + err, path_);
  }
  // The permissions and owner of the file it replaces, as far as allowed: a
  // pack in place kept them.
  struct stat st;
  if (::fstat(tableFd, &st) == 0) {
    if (::fchown(fd_, st.st_uid, st.st_gid) != 0 && ::fchown(fd_, static_cast<uid_t>(-1), st.st_gid) != 0) {
      // Not allowed here: the file stays ours.
    }
    if (::fchmod(fd_, st.st_mode & 07777) != 0) {
      // A file system without permissions.
    }
  }
}

PackFile::~PackFile() {
  if (fd_ < 0) return;
  fs::io::closeFile(fd_);
  fs::io::unlink(path_);
}

int PackFile::replaceTable() {
  fs::durable::syncFile(fd_, path_);
  if (!fs::io::rename(path_, target_))
    fail(FailureKind::Write, "spakowany zbi~or nie mo~ze zast~api~c zbioru " + target_ + ": " + fs::io::lastError(), path_);
  int fd = fd_;
  fd_ = -1;
  return fd;
}

}  // namespace platform::table

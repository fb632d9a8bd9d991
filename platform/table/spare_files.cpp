#include "platform/table/spare_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure/failure.h"
#include "platform/fs/beside.h"
#include "platform/fs/durable.h"
#include "platform/fs/io.h"

namespace platform::table {

namespace {

// Whether the file named `path` is a plain file with no other name: only
// such a file is written into again (a symbolic link would lead the writes
// to the file it names). `st` gets what was found.
bool onlyName(const std::string& path, struct stat& st) {
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !fs::hasOtherNames(st);
}

// Deletes the spare directory `dir` and the files in it (it holds nothing
// else); what went wrong, or empty when it is gone.
std::string deleteSpareDirectory(const std::string& dir) {
  // Never through a symbolic link: the spare folder is ours, a link named
  // like it could lead to somebody's files.
  int fd = fs::io::openFile(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    if (errno == ELOOP || errno == ENOTDIR) return "nie jest katalogiem";
    return fs::io::lastError();
  }
  DIR* d = ::fdopendir(fd);
  if (!d) {
    std::string problem = fs::io::lastError();
    fs::io::closeFile(fd);
    return problem;
  }
  std::string problem;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!fs::io::unlinkAt(fd, name.c_str()) && errno != ENOENT && problem.empty())
      problem = name + ": " + fs::io::lastError();
  }
  ::closedir(d);
  if (!problem.empty()) return problem;
  if (!fs::io::removeDirectory(dir) && errno != ENOENT) return fs::io::lastError();
  return {};
}

}  // namespace

SpareFiles::SpareFiles(const std::string& dir) {
  fs::io::makeDirectory(dir);
  // Spares left by a run that ended abruptly are of no use any more. Only a
  // real directory is used, never one reached through a symbolic link: a
  // link named like the folder could lead to somebody's files. Without it
  // the rewrites make their new files without spares.
  int fd = fs::io::openFile(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    fs::io::closeFile(fd);
    return;
  }
  while (dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') fs::io::unlinkAt(fd, e->d_name);
  struct stat st;
  const bool known = ::fstat(::dirfd(d), &st) == 0;
  ::closedir(d);
  if (!known) return;
  device_ = st.st_dev;
  dir_ = dir;
}

SpareFiles::~SpareFiles() {
  if (dir_.empty()) return;
  for (const Spare& spare : kept_) fs::io::unlink(spare.path);
  for (const auto& [size, spare] : free_) fs::io::unlink(spare);
  fs::io::removeDirectory(dir_);
}

void SpareFiles::keep(const std::string& path) {
  if (dir_.empty()) return;
  // A file that has another name (a hard link, a snapshot) is somebody's
  // data under that name: never written into again. One on another file
  // system cannot be moved here, and one of another user could not be
  // given the owner and permissions of the file it is made into (only root
  // may change them).
  static const uid_t self = ::geteuid();
  struct stat st;
  if (!onlyName(path, st) || st.st_dev != device_ || (st.st_uid != self && self != 0)) return;
  std::string spare = dir_ + "/" + std::to_string(++next_);
  if (fs::io::link(path, spare)) kept_.push_back({std::move(spare), static_cast<int64_t>(st.st_size)});
  // Else (no hard links there) the file just goes.
}

bool SpareFiles::onSpareDisk(const std::string& dir) {
  auto [at, added] = directories_.try_emplace(dir, false);
  if (added) {
    struct stat st;
    at->second = ::stat(dir.c_str(), &st) == 0 && st.st_dev == device_;
  }
  return at->second;
}

void SpareFiles::flushed(const std::string& dir) {
  struct stat st;
  if (kept_.empty() || ::stat(dir.c_str(), &st) != 0 || st.st_dev != device_) return;
  for (Spare& spare : kept_) free_.emplace(spare.size, std::move(spare.path));
  kept_.clear();
}

std::optional<int64_t> SpareFiles::take(const std::string& path, int64_t size) {
  if (free_.empty()) return std::nullopt;
  // A spare cannot be moved to another file system: it stays for a file
  // on its own.
  const std::string dir = fs::durable::directoryOf(path);
  if (!onSpareDisk(dir)) return std::nullopt;
  while (!free_.empty()) {
    auto fit = free_.upper_bound(size);  // the first one longer
    if (fit != free_.begin()) --fit;      // the longest not longer
    std::string spare = std::move(fit->second);
    free_.erase(fit);
    // Its only name must be ours: a link made to it since it was kept would
    // see the new file's contents written into it.
    struct stat st;
    if (onlyName(spare, st)) {
      if (fs::io::rename(spare, path)) return static_cast<int64_t>(st.st_size);
      if (errno == EXDEV) {
        // The same file system mounted there a second time: no spare goes
        // to that directory, and this one stays.
        directories_[dir] = false;
        free_.emplace(static_cast<int64_t>(st.st_size), std::move(spare));
        return std::nullopt;
      }
    }
    fs::io::unlink(spare);  // gone, or of no use
  }
  return std::nullopt;
}

void SpareFiles::remove(const std::string& dir) {
  for (;;) {
    std::string problem = deleteSpareDirectory(dir);
    if (problem.empty()) break;
    if (unhandled(Failure{FailureKind::Write, "nie mo~zna usun~a~c katalogu zapasowego: " + problem, dir},
                  {.retry = true, .byDefault = true}) == FailureAnswer::Default)
      return;
  }
  fs::durable::syncDirectory(fs::durable::directoryOf(dir));
}

}  // namespace platform::table

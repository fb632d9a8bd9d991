/*
 * Simulates a power cut for tests over one or more directory trees, called disks. The constructor
 * records every disk's names and file bytes, flushed() refreshes that record, and operation()
 * counts each change until the cutAt_-th one cuts. The cut applies the first sector of the write
 * under way, puts aside each surviving file whose inode the record knows, empties each disk,
 * rebuilds it from the record and exits with kPowerCutExit. live_ maps inodes to stable ids, so a
 * file keeps its record while its inode lives; mutex_ serializes operation, flushed and cut.
 */
#include "platform/fs/power_cut.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/fs/beside.h"
#include "platform/fs/durable.h"

namespace platform::fs::testing {

// Set by the constructor and cleared by the destructor; null outside a simulation.
PowerCut* g_powerCut = nullptr;

namespace {

// Every byte of an open file, read through a descriptor of its own (the
// one given may be open for writing only).
std::string contentsOf(int fd) {
  std::string bytes;
  // Opened again through /proc, so a write-only descriptor can still be read and the caller's
  // offset is left alone; empty when that open fails.
  int own = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
  if (own < 0) return bytes;
  char buf[65536];
  for (int64_t at = 0;;) {
    ssize_t n = ::pread(own, buf, sizeof buf, at);
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    at += n;
  }
  ::close(own);
  return bytes;
}

void writeFile(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  // The exit code one above kPowerCutExit tells a failed rebuild apart from a finished cut.
  if (fd < 0) ::_exit(kPowerCutExit + 1);
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) ::_exit(kPowerCutExit + 1);
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

constexpr int64_t kSector = 512;

}  // namespace

PowerCut::PowerCut(std::string root, int cutAt, Lost lost, std::vector<std::string> otherDisks)
    : root_(std::move(root)), cutAt_(cutAt), lost_(lost) {
  // The root is disk 0, which diskOf and diskOfReal fall back to when no disk matches.
  disks_.push_back(Disk{root_, {}, 0});
  for (std::string& d : otherDisks) disks_.push_back(Disk{std::move(d), {}, 0});
  for (Disk& d : disks_) {
    // diskOfReal compares against this resolved path; a disk left without one never matches.
    if (char* real = ::realpath(d.path.c_str(), nullptr)) {
      d.real = real;
      std::free(real);
    }
    int fd = ::open(d.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0) d.id = idOf(st.st_ino);
    if (fd >= 0) ::close(fd);
    // The starting record: every name and file byte as on disk now, before any operation is
    // counted.
    recordDisk(d);
  }
  g_powerCut = this;
}

PowerCut::~PowerCut() { g_powerCut = nullptr; }

int PowerCut::operations() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return operations_;
}

PowerCut::Id PowerCut::idOf(ino_t inode) {
  // The first sight of an inode takes the next id; later look-ups return it until operation()
  // forgets the inode.
  auto [it, made] = live_.try_emplace(inode, nextId_);
  if (made) ++nextId_;
  return it->second;
}

void PowerCut::recordNames(int dirFd, Names& names) {
  names.clear();
  // fdopendir takes over the descriptor it is given, so a fresh one is opened and dirFd stays the
  // caller's.
  int own = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = own < 0 ? nullptr : ::fdopendir(own);
  if (!d) return;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      std::string text(PATH_MAX, '\0');
      const ssize_t n = ::readlinkat(::dirfd(d), e->d_name, text.data(), text.size());
      if (n <= 0) continue;
      text.resize(static_cast<size_t>(n));
      // A link keeps id 0 and its target text, and is rebuilt as a new link.
      names[name] = Name{0, Kind::Link, std::move(text)};
      continue;
    }
    // Sockets, fifos and devices are not recorded, so the cut leaves none of them.
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
    names[name] = Name{idOf(st.st_ino), S_ISDIR(st.st_mode) ? Kind::Directory : Kind::File, {}};
  }
  ::closedir(d);
}

void PowerCut::recordFile(int fd, Id id) {
  files_[id] = contentsOf(fd);
  struct stat st;
  // Kept to be put back after rebuild, whose writeFile would otherwise stamp the time of the cut.
  if (::fstat(fd, &st) == 0) times_[id] = st.st_mtim;
}

void PowerCut::recordTree(int dirFd, Id id, bool contents) {
  recordNames(dirFd, directories_[id]);
  // Walks a copy of the names just taken while the recursion records the directories below.
  for (const auto& [name, entry] : Names(directories_[id])) {
    // With contents false only names are refreshed; file bytes stay as last recorded.
    if (entry.kind == Kind::Link || (entry.kind == Kind::File && !contents)) continue;
    const bool directory = entry.kind == Kind::Directory;
    int fd = ::openat(dirFd, name.c_str(), (directory ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (directory) recordTree(fd, entry.id, contents);
    else recordFile(fd, entry.id);
    ::close(fd);
  }
}

void PowerCut::recordDisk(const Disk& disk, bool contents) {
  int fd = ::open(disk.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  recordTree(fd, disk.id, contents);
  ::close(fd);
}

int PowerCut::diskOfReal(const std::string& real) const {
  int found = 0;
  size_t longest = 0;
  for (size_t k = 0; k < disks_.size(); ++k) {
    const std::string& top = disks_[k].real;
    if (top.empty() || top.size() < longest) continue;
    // The longest prefix wins, on a component boundary: with disks /t and /t/b, /t/b/x falls on
    // /t/b and /t/bc on /t.
    if (real == top || (real.compare(0, top.size(), top) == 0 && real.size() > top.size() && real[top.size()] == '/')) {
      found = static_cast<int>(k);
      longest = top.size();
    }
  }
  return found;
}

int PowerCut::diskOf(int fd) const {
  // The system's own name of the open file, without links.
  std::string real(PATH_MAX, '\0');
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), real.data(), real.size());
  // A descriptor whose name cannot be read counts as on disk 0.
  if (n <= 0) return 0;
  real.resize(static_cast<size_t>(n));
  return diskOfReal(real);
}

bool PowerCut::sameDisk(const std::string& from, const std::string& to) const {
  auto diskOfName = [this](const std::string& name) {
    // The directories holding the names are compared, since the target of a rename need not exist
    // yet.
    char* real = ::realpath(durable::directoryOf(name).c_str(), nullptr);
    if (!real) return -1;
    const int disk = diskOfReal(real);
    std::free(real);
    return disk;
  };
  const int a = diskOfName(from), b = diskOfName(to);
  return a < 0 || b < 0 || a == b;  // a name that leads nowhere is the call's own failure
}

void PowerCut::operation(int fd, const PendingWrite* write, int dirFd, const char* removed) {
  std::lock_guard<std::mutex> hold(mutex_);
  // On the cutAt_-th call the cut exits the process, so the look-up below never runs then.
  if (++operations_ == cutAt_) cutLocked(fd, write);
  // A name about to go may take the last link of its inode with it: the
  // inode may then be given to a new file, which is not this one.
  struct stat st;
  if (removed && ::fstatat(dirFd, removed, &st, AT_SYMLINK_NOFOLLOW) == 0 && !hasOtherNames(st))
    live_.erase(st.st_ino);
}

void PowerCut::flushed(Flush kind, int fd) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (kind == Flush::FileSystem) {
    // A file-system flush takes the whole tree of the disk holding fd, names and bytes.
    recordDisk(disks_[static_cast<size_t>(diskOf(fd))]);
    return;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) return;
  // A directory flush takes its names only; a file flush takes its bytes and modification time.
  if (S_ISDIR(st.st_mode)) recordNames(fd, directories_[idOf(st.st_ino)]);
  else recordFile(fd, idOf(st.st_ino));
}

void PowerCut::cut() {
  std::lock_guard<std::mutex> hold(mutex_);
  cutLocked(-1, nullptr);
}

void PowerCut::cutLocked(int fd, const PendingWrite* write) {
  // The write under way: its bytes up to the end of its first sector.
  struct stat st;
  if (write && fd >= 0 && write->length > 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    int64_t at = write->offset;
    // A negative offset writes at the descriptor's position: the file's end when it appends, else
    // its current offset.
    if (at < 0) at = (::fcntl(fd, F_GETFL) & O_APPEND) ? st.st_size : ::lseek(fd, 0, SEEK_CUR);
    // At 1000 with 100 bytes the sector ends at 1024, so 24 bytes land; at 1024 with 100, all 100
    // fit before 1536.
    const int64_t end = std::min<int64_t>(at + static_cast<int64_t>(write->length), (at / kSector + 1) * kSector);
    std::string& bytes = files_[idOf(st.st_ino)];
    // A write past the recorded end leaves zeros in the gap.
    if (static_cast<int64_t>(bytes.size()) < end) bytes.resize(static_cast<size_t>(end), '\0');
    bytes.replace(static_cast<size_t>(at), static_cast<size_t>(end - at), static_cast<const char*>(write->data),
                  static_cast<size_t>(end - at));
  }
  // Names kept as they are: every directory's names taken now.
  if (lost_ == Lost::Data)
    for (const Disk& d : disks_) recordDisk(d, false);
  // A file whose inode outlives the cut stays the same file (the same inode,
  // creation time and, as last flushed, modification time), as on a real
  // disk: every file still there is held aside under its id while the
  // directories are put back, then given its names again.
  const std::string held = root_ + "/.powercut.held";
  std::error_code ignored;
  std::filesystem::create_directory(held, ignored);
  std::vector<std::pair<std::string, ino_t>> present;
  for (const Disk& d : disks_)
    for (auto e = std::filesystem::recursive_directory_iterator(d.path, ignored);
         e != std::filesystem::recursive_directory_iterator(); e.increment(ignored)) {
      // The holding directory lies on the root disk and is neither walked nor collected.
      if (e->path() == held) {
        e.disable_recursion_pending();
        continue;
      }
      struct stat st;
      if (::lstat(e->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) present.emplace_back(e->path(), st.st_ino);
    }
  for (const auto& [path, inode] : present) {
    auto it = live_.find(inode);
    // An inode the record does not know is unlinked; a known inode's first name moves aside, and
    // any further name finds held/<id> taken and is unlinked.
    const std::string aside = it == live_.end() ? std::string() : held + "/" + std::to_string(it->second);
    if (aside.empty() || ::access(aside.c_str(), F_OK) == 0 || ::rename(path.c_str(), aside.c_str()) != 0)
      ::unlink(path.c_str());
  }
  // Everything but the held files goes, directories and links included.
  for (const Disk& d : disks_)
    for (const auto& e : std::filesystem::directory_iterator(d.path, ignored))
      if (e.path() != held) std::filesystem::remove_all(e.path(), ignored);
  std::map<Id, std::string> made;
  for (const Disk& d : disks_) rebuild(d.path, d.id, made, held);
  // Takes with it any held file that no recorded name linked back.
  std::filesystem::remove_all(held, ignored);
  ::_exit(kPowerCutExit);
}

void PowerCut::rebuild(const std::string& dir, Id id, std::map<Id, std::string>& made, const std::string& held) {
  for (const auto& [name, entry] : directories_[id]) {
    const std::string path = dir + "/" + name;
    if (entry.kind == Kind::Link) {
      if (::symlink(entry.leadsTo.c_str(), path.c_str()) != 0) ::_exit(kPowerCutExit + 1);
    } else if (entry.kind == Kind::Directory) {
      if (::mkdir(path.c_str(), 0777) != 0) ::_exit(kPowerCutExit + 1);
      rebuild(path, entry.id, made, held);
    } else if (auto it = made.find(entry.id); it != made.end()) {
      if (::link(it->second.c_str(), path.c_str()) != 0) ::_exit(kPowerCutExit + 1);
    } else {
      auto bytes = files_.find(entry.id);
      const std::string aside = held + "/" + std::to_string(entry.id);
      // Linking the held file back reuses its inode; ENOENT means none of this id survived, and
      // writeFile makes a new one.
      if (::link(aside.c_str(), path.c_str()) != 0 && errno != ENOENT) ::_exit(kPowerCutExit + 1);
      writeFile(path, bytes == files_.end() ? std::string() : bytes->second);  // into the same inode when held
      if (auto time = times_.find(entry.id); time != times_.end()) {
        // The access time is left as it is; the modification time goes back to the one last
        // recorded.
        const struct timespec times[2] = {{0, UTIME_OMIT}, time->second};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
      }
      made[entry.id] = path;
    }
  }
}

}  // namespace platform::fs::testing

/*
 * Wraps the POSIX file calls behind two test seams. Each call except the reads first reports to an
 * installed power-cut simulation (cutPoint). Every call then asks an installed Faults object
 * whether to fail (faulted), and only after that makes the real call. Under a simulation, flushes
 * are recorded instead of made, and renames and links between simulated disks fail with EXDEV.
 * Reads retry on EINTR, writes loop until every byte is written, and failures leave errno set for
 * lastError.
 */
#include "platform/fs/io.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/failure/failure.h"
#include "platform/fs/fault.h"
#include "platform/fs/power_cut.h"

namespace platform::fs::io {

namespace {

using testing::Call;

// The test seams. A power cut (power_cut.h) sees every call but the reads
// before it is made: `write` is the write under way, `removed` (under
// `dirFd`) a name the call may remove.
inline void cutPoint(int fd, const testing::PendingWrite* write = nullptr, int dirFd = AT_FDCWD,
                     const char* removed = nullptr) {
  // Without a simulation this is one pointer test per call.
  if (testing::g_powerCut) [[unlikely]]
    testing::g_powerCut->operation(fd, write, dirFd, removed);
}

// A flush under a simulated power cut: recorded there instead of made (the
// real disk plays no part in the simulation, and its flushes are slow).
inline bool simulatedFlush(testing::Flush kind, int fd) {
  if (!testing::g_powerCut) [[likely]]
    return false;
  testing::g_powerCut->flushed(kind, fd);
  return true;
}

// A rename or hard link between two disks of a simulated power cut fails as
// between two file systems.
inline bool acrossDisks(const std::string& from, const std::string& to) {
  // A call on one simulated disk, or with no simulation, goes on to the real call.
  if (!testing::g_powerCut || testing::g_powerCut->sameDisk(from, to)) [[likely]]
    return false;
  errno = EXDEV;
  return true;
}

// True when an installed fault makes this call fail (errno set).
// `partial`, for a write, asks for half of it to be done first.
inline bool faulted(Call call, int fd, const char* path, bool* partial = nullptr) {
  if (!testing::g_faults) [[likely]]
    return false;
  bool half = false;
  int error = testing::g_faults->meet(call, fd, path, half);
  // Reported even when the call does not fail; callers use it only when faulted returns true.
  if (partial) *partial = half;
  if (error == 0) return false;
  errno = error;
  return true;
}

// Writes all of `length` bytes, at `offset` or, when it is negative, at the
// descriptor's offset.
bool writeWhole(int fd, const char* p, size_t length, int64_t offset) {
  size_t done = 0;
  while (done < length) {
    // Example: 10 bytes at offset 100, and the first pwrite writes 4; the next writes the
    // remaining 6 at offset 104.
    ssize_t n = offset < 0 ? ::write(fd, p + done, length - done)
                           : ::pwrite(fd, p + done, length - done, offset + static_cast<int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write that takes no bytes would loop forever, so it is reported as a full disk.
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool writeSeamed(int fd, const void* buf, size_t length, int64_t offset) {
  const char* p = static_cast<const char*>(buf);
  const testing::PendingWrite pending{buf, length, offset};
  // The simulation sees the write, with its bytes, before the fault seam decides whether it fails.
  cutPoint(fd, &pending);
  bool partial = false;
  if (faulted(Call::Write, fd, nullptr, &partial)) {
    // For a 9-byte write, 4 bytes go to disk. The fault's errno is restored because writeWhole may
    // change it, and the call fails either way.
    if (partial) {
      const int error = errno;
      writeWhole(fd, p, length / 2, offset);
      errno = error;
    }
    return false;
  }
  return writeWhole(fd, p, length, offset);
}

}  // namespace

int openFile(const std::string& path, int flags, mode_t mode) {
  cutPoint(-1);
  // An open has no descriptor yet, so the fault matches on the path.
  if (faulted(Call::Open, -1, path.c_str())) return -1;
  // O_CLOEXEC is always added, so programs the process starts inherit no descriptor.
  return ::open(path.c_str(), flags | O_CLOEXEC, mode);
}

// A negative descriptor counts as closed, so callers may close unconditionally.
bool closeFile(int fd) { return fd < 0 || ::close(fd) == 0; }

int64_t readAt(int fd, void* buf, size_t length, int64_t offset) {
  // Reads are never reported to the power cut, since they change nothing on disk.
  if (faulted(Call::Read, fd, nullptr)) return -1;
  size_t done = 0;
  char* p = static_cast<char*>(buf);
  while (done < length) {
    ssize_t n = ::pread(fd, p + done, length - done, offset + static_cast<int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // End of file gives a short count: asking for 100 bytes with 60 left returns 60.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t readSomeAt(int fd, void* buf, size_t length, int64_t offset) {
  if (faulted(Call::Read, fd, nullptr)) return -1;
  for (;;) {
    // One pread, which may return fewer bytes than asked; callers needing all of them use readAt.
    ssize_t n = ::pread(fd, buf, length, offset);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

int64_t read(int fd, void* buf, size_t length) {
  if (faulted(Call::Read, fd, nullptr)) return -1;
  for (;;) {
    ssize_t n = ::read(fd, buf, length);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool writeAt(int fd, const void* buf, size_t length, int64_t offset) {
  return writeSeamed(fd, buf, length, offset);
}

bool write(int fd, const void* buf, size_t length) { return writeSeamed(fd, buf, length, -1); }

int64_t copyRange(int in, int out, size_t length) {
  cutPoint(out);
  // Counted as a Write, though never partial. It may copy fewer bytes than asked, and with null
  // offsets both descriptors' file offsets advance.
  if (faulted(Call::Write, out, nullptr)) return -1;
  for (;;) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, length, 0);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool truncate(int fd, int64_t size) {
  cutPoint(fd);
  if (faulted(Call::Truncate, fd, nullptr)) return false;
  return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

bool flushData(int fd) {
  cutPoint(fd);
  if (faulted(Call::Flush, fd, nullptr)) return false;
  // simulatedFlush is true under a simulation, so the real fdatasync is skipped. fdatasync covers
  // data and size, and fsync in flushAll covers all metadata.
  return simulatedFlush(testing::Flush::Data, fd) || ::fdatasync(fd) == 0;
}

bool flushAll(int fd) {
  cutPoint(fd);
  if (faulted(Call::Flush, fd, nullptr)) return false;
  return simulatedFlush(testing::Flush::All, fd) || ::fsync(fd) == 0;
}

bool flushFileSystem(int fd) {
  cutPoint(fd);
  if (faulted(Call::Flush, fd, nullptr)) return false;
  // syncfs flushes the whole file system holding fd, not just this file.
  return simulatedFlush(testing::Flush::FileSystem, fd) || ::syncfs(fd) == 0;
}

bool fileSystemOf(int fd, uint64_t& out) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  // Under a simulation the simulated disk number replaces st_dev, so syncFileSystems counts one
  // flush per simulated disk.
  out = testing::g_powerCut ? static_cast<uint64_t>(testing::g_powerCut->diskOf(fd)) : static_cast<uint64_t>(st.st_dev);
  return true;
}

bool rename(const std::string& from, const std::string& to) {
  // `to` is reported as a name the rename may remove, because an existing target is replaced.
  cutPoint(-1, nullptr, AT_FDCWD, to.c_str());
  if (faulted(Call::Rename, -1, from.c_str()) || acrossDisks(from, to)) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool renameNoReplace(const std::string& from, const std::string& to) {
  cutPoint(-1);
  if (faulted(Call::Rename, -1, from.c_str()) || acrossDisks(from, to)) return false;
  // RENAME_NOREPLACE makes the call fail with EEXIST when `to` exists, so no name is removed and
  // none is reported.
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool link(const std::string& existing, const std::string& name) {
  cutPoint(-1);
  if (faulted(Call::Link, -1, name.c_str()) || acrossDisks(existing, name)) return false;
  return ::link(existing.c_str(), name.c_str()) == 0;
}

bool unlink(const std::string& path) {
  cutPoint(-1, nullptr, AT_FDCWD, path.c_str());
  if (faulted(Call::Unlink, -1, path.c_str())) return false;
  return ::unlink(path.c_str()) == 0;
}

bool unlinkAt(int dirFd, const char* name) {
  cutPoint(-1, nullptr, dirFd, name);
  if (faulted(Call::Unlink, -1, name)) return false;
  return ::unlinkat(dirFd, name, 0) == 0;
}

bool makeDirectory(const std::string& path) {
  cutPoint(-1);
  if (faulted(Call::MakeDirectory, -1, path.c_str())) return false;
  return ::mkdir(path.c_str(), 0777) == 0;
}

bool removeDirectory(const std::string& path) {
  cutPoint(-1, nullptr, AT_FDCWD, path.c_str());
  if (faulted(Call::RemoveDirectory, -1, path.c_str())) return false;
  return ::rmdir(path.c_str()) == 0;
}

void writeFailed(const std::string& file, const std::string& what) {
  // Allows a retry. writeAtOrRetry repeats the whole write at the same offset each time unhandled
  // returns, and stops only when writeAt succeeds.
  unhandled(Failure{FailureKind::Write, what + ": " + lastError(), file}, FailureOptions{.retry = true});
}

void writeAtOrRetry(int fd, const void* buf, size_t length, int64_t offset, const std::string& file,
                    const char* what) {
  while (!writeAt(fd, buf, length, offset)) writeFailed(file, what);
}

size_t openFileLimit() {
  struct rlimit limit;
  // 1024 is used when the limit cannot be read or is unlimited.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
  return static_cast<size_t>(limit.rlim_cur);
}

size_t raiseOpenFileLimit() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != limit.rlim_max) {
    // Raises the soft limit to the hard one; the result is whatever limit is in force afterwards.
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);  // a refusal leaves the limit as it was
  }
  return openFileLimit();
}

int64_t fileSize(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

bool facts(const std::string& path, FileFacts& out) {
  struct statx st;
  constexpr unsigned kWanted = STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BTIME | STATX_NLINK;
  // Flags 0 follow symbolic links, as stat does.
  if (::statx(AT_FDCWD, path.c_str(), 0, kWanted, &st) != 0) return false;
  // Example: 2 seconds and 5 nanoseconds give 2000000005.
  auto ns = [](const struct statx_timestamp& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
  out.stamp.inode = st.stx_ino;
  out.stamp.size = static_cast<int64_t>(st.stx_size);
  out.stamp.modified = ns(st.stx_mtime);
  // 0 when the file system reports no birth time.
  out.stamp.born = (st.stx_mask & STATX_BTIME) ? ns(st.stx_btime) : 0;
  // Rebuilds the device number from statx's major and minor parts, as stat's st_dev would give it.
  out.device = makedev(st.stx_dev_major, st.stx_dev_minor);
  out.links = st.stx_nlink;
  return true;
}

bool stamp(const std::string& path, FileStamp& out) {
  FileFacts f;
  if (!facts(path, f)) return false;
  // Only the stamp part of the facts is kept.
  out = f.stamp;
  return true;
}

std::string lastError() { return systemErrorText(errno); }

}  // namespace platform::fs::io

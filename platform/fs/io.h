// The system calls under the table engine, the journal, the memory-variable
// files and the directory code: opening, reading and writing, cutting,
// flushing, renaming, linking and deleting files and making and removing
// directories. What these layers change on disk goes through here, so that
// a test can make any of these calls fail (fault.h).
//
// Each call reports failure as the system does (false or -1, the reason in
// errno) and leaves the message to its caller, which knows what it was
// doing and for which file; only writeFailed and writeAtOrRetry below ask
// the operator themselves. Writes and positioned reads finish the whole
// transfer, going on after an interruption or a partial transfer.
// Descriptors are opened close-on-exec. The calls themselves allocate
// nothing.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::fs::io {

// ::open with O_CLOEXEC added: the descriptor, or -1.
int openFile(const std::string& path, int flags, mode_t mode = 0666);
// Closes a descriptor that was open (-1 is let through); false when the
// system reports a failure of writes that were pending.
bool closeFile(int fd);

// Bytes read; fewer than `length` only at the end of the file; -1 on error.
int64_t readAt(int fd, void* buf, size_t length, int64_t offset);
// One positioned read: bytes read, up to `length` (fewer at the end of the
// file, or when the system gives fewer), -1 on error. For a caller that
// reads more than it needs in case it is there, and reads what it needs of
// the rest with readAt.
int64_t readSomeAt(int fd, void* buf, size_t length, int64_t offset);
// From the descriptor's offset: bytes read, 0 at the end, -1 on error.
int64_t read(int fd, void* buf, size_t length);

// False when not every byte could be written (full disk included).
bool writeAt(int fd, const void* buf, size_t length, int64_t offset);
// The same at the descriptor's offset (the end for one opened to append).
bool write(int fd, const void* buf, size_t length);

// Up to `length` bytes from `in`'s offset to `out`'s inside the kernel: the
// bytes copied, 0 at the end of `in`, -1 on error (EXDEV, EINVAL, ENOSYS or
// EOPNOTSUPP: the file systems cannot; copy through a buffer instead).
// Counted as a write.
int64_t copyRange(int in, int out, size_t length);

bool truncate(int fd, int64_t size);

// Data and size of a file on disk (the name is its directory's business).
bool flushData(int fd);
// Everything of an open file or directory on disk (a directory: its names).
bool flushAll(int fd);
// Everything written to the file system that holds the open file.
bool flushFileSystem(int fd);
// Which file system holds an open file (its device number; under a
// simulated power cut, its disk there). False, the reason in errno, when
// the file cannot be looked at.
bool fileSystemOf(int fd, uint64_t& out);

bool rename(const std::string& from, const std::string& to);
// Refused (EEXIST) when `to` exists; EINVAL or ENOSYS where the file
// system cannot tell.
bool renameNoReplace(const std::string& from, const std::string& to);
bool link(const std::string& existing, const std::string& name);
bool unlink(const std::string& path);
bool unlinkAt(int dirFd, const char* name);
bool makeDirectory(const std::string& path);
bool removeDirectory(const std::string& path);

// Reports a failed write of `file` through platform::unhandled, offering
// Retry; returns when the operator chose Retry (the caller writes again).
void writeFailed(const std::string& file, const std::string& what);

// writeAt until it succeeds, asking through writeFailed after each failure.
void writeAtOrRetry(int fd, const void* buf, size_t length, int64_t offset, const std::string& file,
                    const char* what);

int64_t fileSize(int fd);  // -1 on error

// How many descriptors the process may have open at once (its soft limit).
size_t openFileLimit();
// Raises that limit as far as the system lets the process (its hard
// limit), and returns openFileLimit() then. A soft limit left low by a
// shell or a service is no reason for the run to stop short of files.
size_t raiseOpenFileLimit();

// What tells a file from another copy of it with the same name and bytes:
// its inode, size, last change of contents (nanoseconds since 1970) and
// birth (0 where the file system keeps none). A copy made over it in place
// keeps the inode but not the time of change (or, copied with its times,
// not the size and contents a run wrote); any other copy is another inode.
// The device is left out: after a restart some file systems (a removable
// disk, a logical volume, a subvolume) come back under another number.
struct FileStamp {
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified = 0;
  int64_t born = 0;
  bool operator==(const FileStamp&) const = default;
};
// False when the file cannot be looked at (reason in errno); a symbolic
// link is followed.
bool stamp(const std::string& path, FileStamp& out);

// A file's stamp with its device and its number of names (hard links),
// from the same one look-up; as stamp() otherwise.
struct FileFacts {
  FileStamp stamp;
  uint64_t device = 0;
  uint64_t links = 0;
};
bool facts(const std::string& path, FileFacts& out);

// What the system says of the current errno, for failure texts.
std::string lastError();

}  // namespace platform::fs::io

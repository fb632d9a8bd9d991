// A simulated power cut, for tests: what a run of the file layer (io.h)
// leaves on disk when the machine loses power at a given moment, as
// opposed to a killed process, whose writes the page cache still carries
// to the disk.
//
// While a PowerCut lives it keeps, for the tree under its root, what has
// reached the disk by a flush: each directory's names (by the inode of the
// directory) and each file's bytes (by its inode). Installing it takes
// the whole tree as on disk. Through io.h, a data flush of a file (or a
// full one) records its bytes as they are now; a full flush of a directory
// records its names; a flush of the file system records everything under
// the root. Nothing else is on disk: a file written since its last flush
// has its flushed bytes, a name made, renamed over or removed since its
// directory's last flush is as it was then, a file whose name reached the
// disk before any of its bytes is empty.
//
// At the cut (the nth file operation counted from the installation, or
// cut() called by the test) the process puts the tree back to that state
// and ends at once with kPowerCutExit; a write under way at that moment
// reaches the disk up to the end of the sector it begins in (a torn
// write). A file system that writes its directories ahead of the data (a
// journal of names committed on its own, as many do every few seconds)
// may instead keep every name as it is at the cut, with only the bytes of
// files back to their last flush (Lost::Data); a flush that orders data
// before a name it records is needed under both. A file whose inode outlives
// the cut keeps it, with its creation time and, as last flushed, its
// modification time (its bytes are written back into it); one whose inode
// is gone is made anew; hard links survive. A symbolic link is a name like
// any other, its text kept with its directory's names. A test runs the code
// under test in a child process and starts it again on what is left.
//
// Other disks: directory trees outside the root, each given as a file
// system of its own (an office whose firm directories are links to other
// disks). Each is kept and put back at the cut as the root is; a flush of
// the file system covers only the disk of the file it was asked for (a
// file outside every tree counts as on the root's), fileSystemOf() tells
// them apart as the system tells devices apart, and a rename or a hard
// link from one disk to another fails with EXDEV, as on real disks.
//
// Every call of io.h but the reads and closes is one operation, counted
// before it is carried out (the nth does not happen). One object at a
// time; it is installed while it lives.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform::fs::testing {

inline constexpr int kPowerCutExit = 86;

// A write under way: its bytes and where they go (-1: at the descriptor's
// offset).
struct PendingWrite {
  const void* data = nullptr;
  size_t length = 0;
  int64_t offset = -1;
};

enum class Flush { Data, All, FileSystem };

// What a cut loses of the changes made since their last flush.
enum class Lost {
  NamesAndData,  // names back to their last flush, bytes too
  Data,          // names as they are at the cut, bytes back to their last flush
};

class PowerCut {
 public:
  // `cutAt` > 0: the power goes at that operation; 0: only when cut() says.
  // `otherDisks`: directories outside `root`, each a disk of its own.
  explicit PowerCut(std::string root, int cutAt = 0, Lost lost = Lost::NamesAndData,
                    std::vector<std::string> otherDisks = {});
  ~PowerCut();
  PowerCut(const PowerCut&) = delete;
  PowerCut& operator=(const PowerCut&) = delete;

  // Operations counted so far.
  int operations() const;

  // The power goes now: the tree as on disk, the process ended.
  [[noreturn]] void cut();

  // Used by io.cpp: an operation about to be made on `fd` (`write` for a
  // write); `dirFd` and `removed` name what it may remove (an unlink's
  // name, a rename's target); and a flush that succeeded.
  void operation(int fd, const PendingWrite* write, int dirFd = AT_FDCWD, const char* removed = nullptr);
  void flushed(Flush kind, int fd);
  // The disk of an open file (0 the root's, then the other disks in their
  // order); and whether the names `from` and `to` lie on one disk (a name
  // need not exist: its directory is looked at).
  int diskOf(int fd) const;
  bool sameDisk(const std::string& from, const std::string& to) const;

 private:
  // Files and directories are known by an id of their own, not by the
  // inode, which the system gives again to a new file once the old one is
  // gone while the old one may still be what the disk holds.
  using Id = uint64_t;
  enum class Kind { File, Directory, Link };
  struct Name {
    Id id;
    Kind kind;
    std::string leadsTo;  // a link's text
  };
  using Names = std::map<std::string, Name>;
  struct Disk {
    std::string path;  // as given
    std::string real;  // without links, for telling which disk a name is on
    Id id = 0;         // of its top directory
  };

  Id idOf(ino_t inode);
  void recordTree(int dirFd, Id id, bool contents = true);
  void recordDisk(const Disk& disk, bool contents = true);
  void recordNames(int dirFd, Names& names);
  void recordFile(int fd, Id id);
  int diskOfReal(const std::string& real) const;
  [[noreturn]] void cutLocked(int fd, const PendingWrite* write);
  void rebuild(const std::string& dir, Id id, std::map<Id, std::string>& made, const std::string& held);

  mutable std::mutex mutex_;
  std::string root_;
  std::vector<Disk> disks_;  // the root's first
  int cutAt_;
  Lost lost_;
  int operations_ = 0;
  Id nextId_ = 1;
  std::map<ino_t, Id> live_;           // the id of each inode now in use
  std::map<Id, Names> directories_;    // what reached the disk
  std::map<Id, std::string> files_;
  std::map<Id, struct timespec> times_;  // modification times, as last flushed
};

// The installed object, or nullptr. Read by io.cpp.
extern PowerCut* g_powerCut;

}  // namespace platform::fs::testing

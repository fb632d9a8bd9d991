// Faults for tests: the calls of io.h made to fail on purpose, so that a
// test can show what a full disk, a short write, a failed flush or a failed
// rename does to the data, without killing a process.
//
// The calls are counted per kind from the moment a Faults object is
// installed; a fault names the kind and the count of the call it meets,
// among all calls of the kind or those on one file.
// Without an installed object each call costs one test of a pointer. One
// object at a time; it is installed while it lives. Calls from helper
// threads are counted too, in the order they arrive.
#pragma once

#include <cerrno>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace platform::fs::testing {

enum class Call {
  Open,   // openFile
  Read,   // readAt, read
  Write,  // writeAt, write
  Truncate,
  Flush,  // flushData, flushAll, flushFileSystem
  Rename,
  Link,
  Unlink,  // unlink, unlinkAt
  MakeDirectory,
  RemoveDirectory,
};
inline constexpr int kCallKinds = 10;

struct Fault {
  Call call = Call::Write;
  int nth = 1;           // the nth call of that kind, counted from 1
  int error = ENOSPC;    // the errno it fails with
  bool partial = false;  // a write puts the first half of its bytes on disk before it fails
  bool lasting = false;  // every later call of the kind fails the same way (a disk that stays full)
  // When not empty, only calls on a file whose host path ends in this are
  // counted for the fault ("konwersja.jrn": the journal's writes).
  std::string file = {};
};

class Faults {
 public:
  // `watch`, when given, is called before each counted call with its kind
  // and count (a test may end the process there).
  explicit Faults(std::vector<Fault> faults, std::function<void(Call, int)> watch = {});
  ~Faults();
  Faults(const Faults&) = delete;
  Faults& operator=(const Faults&) = delete;

  // Calls of the kind seen so far, and how many calls were made to fail.
  int calls(Call call) const;
  int failed() const;
  // Calls counted so far for the i-th fault (of its kind and file).
  int counted(size_t fault) const;
  // The host path of the file the first failed call was made on (empty
  // when none failed, or the name could not be found).
  std::string firstFailedFile() const;
  // No more failures from now on (the operator made room on the disk).
  void clear();

  // What the next call of the kind is to do: 0 to go ahead, or the errno to
  // fail with (`partial` set for half a write first). `fd` or `path` name
  // the file. Used by io.cpp.
  int meet(Call call, int fd, const char* path, bool& partial);

 private:
  struct Armed {
    Fault fault;
    int seen = 0;  // calls counted for it
  };
  mutable std::mutex mutex_;
  std::vector<Armed> faults_;
  std::function<void(Call, int)> watch_;
  int counts_[kCallKinds] = {};
  int failed_ = 0;
  std::string firstFailedFile_;
};

// The installed object, or nullptr. Read by io.cpp.
extern Faults* g_faults;

}  // namespace platform::fs::testing

// An exclusive hold on a directory: one holder at a time, for a job that
// must not run twice at once on the files of one directory.
//
// The hold is an flock() lock on a read-only descriptor of the directory
// itself, so no file is made for it, and the kernel lets it go when the
// holder's process ends in any way (kill -9 included): a hold is never
// left behind. It belongs to the open descriptor, so a second take of the
// same directory is refused while the first stands, in another process or
// in this one. It is unrelated to the byte-range locks the table engine and
// the memory-variable files take on the files inside the directory: neither
// kind waits for or refuses the other. The descriptor is closed in programs
// the process starts, so they do not carry the hold.
#pragma once

#include <string_view>

namespace platform::fs {

class DirectoryLock {
 public:
  enum class Outcome {
    Taken,          // held by this object until it is destroyed
    HeldElsewhere,  // another holder has it
    Unsupported,    // the directory cannot be opened, or its file system keeps no such locks
  };

  // One attempt, without waiting. `dir` is a program name ("" or "." for
  // the working directory).
  static DirectoryLock take(std::string_view dir);

  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  ~DirectoryLock();  // lets the hold go

  Outcome outcome() const { return outcome_; }
  bool taken() const { return outcome_ == Outcome::Taken; }

 private:
  DirectoryLock(int fd, Outcome outcome) : fd_(fd), outcome_(outcome) {}
  int fd_;
  Outcome outcome_;
};

}  // namespace platform::fs

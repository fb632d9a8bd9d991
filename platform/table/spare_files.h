// Spare files: the files that replacements take the names from are not
// deleted but kept, under numbers in a directory of their own, and used
// again for the next new files. Making and deleting thousands of files
// costs more than moving them (some file systems look past every file freed
// in the last half minute for each file they make, or erase freed blocks on
// the device at once).
//
// For runs of many rewrites (rewrite.h): a rewrite given the spares keeps
// there the files whose names replace() gives to the new files, and makes
// its next new files of them. A file that has a name outside the spare
// directory is never kept nor given: writing into it would change what
// that other name holds.
#pragma once

#include <string>
#include <vector>

namespace platform::table {

class SpareFiles {
 public:
  // Keeps spares in directory `dir`, made, and emptied of what a run before
  // left there. Only a real directory is used, never one reached through a
  // symbolic link; without one nothing is kept and no spare is given.
  explicit SpareFiles(const std::string& dir);

  // Deletes the spares and the directory, as far as it can (it never fails,
  // and does not flush).
  ~SpareFiles();
  SpareFiles(const SpareFiles&) = delete;
  SpareFiles& operator=(const SpareFiles&) = delete;

  // Keeps the file at `path`, about to lose its name, as a spare. It is not
  // given before settle(): until the rename that takes its name reaches the
  // disk, the disk may still hold it under that name, and a crash would
  // bring it back there with another table's bytes written into it.
  void keep(const std::string& path);

  // The file system that holds `flushed` (a directory) has just been
  // flushed to disk: the spares kept before, when they lie on it, may be
  // given from now on.
  void settle(const std::string& flushed);

  // Gives a spare file the name `path`; false when there is none to give.
  bool take(const std::string& path);

  // Deletes the spare directory `dir` with every file in it (also one that
  // a run ended abruptly left behind), then flushes its removal to disk. A
  // run of rewrites calls it, once it keeps no spares there any more,
  // before it records that it has finished: a later run then has no reason
  // to look for the directory. A file or the directory that cannot be
  // deleted goes to platform::unhandled naming the directory (Retry, or
  // Default: left where it is).
  static void remove(const std::string& dir);

 private:
  std::string dir_;                  // empty: not kept
  std::vector<std::string> kept_;    // spare files whose old names may still be on disk
  std::vector<std::string> free_;    // spare files that may be given
  unsigned next_ = 0;                // number of the next one
};

}  // namespace platform::table

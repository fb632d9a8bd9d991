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
// that other name holds. Spares lie on one file system, and only files on
// it are kept and given: the rename that gives a spare a name cannot cross
// to another disk (a firm directory linked to one). Nor is a file given
// before the rename that took its old name is on disk (flushed() says
// when): until then a power cut would give the old name back to a file
// already written over.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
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

  // Keeps the file at `path`, about to lose its name, as a spare: not one
  // on another file system, nor (unless the process is root) one of
  // another user.
  void keep(const std::string& path);

  // A flush of the file system that holds directory `dir` has returned:
  // the renames that took the names of the files kept so far are on disk
  // when the spares lie on that file system, and those files may be given.
  void flushed(const std::string& dir);

  // Gives a spare file the name `path` and returns its size; none when
  // there is no spare to give, or the directory of `path` lies on another
  // file system (looked at once per directory; the spares stay). The
  // caller writes `size` bytes over it, and cuts it when it is longer: the
  // spare given is the longest one not longer than that, else the
  // shortest, so that few are cut (a cut frees blocks, only for the next
  // writes to take them again).
  std::optional<int64_t> take(const std::string& path, int64_t size);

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
  dev_t device_ = 0;                 // of the file system dir_ lies on
  // Whether a directory's files may be given spares (it lies on device_),
  // for the directories looked at so far.
  std::map<std::string, bool> directories_;
  bool onSpareDisk(const std::string& dir);
  struct Spare {
    std::string path;
    int64_t size;
  };
  std::vector<Spare> kept_;                  // spare files there, their old names maybe not yet gone on disk
  std::multimap<int64_t, std::string> free_;  // spare files there to give, by size
  unsigned next_ = 0;                // number of the next one
};

}  // namespace platform::table

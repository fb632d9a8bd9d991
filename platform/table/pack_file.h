// The file a pack writes the packed table into, beside the table file, and
// then puts in the table file's place by a rename: the table's name holds
// either the old file whole or the packed one whole, whenever the process
// ends.
//
// It is the table file's beside file (platform/fs/beside.h: a fixed hidden
// name in the directory of the file a symbolic link names), so a file left
// behind by a pack that ended abruptly is never taken for the table, and the
// next pack of the table makes it anew. A table file that also has another
// name keeps its old contents under that name.
//
// From its creation the file holds the exclusive open lock of a table, so
// that at the moment it takes the table's name, and afterwards, nobody else
// can open it.
//
// Failures (the file cannot be made, locked, flushed or renamed) go to
// platform::unhandled naming the file; the table file is then as it was.
#pragma once

#include <string>

#include "platform/fs/beside.h"

namespace platform::table {

class PackFile {
 public:
  // Makes the packed file for the table file `table`, writing over
  // (removing) one that an earlier pack left behind.
  explicit PackFile(const std::string& table);
  // Closes and removes the file, unless it took the table file's place.
  ~PackFile() = default;
  PackFile(const PackFile&) = delete;
  PackFile& operator=(const PackFile&) = delete;

  int fd() const { return file_.fd(); }
  const std::string& path() const { return file_.path(); }

  // Flushes the file to disk and renames it over the table file. The caller
  // takes over the descriptor, with its lock, and then makes the rename
  // durable with fs::durable::syncDirectory(directory()).
  int replaceTable();
  const std::string& directory() const { return file_.directory(); }

 private:
  fs::BesideFile file_;
};

}  // namespace platform::table

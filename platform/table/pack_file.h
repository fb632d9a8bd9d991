// The file a pack writes the packed table into, beside the table file, and
// then puts in the table file's place by a rename: the table's name holds
// either the old file whole or the packed one whole, whenever the process
// ends.
//
// Its name is the table file's name with a "." before it and ".pack" after
// it, in the same directory (the file a symbolic link names, when the table
// file is one). Listings skip names starting with ".", and no open of a
// table looks for this name, so a file left behind by a pack that ended
// abruptly is never taken for the table; the next pack of the table makes
// it anew.
//
// From its creation the file holds the exclusive open lock of a table, so
// that at the moment it takes the table's name, and afterwards, nobody else
// can open it. It gets the table file's permissions and, where allowed, its
// owner and group.
//
// Failures (the file cannot be made, locked, flushed or renamed) go to
// platform::unhandled naming the file; the table file is then as it was.
#pragma once

#include <string>

namespace platform::table {

// The name of the packed file for the table file at host path `table`.
std::string packFileFor(const std::string& table);

class PackFile {
 public:
  // Makes the packed file for the table file `table`, open as `tableFd`,
  // writing over (removing) one that an earlier pack left behind.
  PackFile(const std::string& table, int tableFd);
  // Closes and removes the file, unless it took the table file's place.
  ~PackFile();
  PackFile(const PackFile&) = delete;
  PackFile& operator=(const PackFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // Flushes the file to disk and renames it over the table file. The caller
  // takes over the descriptor, with its lock, and then makes the rename
  // durable with fs::durable::syncDirectory(directory()).
  int replaceTable();
  const std::string& directory() const { return dir_; }

 private:
  std::string target_;  // the table file that the rename replaces
  std::string dir_;
  std::string path_;
  int fd_ = -1;
};

}  // namespace platform::table

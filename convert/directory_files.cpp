/*
 * Lists one directory once, keeping each regular file, link and entry of unknown type under its
 * lower-case name with one spelling on disk, plus every exact spelling. has() and indexFile()
 * answer from these two sets instead of asking the file system again. indexFile adds each file it
 * creates to both, so a second request for the same name finds it.
 */
#include "convert/directory_files.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "platform/failure/failure.h"
#include "platform/fs/beside.h"
#include "platform/fs/io.h"
#include "platform/fs/path.h"
#include "platform/runtime/strings.h"

namespace convert {

using platform::runtime::lower;

DirectoryFiles::DirectoryFiles(std::string_view prefix) : prefix_(lower(prefix)) {
  // Backslashes throughout, the same way indexFile turns the directory part of a name, so the two
  // compare as plain strings.
  for (char& c : prefix_)
    if (c == '/') c = '\\';
  if (!prefix.empty()) {
    dir_ = platform::fs::resolve(prefix);
    if (!dir_.empty() && dir_.back() != '/') dir_ += '/';
  }
  DIR* d = ::opendir(dir_.empty() ? "." : dir_.c_str());
  if (!d) return;  // a missing directory: every name is missing
  while (dirent* e = ::readdir(d)) {
    // Directories and other special entries are skipped; DT_UNKNOWN stays because some file
    // systems report no type.
    if (e->d_type != DT_REG && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
    // emplace keeps the first spelling met when two names differ only in case.
    names_.emplace(lower(e->d_name), e->d_name);
    exact_.emplace(e->d_name);
  }
  ::closedir(d);
}

bool DirectoryFiles::has(std::string_view fileName) const { return names_.count(lower(fileName)) != 0; }

std::string DirectoryFiles::indexFile(std::string_view name, const std::string& table) {
  const size_t sep = name.find_last_of("\\/");
  const size_t base = sep == std::string_view::npos ? 0 : sep + 1;
  std::string dir = lower(name.substr(0, base));
  for (char& c : dir)
    if (c == '/') c = '\\';
  // E.g. prefix "dorv3\" and name "DORV3/x": the directory part lowers to "dorv3\" and is answered
  // here; any other directory goes to fs::resolve.
  if (dir != prefix_) return platform::fs::resolve(name);
  const std::string_view fileName = name.substr(base);
  // The name as asked wins over another spelling of it, as in fs::resolve.
  std::string asked(fileName);
  if (exact_.count(asked)) return dir_ + asked;
  auto it = names_.find(lower(fileName));
  if (it != names_.end()) return dir_ + it->second;
  std::string path = dir_ + std::string(fileName);
  int fd = platform::fs::io::openFile(path, O_WRONLY | O_CREAT);
  if (fd < 0)
    platform::unhandled(platform::Failure{platform::FailureKind::Open,
                                          std::string("nie mo~zna utworzy~c indeksu: ") + platform::fs::io::lastError(), path});
  // As far as the system allows; a file of the process's own is of use too.
  struct stat st;
  // If the table cannot be stat'ed, the new file keeps the owner and mode it was created with.
  if (::stat(table.c_str(), &st) == 0) platform::fs::takeOwnerAndMode(fd, st);
  platform::fs::io::closeFile(fd);
  names_.emplace(lower(fileName), asked);
  exact_.insert(asked);
  return path;
}

}  // namespace convert

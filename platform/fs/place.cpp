#include "platform/fs/place.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>

namespace platform::fs {

namespace {

std::string hostName(std::string_view name) {
  std::string host = resolve(name);
  return host.empty() ? std::string(".") : host;
}

// Whether the directory at `host` (lstat'ed as `st`) is the root of a
// mount. The system says so where it can; elsewhere a directory on another
// device than its parent's, or its own parent (the root), is one. A bind
// mount of a directory of the same file system shows only the first way.
bool mountRoot(const std::string& host, const struct stat& st) {
  struct statx sx;
  if (::statx(AT_FDCWD, host.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) == 0 &&
      (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
    return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  struct stat parent;
  if (::stat((host + "/..").c_str(), &parent) != 0) return false;
  return parent.st_dev != st.st_dev || parent.st_ino == st.st_ino;
}

}  // namespace

Place placeOf(std::string_view name) {
  Place p;
  const std::string host = hostName(name);
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) return p;
  p.id = identityOf(st);
  if (S_ISLNK(st.st_mode)) {
    p.kind = Place::Kind::Link;
  } else if (S_ISDIR(st.st_mode)) {
    p.kind = Place::Kind::Directory;
    p.mountPoint = mountRoot(host, st);
  } else {
    p.kind = Place::Kind::Other;
  }
  return p;
}

std::vector<std::string> subdirectoriesOf(std::string_view dir) {
  std::vector<std::string> out;
  const std::string host = hostName(dir);
  DIR* d = ::opendir(host.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool directory = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      directory = ::lstat((host + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (directory) out.push_back(name);
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> entriesOf(std::string_view dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(hostName(dir).c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") out.push_back(name);
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

std::string fullPathOf(std::string_view name) {
  char buf[PATH_MAX];
  const std::string host = hostName(name);
  struct stat st;
  if (::realpath(host.c_str(), buf) == nullptr || ::stat(buf, &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return buf;
}

}  // namespace platform::fs

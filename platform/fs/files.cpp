#include "platform/fs/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "platform/fs/beside.h"
#include "platform/fs/durable.h"
#include "platform/fs/io.h"
#include "platform/fs/path.h"

namespace platform::fs {

namespace {

// Splits a mask into its directory (host spelling; "." for none) and the
// pattern of its last component.
void splitMask(std::string_view mask, std::string& dir, std::string& pattern) {
  size_t sep = mask.find_last_of("\\/");
  if (sep == std::string_view::npos) {
    dir.assign(1, '.');
    pattern = std::string(mask);
    return;
  }
  pattern = std::string(mask.substr(sep + 1));
  dir = sep == 0 ? std::string("/") : resolve(mask.substr(0, sep));
  if (dir.empty()) dir.assign(1, '.');
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

bool sameChar(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool match(std::string_view name, std::string_view mask) {
  if (mask.empty()) return name.empty();
  char m = mask.front();
  if (m == '*') {
    for (size_t skip = 0; skip <= name.size(); ++skip)
      if (match(name.substr(skip), mask.substr(1))) return true;
    return false;
  }
  if (name.empty()) return m == '?' && match(name, mask.substr(1));  // "?" may match nothing at the end
  if (m == '?' || sameChar(m, name.front())) return match(name.substr(1), mask.substr(1));
  return false;
}

// Reads the whole of `in` into `out`; false on a read or write failure.
bool pump(int in, int out, std::uint64_t& bytes) {
  char buf[1 << 16];
  for (;;) {
    int64_t n = io::read(in, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0 || !io::write(out, buf, static_cast<size_t>(n))) return false;
    bytes += static_cast<std::uint64_t>(n);
  }
}

}  // namespace

bool matchesMask(std::string_view name, std::string_view mask) {
  if (match(name, mask)) return true;
  // A mask ending in ".*" also takes names without an extension.
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
    return match(name, mask.substr(0, mask.size() - 2));
  return false;
}

std::vector<DirEntry> listDirectory(std::string_view mask, bool withDirectories) {
  std::string dir, pattern;
  splitMask(mask, dir, pattern);
  std::vector<DirEntry> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    bool dots = name == "." || name == "..";
    if (name[0] == '.' && !dots) continue;  // hidden
    if (!matchesMask(name, pattern)) continue;
    struct stat st;
    if (::lstat(join(dir, name).c_str(), &st) != 0) continue;
    DirEntry entry;
    if (S_ISDIR(st.st_mode)) {
      if (!withDirectories) continue;
      entry.attributes = "D";
    } else if (S_ISREG(st.st_mode)) {
      entry.size = static_cast<std::uint64_t>(st.st_size);
      if (!(st.st_mode & S_IWUSR)) entry.attributes = "R";
    } else {
      continue;  // links, devices, sockets: outside what a listing shows
    }
    entry.name = std::move(name);
    struct tm t;
    if (::localtime_r(&st.st_mtime, &t)) {
      entry.year = t.tm_year + 1900;
      entry.month = t.tm_mon + 1;
      entry.day = t.tm_mday;
      entry.hour = t.tm_hour;
      entry.minute = t.tm_min;
      entry.second = t.tm_sec;
    }
    out.push_back(std::move(entry));
  }
  ::closedir(d);
  auto rank = [](const std::string& n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
  std::sort(out.begin(), out.end(), [&](const DirEntry& a, const DirEntry& b) {
    if (rank(a.name) != rank(b.name)) return rank(a.name) < rank(b.name);
    return a.name < b.name;
  });
  return out;
}

std::vector<NamedDirectory> directoriesMatching(std::string_view mask) {
  std::string dir, pattern;
  splitMask(mask, dir, pattern);
  std::vector<NamedDirectory> out;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name[0] == '.' || !matchesMask(name, pattern)) continue;  // hidden, "." and ".."
    struct stat st;
    if (::stat(join(dir, name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    out.push_back({std::move(name), identityOf(st)});
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(), [](const NamedDirectory& a, const NamedDirectory& b) { return a.name < b.name; });
  return out;
}

std::optional<std::uint64_t> copyFile(std::string_view from, std::string_view to, BesideFile::Link link) {
  std::string src = resolve(from), dst = resolve(to);
  int in = io::openFile(src, O_RDONLY);
  if (in < 0) return std::nullopt;
  // The file the copy replaces. Given a file of its own, a link is not the
  // source, whatever it leads to, nor is another name of the source: only
  // the source's own name is.
  const bool own = link == BesideFile::Link::Replaced;
  struct stat st, tst;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode) ||
      ((own ? ::lstat(dst.c_str(), &tst) : ::stat(dst.c_str(), &tst)) == 0 && tst.st_dev == st.st_dev &&
       tst.st_ino == st.st_ino && !(own && hasOtherNames(tst)))) {
    io::closeFile(in);
    return std::nullopt;
  }
  // The copy is written beside the target and renamed over it only when
  // whole: a copy that fails midway (a full disk, a read error) leaves the
  // old target as it was, and a target with another name keeps its
  // contents under that name.
  BesideFile out;
  if (!out.open(dst, 0666, link)) {
    io::closeFile(in);
    return std::nullopt;
  }
  std::uint64_t bytes = 0;
  bool ok = pump(in, out.fd(), bytes);
  io::closeFile(in);
  if (ok) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ok = ::fchmod(out.fd(), st.st_mode & 0777) == 0 && ::futimens(out.fd(), times) == 0;
  }
  // On disk before it takes the target's name: after a power cut the name
  // must not hold an empty file where the old one stood.
  if (!ok || (!out.replaceTarget() && !out.replaced())) return std::nullopt;
  return bytes;
}

bool moveFile(std::string_view from, std::string_view to) {
  std::string src = resolve(from), dst = resolve(to);
  if (io::renameNoReplace(src, dst)) return true;
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without the no-replace rename: a hard link fails just
    // the same when the target exists.
    if (!io::link(src, dst)) return false;
    if (io::unlink(src)) return true;
    io::unlink(dst);
    return false;
  }
  if (errno != EXDEV) return false;
  struct stat st;
  if (::lstat(dst.c_str(), &st) == 0) return false;
  if (!copyFile(src, dst)) return false;
  // The copy's name must be on disk before the source goes (a pulled stick
  // or a power cut in between would otherwise lose the file).
  if (durable::flushDirectory(durable::directoryOf(dst)) && io::unlink(src)) return true;
  io::unlink(dst);  // the source stays: keep one copy, not two
  return false;
}

bool deleteFile(std::string_view name) {
  std::string path = resolve(name);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return io::unlink(path);
}

int deleteMatching(std::string_view mask) {
  std::string dir, pattern;
  splitMask(mask, dir, pattern);
  int n = 0;
  for (const DirEntry& e : listDirectory(mask, false))
    if (io::unlink(join(dir, e.name))) ++n;
  return n;
}

int makeDirectory(std::string_view name) {
  std::string path = resolve(name);
  if (path.empty()) return -ENOENT;
  return io::makeDirectory(path) ? 0 : -errno;
}

bool removeDirectory(std::string_view name) {
  std::string path = resolve(name);
  return !path.empty() && io::removeDirectory(path);
}

std::string currentDirectory() {
  std::string buf(4096, '\0');
  if (!::getcwd(buf.data(), buf.size())) return {};
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

bool changeDirectory(std::string_view name) {
  std::string path = resolve(name);
  return !path.empty() && ::chdir(path.c_str()) == 0;
}

}  // namespace platform::fs

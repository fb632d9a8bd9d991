#include "platform/fs/path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/fs/io.h"

namespace platform::fs {

namespace {

// The entry of `dir` whose name equals `want` without regard to case; an
// exact match wins over a case-insensitive one. Empty when none. The exact
// spelling is tried first with one stat, so the directory is listed only for
// a name spelt in another case (offices hold thousands of files per firm).
std::string findEntry(const std::string& dir, const std::string& want) {
  struct stat st;
  std::string exact = dir.empty() ? want : (dir == "/" ? dir + want : dir + "/" + want);
  if (::lstat(exact.c_str(), &st) == 0) return want;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = readdir(d)) {
    if (want == e->d_name) {
      found = want;
      break;
    }
    if (found.empty() && strcasecmp(want.c_str(), e->d_name) == 0) found = e->d_name;
  }
  closedir(d);
  return found;
}

// The host spelling of `name` ("/" between components, blanks at the end
// gone), each component looked up in its directory when `lookUp` says so,
// else taken as it is.
std::string hostPath(std::string_view name, bool lookUp) {
  std::string in(name);
  while (!in.empty() && in.back() == ' ') in.pop_back();
  for (char& c : in)
    if (c == '\\') c = '/';

  std::string out;
  size_t pos = 0;
  if (!in.empty() && in[0] == '/') {
    out.assign(1, '/');
    pos = 1;
  }
  bool missing = !lookUp;  // once a component is missing, later ones cannot exist
  while (pos <= in.size()) {
    size_t slash = in.find('/', pos);
    if (slash == std::string::npos) slash = in.size();
    std::string comp = in.substr(pos, slash - pos);
    if (!comp.empty()) {
      std::string dir = out;
      if (!dir.empty() && dir.back() == '/' && dir.size() > 1) dir.pop_back();
      std::string actual;
      if (!missing && comp != "." && comp != "..") actual = findEntry(dir, comp);
      if (actual.empty()) {
        actual = comp;
        if (comp != "." && comp != "..") missing = true;
      }
      out += actual;
    }
    if (slash < in.size()) {
      if (!out.empty() && out.back() != '/') out += '/';
    }
    pos = slash + 1;
  }
  return out;
}

}  // namespace

std::string resolve(std::string_view name) {
  // A name spelt as on disk all the way is found with one look-up: every
  // component of it then exists as spelt, which is what the look-up of
  // each would find.
  std::string asSpelt = hostPath(name, false);
  struct stat st;
  if (!asSpelt.empty() && ::lstat(asSpelt.c_str(), &st) == 0) return asSpelt;
  return hostPath(name, true);
}

int openResolved(std::string_view name, int flags, std::string& path) {
  path = hostPath(name, false);
  if (!path.empty()) {
    const int fd = io::openFile(path, flags);
    if (fd >= 0 || (errno != ENOENT && errno != ENOTDIR)) return fd;
  }
  const int missing = errno;
  std::string found = hostPath(name, true);
  if (found == path && !path.empty()) {
    errno = missing;
    return -1;
  }
  path = std::move(found);
  return io::openFile(path, flags);
}

bool exists(std::string_view name) {
  struct stat st;
  return ::stat(resolve(name).c_str(), &st) == 0;
}

bool isFile(std::string_view name) {
  struct stat st;
  return ::stat(resolve(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(std::string_view name) {
  struct stat st;
  return ::stat(resolve(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isLink(std::string_view name) {
  struct stat st;
  return ::lstat(resolve(name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

namespace {

// stat() of a program name; the empty name is the working directory.
bool statName(std::string_view name, struct stat& st) {
  std::string host = resolve(name);
  return ::stat(host.empty() ? "." : host.c_str(), &st) == 0;
}

bool sameId(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

FileIdentity identityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<FileIdentity> identityOf(std::string_view name) {
  struct stat st;
  if (!statName(name, st)) return std::nullopt;
  return identityOf(st);
}

bool sameFile(std::string_view a, std::string_view b) {
  struct stat sa, sb;
  return statName(a, sa) && statName(b, sb) && sameId(sa, sb);
}

std::vector<FileIdentity> directoryChain(std::string_view name) {
  std::vector<FileIdentity> chain;
  struct stat st;
  if (!statName(name, st) || !S_ISDIR(st.st_mode)) return chain;
  std::string up = resolve(name);
  if (up.empty()) up.assign(1, '.');
  for (;;) {
    chain.push_back(identityOf(st));
    up += "/..";
    struct stat parent;
    if (::stat(up.c_str(), &parent) != 0 || sameId(parent, st)) return chain;  // the root is its own parent
    st = parent;
  }
}

bool isSameOrAbove(std::string_view outer, std::string_view inner) {
  struct stat so;
  if (!statName(outer, so) || !S_ISDIR(so.st_mode)) return false;
  const std::vector<FileIdentity> chain = directoryChain(inner);
  return std::find(chain.begin(), chain.end(), identityOf(so)) != chain.end();
}

std::string withDefaultExtension(std::string_view name, std::string_view ext) {
  std::string s(name);
  size_t sep = s.find_last_of("\\/");
  size_t base = sep == std::string::npos ? 0 : sep + 1;
  if (s.find('.', base) == std::string::npos) s += ext;
  return s;
}

}  // namespace platform::fs

#include "maintenance/backup.h"

#include <fcntl.h>

#include <cctype>

#include "platform/console/console.h"
#include "platform/failure/failure.h"
#include "platform/fs/io.h"
#include "platform/fs/path.h"
#include "platform/memvar/store.h"
#include "platform/runtime/strings.h"
#include "platform/shell/shell.h"

namespace maintenance {

namespace {

namespace console = platform::console;
namespace fs = platform::fs;
namespace io = platform::fs::io;

std::string& startDirectory() {
  static std::string dir;
  return dir;
}

const char* const kEveryFile = ".*";
constexpr console::Millis kPauseAfterCopy = 1000;

struct Archiver {
  const char* program;    // looked for under CKATGLOWNY
  long moreThanKb;        // free memory it needs
  const char* extension;  // of the archive's first file
  char volumeLetter;      // its volumes: "." + this letter + two digits
};
constexpr Archiver kArchivers[] = {
    {"RAR.EXE", 399, ".rar", 'r'},
    {"ARJ.EXE", 250, ".arj", 'a'},
};

// What an archive's files are renamed to while the new archive is made:
// the name + the first of these suffixes that no file of the archive has
// yet.
const char* const kAsideSuffix = ".old";
constexpr int kAsideTries = 100;

// Whether `pattern` occurs in `name`, each "?" standing for any one
// character, letter case counting.
bool occursIn(std::string_view pattern, std::string_view name) {
  if (pattern.size() > name.size()) return false;
  for (size_t at = 0; at + pattern.size() <= name.size(); ++at) {
    size_t k = 0;
    while (k < pattern.size() && (pattern[k] == '?' || pattern[k] == name[at + k])) ++k;
    if (k == pattern.size()) return true;
  }
  return false;
}

bool selected(std::string_view name, const std::vector<std::string>& patterns) {
  for (const std::string& p : patterns)
    if (p == kEveryFile || occursIn(p, name)) return true;
  return false;
}

// The path of `dir` below the source root: "" for the root, "\" + names below it.
std::string relativeToStart(std::string_view dir) {
  const std::string& start = startDirectory();
  if (dir.size() >= start.size() && dir.substr(0, start.size()) == start) return std::string(dir.substr(start.size()));
  return {};
}

// A listed name that holds "\" (a legal name on this platform) would be
// read as a path, possibly one leading out of the tree: such an entry is
// passed over by every walk here.
bool plainName(std::string_view name) { return name.find('\\') == std::string_view::npos; }

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A directory path for an identity test: the empty path, which the walk
// puts before "\" + name, is the root there, not the working directory.
std::string asDirectory(std::string_view path) { return path.empty() ? std::string("\\") : std::string(path); }

// A path as the archiver receives it: the host spelling, and never
// something that could pass for a switch.
std::string archiverPath(std::string_view path) {
  std::string host = fs::resolve(path);
  if (host.empty()) host.assign(1, '.');
  if (host[0] == '-') host = "./" + host;
  return host;
}

std::string ckatglowny() {
  const platform::memvar::Value& v = platform::memvar::get("CKATGLOWNY");
  if (!v.isText())
    platform::unhandled(platform::Failure{platform::FailureKind::Type, "zmienna CKATGLOWNY nie zawiera tekstu", ""});
  return v.text();
}

// Whether `name` is one of the files of the archive `base` (the archive's
// name without directory and extension): base + the archiver's extension,
// or one of its volumes, base + "." + the volume letter + two digits.
// Letter case does not count, as everywhere in file names.
bool archiveFile(const Archiver& a, std::string_view base, std::string_view name) {
  if (name.size() != base.size() + 4 || !sameLetters(name.substr(0, base.size()), base)) return false;
  const std::string_view ext = name.substr(base.size());
  if (sameLetters(ext, a.extension)) return true;
  return ext[0] == '.' && std::tolower(static_cast<unsigned char>(ext[1])) == a.volumeLetter && isDigit(ext[2]) &&
         isDigit(ext[3]);
}

// The files of the archive `target` (path and base name) that exist now,
// as program paths.
std::vector<std::string> archiveFiles(const Archiver& a, const std::string& target) {
  const size_t sep = target.find_last_of("\\/");
  const std::string dir = sep == std::string::npos ? std::string() : target.substr(0, sep + 1);
  const std::string base = target.substr(dir.size());
  std::vector<std::string> files;
  for (const fs::DirEntry& e : fs::listDirectory(dir + "*", false))
    if (archiveFile(a, base, e.name)) files.push_back(dir + e.name);
  return files;
}

// Whether the file `name` holds no bytes.
bool isEmpty(const std::string& name) {
  const int fd = io::openFile(fs::resolve(name), O_RDONLY);
  const bool empty = fd >= 0 && io::fileSize(fd) == 0;
  io::closeFile(fd);
  return empty;
}

// The old archive while a new one is made: its files renamed aside in their
// own directory, so that a failed run can put them back.
class OldArchive {
 public:
  // Renames `files` aside; false (with nothing renamed) when a free name
  // cannot be found or a rename is refused.
  bool setAside(const std::vector<std::string>& files) {
    for (int n = 0; n < kAsideTries && suffix_.empty(); ++n) {
      std::string s = kAsideSuffix + (n == 0 ? std::string() : std::to_string(n));
      bool free = true;
      for (const std::string& f : files) free = free && !fs::exists(f + s);
      if (free) suffix_ = s;
    }
    if (suffix_.empty()) return false;
    for (const std::string& f : files) {
      if (!fs::moveFile(f, f + suffix_)) {
        putBack();
        return false;
      }
      files_.push_back(f);
    }
    return true;
  }
  // The new archive stands: the old one goes.
  void remove() {
    for (const std::string& f : files_) fs::deleteFile(f + suffix_);
    files_.clear();
  }
  // The new archive failed: what the archiver left of it goes, and the old
  // one takes its names again. Without an old archive the archiver's files
  // stay as it left them.
  void restore(const Archiver& a, const std::string& target) {
    if (files_.empty()) return;
    for (const std::string& f : archiveFiles(a, target)) fs::deleteFile(f);
    putBack();
  }

 private:
  void putBack() {
    for (const std::string& f : files_) fs::moveFile(f + suffix_, f);
    files_.clear();
  }
  std::string suffix_;
  std::vector<std::string> files_;  // renamed aside, by their own names
};

// The archive run. An old archive (when its first file exists) is set
// aside first and removed only once the archiver ended well and the new
// archive's first file is there; otherwise the old one is put back.
bool archive(const Archiver& a, const std::string& prefix, const std::string& source, const std::string& target,
             const std::vector<std::string>& patterns, bool flat) {
  OldArchive old;
  if (fs::isFile(target + a.extension) && !old.setAside(archiveFiles(a, target))) return false;

  std::vector<std::string> args = {"a", "-v1200"};
  if (!flat) args.push_back("-r");
  args.push_back(archiverPath(target));
  for (const std::string& p : patterns) args.push_back(archiverPath(source) + "/*" + p);

  const std::vector<std::uint8_t> screen = console::saveRegion(0, 0, console::kLastRow, console::kLastCol);
  platform::shell::RunResult result;
  console::runOutside([&] { result = platform::shell::run(prefix + a.program, args); });
  console::restoreRegion(0, 0, console::kLastRow, console::kLastCol, screen);
  console::setCursorShape(1);
  console::setCursorShape(0);

  // An archiver may end well and leave nothing in the archive's first file:
  // an empty file is never an archive, and is not left to pass for one.
  const std::string first = target + a.extension;
  if (fs::isFile(first) && isEmpty(first)) fs::deleteFile(first);
  if (result.succeeded() && fs::isFile(first)) {
    old.remove();
    return true;
  }
  old.restore(a, target);
  return false;
}

}  // namespace

const std::string& cstartskad() { return startDirectory(); }

std::string xsl(std::string_view path) {
  if (path.empty() || path.back() == '\\') return std::string(path);
  return std::string(path) + "\\";
}

std::string zsl(std::string_view path) {
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  return std::string(path);
}

int zrobkat(std::string_view path) {
  const std::string dir = zsl(path);
  const size_t last = dir.rfind('\\');
  const std::string parent = last == std::string::npos ? std::string() : dir.substr(0, last);
  if (parent.find('\\') != std::string::npos && !fs::isDirectory(parent) && zrobkat(parent) != 0) return -3;
  return fs::makeDirectory(dir);
}

bool kopiuj(const fs::DirEntry& plik, std::string_view cpathskad, std::string_view cpathdokad,
            const std::vector<std::string>& afilespec, bool ldelete) {
  const std::string source(cpathskad);
  const std::string rel = relativeToStart(source);
  if (!plainName(plik.name)) return true;
  if (plik.attributes == "D") {
    if (plik.name == "." || plik.name == "..") return true;
    const std::string sub = source + "\\" + plik.name;
    if (fs::sameFile(sub, asDirectory(cpathdokad))) return true;  // the target tree itself
    const std::string target = std::string(cpathdokad) + rel + "\\" + plik.name;
    if (!fs::isDirectory(target) && zrobkat(target) != 0) return false;
    for (const fs::DirEntry& e : fs::listDirectory(sub + "\\*.*", true))
      if (!kopiuj(e, sub, cpathdokad, afilespec, ldelete)) return false;
    return true;
  }
  if (plik.size == 0) return true;
  const std::string targetDir = std::string(cpathdokad) + rel;
  if (!selected(plik.name, afilespec) || fs::sameFile(asDirectory(targetDir), asDirectory(source))) return true;
  if (!fs::isDirectory(targetDir) && zrobkat(targetDir) != 0) return false;
  const std::string from = source + "\\" + plik.name;
  const std::string to = targetDir + "\\" + plik.name;
  if (ldelete) return fs::moveFile(from, to);
  std::optional<std::uint64_t> bytes = fs::copyFile(from, to);
  return bytes && *bytes > 0;
}

bool backup(std::string_view cpathskad, std::string_view cpathdokad,
            const std::optional<std::vector<std::string>>& afilespec, bool ldelete, bool lbezkat, bool lmetoda) {
  const std::string source = zsl(cpathskad);
  const std::string target = zsl(cpathdokad);
  startDirectory() = source;
  const std::vector<std::string> patterns = afilespec.value_or(std::vector<std::string>{kEveryFile});

  if (lmetoda) {
    const std::string prefix = ckatglowny();
    const long freeKb = platform::shell::freeMemoryKb();
    for (const Archiver& a : kArchivers)
      if (freeKb > a.moreThanKb && fs::isFile(prefix + a.program))
        return archive(a, prefix, source, target, patterns, lbezkat);
  }

  bool result = true;
  for (const fs::DirEntry& e : fs::listDirectory(source + "\\*.*", !lbezkat))
    if (!kopiuj(e, source, target, patterns, ldelete)) {
      result = false;
      break;
    }
  console::waitEventFor(kPauseAfterCopy);
  return result;
}

namespace {

void kas(const std::string& directory, const fs::DirEntry& entry);

void removeTree(const std::string& path) {
  for (const fs::DirEntry& e : fs::listDirectory(path + "\\*.*", true)) kas(path, e);
  fs::removeDirectory(path);
}

// KAS: one entry of a directory being deleted.
void kas(const std::string& directory, const fs::DirEntry& entry) {
  if (!plainName(entry.name)) return;
  if (entry.attributes == "D") {
    if (entry.name != "." && entry.name != "..") removeTree(directory + "\\" + entry.name);
    return;
  }
  fs::deleteFile(directory + "\\" + entry.name);
}

// `path` read by its names alone, no link looked at: "." dropped, a name
// followed by ".." dropped with it, "\" between the parts. A leading "\"
// stays, and so does ".." climbing above a relative start.
std::string byNames(std::string_view path) {
  const bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
  std::vector<std::string> parts;
  for (size_t pos = 0; pos <= path.size();) {
    size_t end = path.find_first_of("\\/", pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(pos, end - pos);
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.emplace_back(part);
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    pos = end + 1;
  }
  std::string out = absolute ? "\\" : "";
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "\\" : "") + parts[i];
  return out;
}

// "C:" and the like: a drive, whose root the path names.
bool driveRoot(std::string_view path) {
  return path.size() == 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// Whether the last name of `named` is listed in its directory as a
// directory: a symbolic link, like a hidden entry, never is.
bool realDirectory(const std::string& named) {
  const size_t sep = named.find_last_of('\\');
  const std::string parent = sep == std::string::npos ? std::string() : named.substr(0, sep + 1);
  const std::string host = fs::resolve(named);
  const std::string last = host.substr(host.find_last_of('/') + 1);
  for (const fs::DirEntry& e : fs::listDirectory(parent + "*", true))
    if (e.name == last) return e.attributes == "D";
  return false;
}

}  // namespace

void dirdel(std::string_view path) {
  const std::string given = platform::runtime::alltrim(path);
  const std::string named = byNames(given);
  if (named.empty() || named == "\\" || driveRoot(named)) return;  // the working directory or a root
  if (!realDirectory(named)) return;                              // missing, a file or a link
  if (!fs::sameFile(given, named)) return;                        // a link on the way to "." or ".."
  if (fs::isSameOrAbove(named, "")) return;                       // the working directory or above it
  removeTree(named);
}

}  // namespace maintenance

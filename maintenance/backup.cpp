#include "maintenance/backup.h"

#include <sys/stat.h>

#include "platform/console/console.h"
#include "platform/failure/failure.h"
#include "platform/fs/path.h"
#include "platform/memvar/store.h"
#include "platform/runtime/strings.h"
#include "platform/shell/shell.h"

namespace maintenance {

namespace {

namespace console = platform::console;
namespace fs = platform::fs;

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
  const char* volumes;    // mask of the archive and all its volumes
};
constexpr Archiver kArchivers[] = {
    {"RAR.EXE", 399, ".rar", ".r??"},
    {"ARJ.EXE", 250, ".arj", ".a??"},
};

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

bool sameDirectory(std::string_view a, std::string_view b) {
  struct stat sa, sb;
  return ::stat(fs::resolve(a).c_str(), &sa) == 0 && ::stat(fs::resolve(b).c_str(), &sb) == 0 &&
         S_ISDIR(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A path as the archiver receives it: the host spelling, and never
// something that could pass for a switch.
std::string archiverPath(std::string_view path) {
  std::string host = fs::resolve(path);
  if (host.empty()) host = ".";
  if (host[0] == '-') host = "./" + host;
  return host;
}

std::string ckatglowny() {
  const platform::memvar::Value& v = platform::memvar::get("CKATGLOWNY");
  if (!v.isText())
    platform::unhandled(platform::Failure{platform::FailureKind::Type, "CKATGLOWNY does not hold a text", ""});
  return v.text();
}

bool archive(const Archiver& a, const std::string& prefix, const std::string& source, const std::string& target,
             const std::vector<std::string>& patterns, bool flat) {
  if (fs::isFile(target + a.extension)) fs::deleteMatching(target + a.volumes);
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
  return result.succeeded();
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
  if (plik.attributes == "D") {
    if (plik.name == "." || plik.name == "..") return true;
    const std::string sub = source + "\\" + plik.name;
    if (sameDirectory(sub, cpathdokad)) return true;  // the target tree itself
    const std::string target = std::string(cpathdokad) + rel + "\\" + plik.name;
    if (!fs::isDirectory(target) && zrobkat(target) != 0) return false;
    for (const fs::DirEntry& e : fs::listDirectory(sub + "\\*.*", true))
      if (!kopiuj(e, sub, cpathdokad, afilespec, ldelete)) return false;
    return true;
  }
  if (plik.size == 0) return true;
  const std::string targetDir = std::string(cpathdokad) + rel;
  if (!selected(plik.name, afilespec) || targetDir == source) return true;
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
  if (entry.attributes == "D") {
    if (entry.name != "." && entry.name != "..") removeTree(directory + "\\" + entry.name);
    return;
  }
  fs::deleteFile(directory + "\\" + entry.name);
}

}  // namespace

void dirdel(std::string_view path) {
  const std::string dir = platform::runtime::alltrim(path);
  const std::string host = fs::resolve(dir);
  if (host.empty() || host.find_first_not_of('/') == std::string::npos) return;  // never the root
  removeTree(dir);
}

}  // namespace maintenance

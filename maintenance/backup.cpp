#include "maintenance/backup.h"

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "platform/console/console.h"
#include "platform/failure/failure.h"
#include "platform/fs/beside.h"
#include "platform/fs/durable.h"
#include "platform/fs/io.h"
#include "platform/fs/path.h"
#include "platform/fs/place.h"
#include "platform/memvar/store.h"
#include "platform/runtime/strings.h"
#include "platform/shell/shell.h"
#include "screen/alert.h"
#include "text/tilde.h"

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

// The box of an archive record that cannot be read: the record's name
// follows the first line.
constexpr std::string_view kUnreadableRecord = "Nie mog~e odczyta~c zbioru ";
constexpr std::string_view kUnreadableRecordHelp =
    "Pliki z ko~nc~owk~a .old to poprzednie archiwum:;przywr~o~c im dawne nazwy albo je usu~n,;"
    "potem usu~n ten zbi~or i powt~orz archiwizacj~e.";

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

// Whether the file `name` holds no bytes.
bool isEmpty(const std::string& name) {
  const int fd = io::openFile(fs::resolve(name), O_RDONLY);
  const bool empty = fd >= 0 && io::fileSize(fd) == 0;
  io::closeFile(fd);
  return empty;
}

// The old archive while a new one is made: its files renamed aside in their
// own directory (name + suffix), so that a failed run can put them back.
//
// A record beside them says so, written before the first rename and
// removed after the last file is back or gone: "." + the archive's first
// file name + ".aside" (hidden, so no listing takes it for data). It holds
// a line for the state, a line for the suffix and a line for each file of
// the old archive, by name:
//   aside    the old files are being set aside or put back: each is under
//            its own name or under its name + suffix.
//   started  every old file was aside when the archiver was started: a
//            file under both names is the archiver's (the old one was
//            renamed away first); so is any file of the archive the record
//            does not name.
//   new      the new archive stood whole and the old files are being
//            deleted.
// A run that finds a record finishes what the ended run was doing before
// anything else. A record none of whose files is aside is removed, and
// nothing else is done: the ended run had put everything back or not yet
// set anything aside, or the files were put back by hand, so nothing under
// the archive's names is the archiver's. After "new", with the new
// archive's first file still
// there, it deletes the old files left. Files under the archive's names are
// taken for the archiver's only when it may have run: the record says
// "started" (or "new" without the new archive), or every file it names is
// aside (an archiver started before "started" was written). Then it
// deletes what the archiver left and puts every old file back, so the old
// archive stands whole under its names, as before the ended run. Otherwise
// the record no longer tells what is whose (the operator put the files
// back by hand, or the record came with a copy of the directory): what is
// aside goes back where its name is free, the record goes, and nothing is
// deleted. Only when a file of the old archive is under neither name
// (removed by hand) can it not be whole again: then every file left of it
// goes aside (none stays under its name to pass for a whole archive), the
// record stays, a run that succeeds deletes them, and one that fails
// leaves them aside.
class OldArchive {
 public:
  OldArchive(const Archiver& a, const std::string& target) : archiver_(a) {
    const size_t sep = target.find_last_of("\\/");
    dir_ = sep == std::string::npos ? std::string() : target.substr(0, sep + 1);
    base_ = target.substr(dir_.size());
  }

  // Finishes the work of a run that ended while this archive stood aside
  // (see above). False, with nothing changed, when its record cannot be
  // read: it is not known what is whose, and the box names the record and
  // tells the operator what to do.
  bool settleEndedRun() {
    Record r;
    switch (readRecord(r)) {
      case Found::None:
        return true;
      case Found::Damaged:
        screen::alert(text::polek(kUnreadableRecord) + recordName() + ".;" + text::polek(kUnreadableRecordHelp));
        return false;
      case Found::Readable:
        break;
    }
    suffix_ = r.suffix;
    files_ = r.files;
    // With nothing aside the record tells nothing of the files under the
    // archive's names: they are whatever the operator left, never the
    // archiver's.
    if (std::none_of(files_.begin(), files_.end(), [&](const std::string& f) { return present(aside(f)); })) {
      removeRecord();
      files_.clear();
      return true;
    }
    if (r.phase == kPhaseNew && present(path(firstFile()))) {
      deleteAside();
      return true;
    }
    const bool allAside =
        std::all_of(files_.begin(), files_.end(), [&](const std::string& f) { return present(aside(f)); });
    if (r.phase == kPhaseAside && !allAside) {
      putBack();
      removeRecord();  // a file whose name is taken stays aside, named by no record
      return true;
    }
    for (const std::string& f : files_)
      if (present(aside(f))) fs::deleteFile(path(f));  // the archiver's
    deleteArchiverFiles(false);
    whole_ = std::all_of(files_.begin(), files_.end(),
                         [&](const std::string& f) { return present(path(f)) || present(aside(f)); });
    if (whole_) {
      putBack();
      return true;
    }
    for (const std::string& f : files_)
      if (present(path(f))) fs::moveFile(path(f), aside(f));
    syncDirectory();
    return true;
  }

  // Renames the old archive's files aside when its first file exists (and
  // an ended run did not leave them aside already); false (with nothing
  // renamed) when a free name cannot be found, the record cannot be
  // written or a rename is refused.
  bool setAside() {
    if (!files_.empty()) return writeRecord(kPhaseStarted);  // what is left of an older archive is aside
    if (!present(path(firstFile()))) return true;
    // A file of the archive that is a link is set aside as a link: the
    // rename moves the link, never what it leads to, which the archiver
    // would otherwise write through.
    std::vector<std::string> files;
    for (const std::string& name : fs::entriesOf(dir_.empty() ? std::string(".") : dir_))
      if (archiveFile(name) && present(path(name))) files.push_back(name);
    if (files.empty()) return true;
    for (int n = 0; n < kAsideTries && suffix_.empty(); ++n) {
      std::string s = kAsideSuffix + (n == 0 ? std::string() : std::to_string(n));
      if (std::none_of(files.begin(), files.end(),
                       [&](const std::string& f) { return fs::placeOf(path(f) + s).kind != fs::Place::Kind::Missing; }))
        suffix_ = s;
    }
    if (suffix_.empty()) return false;
    files_ = files;
    if (!writeRecord(kPhaseAside)) {
      files_.clear();
      return false;
    }
    for (const std::string& f : files_) {
      if (!fs::moveFile(path(f), aside(f))) {
        putBack();
        files_.clear();
        return false;
      }
    }
    whole_ = true;
    syncDirectory();
    if (writeRecord(kPhaseStarted)) return true;
    putBack();
    return false;
  }

  // The new archive stands: the old one goes. It is recorded first, once
  // the new archive is on disk, so that a run ended meanwhile is finished by
  // deleting and not by putting the old files back over the new ones. False,
  // with nothing deleted, when that cannot be recorded (a full disk).
  bool remove() {
    if (files_.empty()) return true;
    fs::durable::syncFileSystem(fs::resolve(dir_.empty() ? std::string(".") : dir_));
    if (!writeRecord(kPhaseNew)) return false;
    deleteAside();
    return true;
  }

  // The new archive failed: what the archiver left of it goes, and the old
  // one takes its names again, when it is whole. Without an old archive
  // the archiver's files stay as it left them.
  void restore() {
    if (files_.empty()) return;
    deleteArchiverFiles(true);
    if (whole_) putBack();
  }

 private:
  static constexpr std::string_view kPhaseAside = "aside";
  static constexpr std::string_view kPhaseStarted = "started";
  static constexpr std::string_view kPhaseNew = "new";
  static constexpr std::string_view kRecordSuffix = ".aside";

  struct Record {
    std::string phase, suffix;
    std::vector<std::string> files;
  };
  enum class Found { None, Readable, Damaged };

  std::string firstFile() const { return base_ + archiver_.extension; }
  std::string path(const std::string& name) const { return dir_ + name; }
  std::string aside(const std::string& name) const { return dir_ + name + suffix_; }
  std::string recordName() const { return dir_ + "." + firstFile() + std::string(kRecordSuffix); }
  std::string recordPath() const { return fs::resolve(recordName()); }
  void syncDirectory() const { fs::durable::syncDirectory(fs::durable::directoryOf(recordPath())); }

  bool archiveFile(std::string_view name) const { return maintenance::archiveFile(archiver_, base_, name); }

  // Whether a file of the archive is under `name`: a file, or a link
  // (wherever it leads, or to nothing).
  static bool present(const std::string& name) {
    const fs::Place::Kind kind = fs::placeOf(name).kind;
    return kind == fs::Place::Kind::Other || kind == fs::Place::Kind::Link;
  }

  // The archiver's files: those of the archive under their own names, once
  // the old ones are all aside; otherwise only those the record does not
  // name.
  void deleteArchiverFiles(bool allAside) const {
    for (const fs::DirEntry& e : fs::listDirectory(dir_ + "*", false))
      if (archiveFile(e.name) && (allAside || std::find(files_.begin(), files_.end(), e.name) == files_.end()))
        fs::deleteFile(path(e.name));
  }

  // Puts every file aside back under its name; the record goes once all of
  // them are back (a file that cannot be put back keeps it for the next run).
  void putBack() {
    bool all = true;
    for (const std::string& f : files_)
      if (present(aside(f)) && !fs::moveFile(aside(f), path(f))) all = false;
    syncDirectory();
    if (all) removeRecord();
    files_.clear();
  }

  void deleteAside() {
    for (const std::string& f : files_) fs::deleteFile(aside(f));
    syncDirectory();
    removeRecord();
    files_.clear();
  }

  bool writeRecord(std::string_view phase) const {
    std::string text = std::string(phase) + "\n" + suffix_ + "\n";
    for (const std::string& f : files_) text += f + "\n";
    return fs::replaceWith(recordPath(), text.data(), text.size());
  }

  void removeRecord() const {
    io::unlink(recordPath());
    syncDirectory();
  }

  // The record of an ended run. Damaged when it is not one this code
  // writes: a state it does not know, a suffix it never chooses, or a
  // name that is not a file of this archive.
  Found readRecord(Record& r) const {
    const int fd = io::openFile(recordPath(), O_RDONLY);
    if (fd < 0) return errno == ENOENT ? Found::None : Found::Damaged;
    std::string text;
    char buf[512];
    int64_t got;
    while ((got = io::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(got));
    io::closeFile(fd);
    if (got < 0) return Found::Damaged;
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      if (end == std::string::npos) return Found::Damaged;  // a line is whole or the file is not this
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    if (lines.size() < 3 || (lines[0] != kPhaseAside && lines[0] != kPhaseStarted && lines[0] != kPhaseNew))
      return Found::Damaged;
    const std::string_view suffix = lines[1];
    if (!suffix.starts_with(kAsideSuffix) ||
        !std::all_of(suffix.begin() + std::string_view(kAsideSuffix).size(), suffix.end(), isDigit))
      return Found::Damaged;
    r.phase = lines[0];
    r.suffix = lines[1];
    r.files.assign(lines.begin() + 2, lines.end());
    for (const std::string& f : r.files)
      if (!archiveFile(f)) return Found::Damaged;
    return Found::Readable;
  }

  const Archiver& archiver_;
  std::string dir_, base_;  // program prefix of the archive's directory; its name without extension
  std::string suffix_;
  std::vector<std::string> files_;  // of the old archive, aside, by their own names
  bool whole_ = false;              // every file of the old archive is aside
};

// The archive run. An archive left aside by a run that ended is settled
// first, for either archiver. An old archive (when its first file exists)
// is set aside and removed only once the archiver ended well and the new
// archive's first file is there; otherwise the old one is put back.
bool archive(const Archiver& a, const std::string& prefix, const std::string& source, const std::string& target,
             const std::vector<std::string>& patterns, bool flat) {
  for (const Archiver& other : kArchivers)
    if (&other != &a && !OldArchive(other, target).settleEndedRun()) return false;
  OldArchive old(a, target);
  if (!old.settleEndedRun() || !old.setAside()) return false;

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
  if (result.succeeded() && fs::isFile(first) && old.remove()) return true;
  old.restore();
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
  // A target name that is a link gets the copy as a file of its own: the
  // file it leads to is none the copy made.
  std::optional<std::uint64_t> bytes = fs::copyFile(from, to, fs::BesideFile::Link::Replaced);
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

#include "convert/journal.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "convert/fault_hook.h"
#include "platform/failure/failure.h"
#include "platform/fs/beside.h"
#include "platform/fs/durable.h"
#include "platform/fs/io.h"
#include "platform/fs/path.h"
#include "platform/runtime/strings.h"
#include "platform/table/dbt.h"
#include "platform/table/rewrite.h"

namespace convert {
namespace {

namespace io = platform::fs::io;

// Line: 8 hexadecimal digits of the CRC-32 of the rest of the line, a
// blank, the kind letter, a blank, the body, a line end. Bodies:
//   J  format number, installation's inode and birth, the beginning  (the first line)
//   B  table stamp, memo stamp or "-", the table's key
//   I  table stamp, memo stamp or "-", the table's key
//   D  the table's key
//   S  the table's key, why
//   E  the parts left, blank-separated (none: an empty body)
// A stamp is inode:size:modified:born, in decimal. Keys and parts are
// written as words: a file name may hold any byte but "/" and NUL, so every
// byte that is not a visible ASCII character (blanks, line ends, bytes
// above 127) and "%" itself is written "%" and two capital hexadecimal
// digits. A journal whose first line is a J line of another format number
// is of another format; one whose first line is no J line has lost it.
constexpr char kHeader = 'J';
constexpr char kBefore = 'B';
constexpr char kIntent = 'I';
constexpr char kDone = 'D';
constexpr char kStopped = 'S';
constexpr char kEnd = 'E';
constexpr int kFormatNumber = 5;

constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}();

uint32_t crc32(std::string_view s) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : s) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

[[noreturn]] void fail(const std::string& what, const std::string& path) {
  platform::unhandled(platform::Failure{platform::FailureKind::Write, what, path});
}

std::string journalPath() { return platform::fs::resolve(kJournalFile); }

// One entry: its checksum, its kind and its body.
std::string line(char kind, const std::string& body) {
  std::string text = std::string(1, kind) + " " + body;
  char sum[9];
  std::snprintf(sum, sizeof sum, "%08lx", static_cast<unsigned long>(crc32(text)));
  return std::string(sum, 8) + " " + text + "\n";
}

// A key (or part) as one word of a line, and back; false when `word` is
// not one the writer makes.
std::string keyWord(std::string_view key) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string w;
  w.reserve(key.size());
  for (unsigned char b : key) {
    if (b > ' ' && b < 0x7F && b != '%') {
      w += static_cast<char>(b);
    } else {
      w += '%';
      w += kHex[b >> 4];
      w += kHex[b & 0xF];
    }
  }
  return w;
}

bool readKeyWord(std::string_view word, std::string& key) {
  auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
  key.clear();
  for (size_t i = 0; i < word.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(word[i]);
    if (b <= ' ' || b >= 0x7F) return false;
    if (b != '%') {
      key += word[i];
      continue;
    }
    if (i + 2 >= word.size()) return false;
    const int high = hex(word[i + 1]), low = hex(word[i + 2]);
    if (high < 0 || low < 0) return false;
    key += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return !key.empty();
}

std::string stampText(const io::FileStamp& s) {
  return std::to_string(s.inode) + ":" + std::to_string(s.size) + ":" + std::to_string(s.modified) + ":" +
         std::to_string(s.born);
}

bool readStamp(std::string_view text, io::FileStamp& s) {
  unsigned long long inode = 0;
  long long size = 0, modified = 0, born = 0;
  int used = 0;
  const std::string t(text);
  if (std::sscanf(t.c_str(), "%llu:%lld:%lld:%lld%n", &inode, &size, &modified, &born, &used) != 4 ||
      static_cast<size_t>(used) != t.size())
    return false;
  s = {inode, size, modified, born};
  return true;
}

std::string headerBody(const Installation& at, int64_t began) {
  return std::to_string(kFormatNumber) + " " + std::to_string(at.inode) + " " + std::to_string(at.born) + " " +
         std::to_string(began);
}

// The body of an intent or "before" entry.
std::string filesBody(const Journal::Intent& intent) {
  return stampText(intent.files.table) + " " + (intent.files.memo ? stampText(*intent.files.memo) : "-") + " " +
         keyWord(intent.table);
}

// The next blank-ended word of `rest`, taken off it.
std::string_view word(std::string_view& rest) {
  size_t blank = rest.find(' ');
  std::string_view w = rest.substr(0, blank);
  rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
  return w;
}

// An intent's or "before" entry's body into `out`; false when it is not
// one of this format.
bool readFiles(std::string_view body, Journal::Intent& out) {
  std::string_view table = word(body), memo = word(body);
  if (body.empty() || !readStamp(table, out.files.table)) return false;
  out.files.memo.reset();
  if (memo != "-") {
    io::FileStamp m;
    if (!readStamp(memo, m)) return false;
    out.files.memo = m;
  }
  return readKeyWord(body, out.table);
}

// The format number of a header body; -1 when it has none.
int headerFormat(std::string_view body) {
  int format = -1;
  return std::sscanf(std::string(word(body)).c_str(), "%d", &format) == 1 ? format : -1;
}

bool readHeader(std::string_view body, JournalContents& out) {
  unsigned long long inode = 0;
  long long born = 0, began = 0;
  int format = 0, used = 0;
  const std::string t(body);
  if (std::sscanf(t.c_str(), "%d %llu %lld %lld%n", &format, &inode, &born, &began, &used) != 4 ||
      static_cast<size_t>(used) != t.size() || format != kFormatNumber)
    return false;
  out.installation = {inode, born};
  out.began = began;
  return true;
}

// One entry after the first line into `j`; false when it is not one of
// this format.
bool readEntry(char kind, std::string_view body, JournalContents& j) {
  switch (kind) {
    case kBefore:
    case kIntent: {
      Journal::Intent entry;
      if (!readFiles(body, entry)) return false;
      (kind == kBefore ? j.before : j.intended)[entry.table] = entry.files;
      return true;
    }
    case kDone: {
      std::string table;
      if (!readKeyWord(body, table)) return false;
      j.done.insert(std::move(table));
      return true;
    }
    case kStopped: {
      std::string table;
      if (!readKeyWord(word(body), table) || body.empty()) return false;
      j.stopped[std::move(table)] = std::string(body);
      return true;
    }
    case kEnd: {
      std::set<std::string> left;
      while (!body.empty()) {
        std::string part;
        if (!readKeyWord(word(body), part)) return false;
        left.insert(std::move(part));
      }
      j.leftBefore = std::exchange(j.left, std::move(left));
      return true;
    }
    default:
      return false;
  }
}

// The whole file at `fd`.
std::string readAll(int fd, const std::string& path) {
  std::string content;
  char buf[4096];
  for (int64_t at = 0;;) {
    int64_t n = io::readAt(fd, buf, sizeof buf, at);
    if (n < 0) fail("nie mo~zna odczyta~c dziennika konwersji: " + io::lastError(), path);
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
    at += n;
  }
  return content;
}

JournalContents unreadable(JournalContents j, std::string damage) {
  j.format = JournalContents::Format::Unreadable;
  j.damage = std::move(damage);
  return j;
}

JournalContents parse(const std::string& content) {
  JournalContents j;
  j.size = content.size();
  size_t end = content.rfind('\n');
  j.whole = end == std::string::npos ? 0 : end + 1;
  if (j.whole == 0) return unreadable(std::move(j), "nie ma w nim pierwszego wiersza");
  size_t number = 0;
  for (size_t at = 0; at < j.whole;) {
    size_t nl = content.find('\n', at);
    std::string_view entry(content.data() + at, nl - at);
    at = nl + 1;
    ++number;
    const std::string where = "wiersz " + std::to_string(number) + " jest uszkodzony";
    unsigned long sum = 0;
    if (entry.size() < 11 || entry[8] != ' ' || entry[10] != ' ' ||
        entry.substr(0, 8).find_first_not_of("0123456789abcdef") != std::string_view::npos ||
        std::sscanf(std::string(entry.substr(0, 8)).c_str(), "%8lx", &sum) != 1 ||
        crc32(entry.substr(9)) != sum)
      return unreadable(std::move(j), where);
    const char kind = entry[9];
    const std::string_view body = entry.substr(11);
    if (number == 1) {
      if (kind != kHeader) return unreadable(std::move(j), "nie ma w nim pierwszego wiersza");
      if (headerFormat(body) != kFormatNumber) {
        j.format = JournalContents::Format::Other;
        return j;
      }
      if (!readHeader(body, j)) return unreadable(std::move(j), where);
      continue;
    }
    if (!readEntry(kind, body, j)) return unreadable(std::move(j), where);
  }
  j.format = JournalContents::Format::Current;
  return j;
}

// Opens the journal at `path` to append to it.
int openToAppend(const std::string& path) {
  int fd = io::openFile(path, O_RDWR | O_APPEND);
  if (fd < 0) fail("nie mo~zna otworzy~c dziennika konwersji: " + io::lastError(), path);
  return fd;
}

// Whether `part` is among the parts an end entry left (every part without
// one).
bool among(const std::optional<std::set<std::string>>& left, std::string_view part) {
  if (!left) return true;
  return left->count(std::string(part)) != 0 || (part != kOfficePart && left->count(std::string(kEveryFirm)) != 0);
}

}  // namespace

bool JournalContents::leftUnconverted(std::string_view part) const { return among(left, part); }

bool JournalContents::leftUnconvertedBefore(std::string_view part) const { return among(leftBefore, part); }

std::string Journal::key(std::string_view table) {
  std::string k = platform::runtime::lower(table);
  for (char& ch : k)
    if (ch == '/') ch = '\\';
  return k;
}

std::string Journal::partOf(std::string_view key) {
  const size_t sep = key.rfind('\\');
  return sep == std::string_view::npos ? std::string(kOfficePart) : std::string(key.substr(0, sep + 1));
}

TableFiles TableFiles::of(const std::string& tablePath) {
  return of(tablePath, platform::fs::resolve(platform::table::memoFileFor(tablePath)));
}

TableFiles TableFiles::of(const std::string& tablePath, const std::string& memoPath) {
  const std::string suffix(platform::table::kNewFileSuffix);
  return {tablePath, memoPath, tablePath + suffix, memoPath + suffix};
}

RecordedFiles stampNewFiles(const TableFiles& files, bool memo) {
  auto stampOf = [](const std::string& path) {
    io::FileStamp s;
    if (!io::stamp(path, s))
      platform::unhandled(platform::Failure{platform::FailureKind::Open,
                                            "nie mo~zna odczyta~c danych zbioru: " + io::lastError(), path});
    return s;
  };
  RecordedFiles r{stampOf(files.newTable), std::nullopt};
  if (memo) r.memo = stampOf(files.newMemo);
  return r;
}

bool Journal::exists() { return platform::fs::isFile(kJournalFile); }

Installation Installation::here() {
  io::FileStamp s;
  if (!io::stamp(".", s)) fail("nie mo~zna odczyta~c katalogu roboczego: " + io::lastError(), ".");
  return {s.inode, s.born};
}

std::optional<JournalContents> Journal::read() {
  if (!exists()) return std::nullopt;
  const std::string path = journalPath();
  int fd = io::openFile(path, O_RDONLY);
  if (fd < 0) fail("nie mo~zna otworzy~c dziennika konwersji: " + io::lastError(), path);
  std::string content = readAll(fd, path);
  io::closeFile(fd);
  return parse(content);
}

std::unique_ptr<Journal> Journal::open(const std::vector<ListedTable>& listed) {
  const std::string path = journalPath();
  if (!exists()) {
    // Made whole beside its name: the first line and the tables' stamps are
    // on disk before the name is, and the time the file was made is the
    // conversion's beginning.
    platform::fs::BesideFile made;
    if (!made.open(path, 0644)) fail("nie mo~zna utworzy~c dziennika konwersji: " + io::lastError(), path);
    io::FileStamp madeAt;
    if (!io::stamp(made.path(), madeAt)) fail("nie mo~zna utworzy~c dziennika konwersji: " + io::lastError(), made.path());
    JournalContents contents;
    contents.installation = Installation::here();
    contents.began = madeAt.modified;
    contents.format = JournalContents::Format::Current;
    std::string first = line(kHeader, headerBody(contents.installation, contents.began));
    for (const ListedTable& t : listed) {
      // The listing's look at the table file, a moment before, is its stamp.
      Intent stamped{t.key, {}};
      if (t.stamp)
        stamped.files.table = *t.stamp;
      else if (!io::stamp(t.table, stamped.files.table))
        continue;  // gone since it was listed
      if (!t.memo.empty()) {
        io::FileStamp memo;
        if (io::stamp(t.memo, memo)) stamped.files.memo = memo;
      }
      first += line(kBefore, filesBody(stamped));
      contents.before.emplace(std::move(stamped.table), stamped.files);
    }
    if (!io::write(made.fd(), first.data(), first.size()))
      fail("nie mo~zna zapisa~c dziennika konwersji: " + io::lastError(), made.path());
    // Once renamed, the journal is there even when its directory could not
    // be flushed; the failure is told all the same.
    if (!made.replaceTarget())
      fail("nie mo~zna utworzy~c dziennika konwersji: " + io::lastError(), made.replaced() ? made.directory() : made.path());
    contents.whole = contents.size = first.size();
    return std::unique_ptr<Journal>(new Journal(openToAppend(path), path, std::move(contents)));
  }

  int fd = openToAppend(path);
  std::string content = readAll(fd, path);
  JournalContents contents = parse(content);
  if (contents.format != JournalContents::Format::Current) {
    io::closeFile(fd);
    platform::unhandled(platform::Failure{platform::FailureKind::Mismatch,
                                          "dziennik konwersji jest uszkodzony albo ma nieznany format", path});
  }
  // A last line cut short by a crash is dropped, so that the next entry
  // starts on a line of its own; and a journal that has another name gets
  // a file of its own, so that the other name keeps what it holds. Either
  // way the whole lines are written beside it and renamed into place.
  if (contents.whole < contents.size || platform::fs::hasOtherNames(fd)) {
    io::closeFile(fd);
    if (!platform::fs::replaceWith(path, content.data(), contents.whole))
      fail("nie mo~zna naprawi~c dziennika konwersji: " + io::lastError(), path);
    contents.size = contents.whole;
    fd = openToAppend(path);
  }
  return std::unique_ptr<Journal>(new Journal(fd, path, std::move(contents)));
}

Journal::~Journal() {
  io::closeFile(fd_);
}

bool Journal::done(std::string_view table) const { return contents_.done.count(key(table)) != 0; }
bool Journal::intended(std::string_view table) const { return contents_.intended.count(key(table)) != 0; }

void Journal::recordIntent(const Intent& intent, std::string_view flushed) { recordIntents({intent}, flushed); }

void Journal::recordIntents(const std::vector<Intent>& intents, std::string_view flushed) {
  std::string text;
  for (const Intent& i : intents) text += line(kIntent, filesBody({key(i.table), i.files}));
  write(std::move(text), flushed);
  for (const Intent& i : intents) contents_.intended[key(i.table)] = i.files;
}

void Journal::recordDone(std::string_view table) {
  write(line(kDone, keyWord(key(table))), {});
  contents_.done.insert(key(table));
}

void Journal::recordDoneLater(std::string_view table, std::string directory) {
  waiting_.push_back({key(table), std::move(directory)});
  contents_.done.insert(key(table));
}

bool Journal::recordStopped(std::string_view table, std::string_view why) {
  if (fd_ < 0 || !intact_) return false;
  std::string reason(why.empty() ? "-" : why);
  for (char& c : reason)
    if (c == '\n' || c == '\r') c = ' ';
  const std::string text = line(kStopped, keyWord(key(table)) + " " + reason);
  // Only the line itself: the waiting "done" entries need their directories
  // flushed first, which is no work for a failure in progress.
  if (!io::write(fd_, text.data(), text.size())) {
    intact_ = false;
    return false;
  }
  if (platform::fs::durable::enabled()) io::flushData(fd_);
  contents_.stopped[key(table)] = reason;
  return true;
}

void Journal::recordEnd(const std::set<std::string>& left) {
  std::string parts;
  for (const std::string& part : left) parts += (parts.empty() ? "" : " ") + keyWord(part);
  write(line(kEnd, parts), {});
  contents_.leftBefore = std::exchange(contents_.left, left);
}

void Journal::write(std::string text, std::string_view flushed) {
  const size_t waiting = waiting_.size();
  if (waiting != 0) {
    // Renames reach the disk with their directory; most share one.
    std::vector<std::string_view> synced{flushed};
    std::string done;
    for (const Waiting& w : waiting_) {
      if (std::find(synced.begin(), synced.end(), w.directory) == synced.end()) {
        platform::fs::durable::syncDirectory(w.directory);
        synced.push_back(w.directory);
      }
      done += line(kDone, keyWord(w.table));
    }
    text = done + text;
    waiting_.clear();
  }
  if (!io::write(fd_, text.data(), text.size())) {
    // A part of the text may be in the file: nothing may follow it, or it
    // would stand as a damaged line amid whole ones.
    intact_ = false;
    fail("nie mo~zna zapisa~c dziennika konwersji: " + io::lastError(), path_);
  }
  platform::fs::durable::syncFile(fd_, path_);
  for (size_t i = 0; i < waiting; ++i) reach(testing::Point::TableDone);
}

void Journal::remove() {
  io::closeFile(fd_);
  fd_ = -1;
  if (!io::unlink(path_) && errno != ENOENT)
    fail("nie mo~zna usun~a~c dziennika konwersji: " + io::lastError(), path_);
  platform::fs::durable::syncDirectory(".");
  contents_ = {};
  waiting_.clear();
}

}  // namespace convert

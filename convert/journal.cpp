#include "convert/journal.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "convert/fault_hook.h"
#include "platform/failure/failure.h"
#include "platform/fs/durable.h"
#include "platform/fs/io.h"
#include "platform/fs/path.h"
#include "platform/table/dbt.h"
#include "platform/table/rewrite.h"

namespace convert {
namespace {

namespace io = platform::fs::io;

// Line: 8 hexadecimal digits of the CRC-32 of the rest of the line, a
// blank, the kind letter, a blank, the body, a line end. Bodies:
//   J  format number, installation's inode and birth  (the first line)
//   I  table stamp, memo stamp or "-", the table's key
//   D  the table's key
// A stamp is inode:size:modified:born, in decimal. A journal whose first
// whole line is not a J line of this format number is of another format
// (the first format had no J line).
constexpr char kHeader = 'J';
constexpr char kIntent = 'I';
constexpr char kDone = 'D';
constexpr int kFormatNumber = 2;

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

void syncWorkingDirectory() { platform::fs::durable::syncDirectory("."); }

std::string journalPath() { return platform::fs::resolve(kJournalFile); }

// One entry: its checksum, its kind and its body.
std::string line(char kind, const std::string& body) {
  std::string text = std::string(1, kind) + " " + body;
  char sum[9];
  std::snprintf(sum, sizeof sum, "%08lx", static_cast<unsigned long>(crc32(text)));
  return std::string(sum, 8) + " " + text + "\n";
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

std::string headerBody(const Installation& at) {
  return std::to_string(kFormatNumber) + " " + std::to_string(at.inode) + " " + std::to_string(at.born);
}

std::string intentBody(const Journal::Intent& intent) {
  return stampText(intent.files.table) + " " + (intent.files.memo ? stampText(*intent.files.memo) : "-") + " " +
         intent.table;
}

// The next blank-ended word of `rest`, taken off it.
std::string_view word(std::string_view& rest) {
  size_t blank = rest.find(' ');
  std::string_view w = rest.substr(0, blank);
  rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
  return w;
}

// An intent's body into `out`; false when it is not one of this format.
bool readIntent(std::string_view body, Journal::Intent& out) {
  std::string_view table = word(body), memo = word(body);
  if (body.empty() || !readStamp(table, out.files.table)) return false;
  out.files.memo.reset();
  if (memo != "-") {
    io::FileStamp m;
    if (!readStamp(memo, m)) return false;
    out.files.memo = m;
  }
  out.table = std::string(body);
  return true;
}

bool readHeader(std::string_view body, Installation& out) {
  unsigned long long inode = 0;
  long long born = 0;
  int format = 0, used = 0;
  const std::string t(body);
  if (std::sscanf(t.c_str(), "%d %llu %lld%n", &format, &inode, &born, &used) != 3 ||
      static_cast<size_t>(used) != t.size() || format != kFormatNumber)
    return false;
  out = {inode, born};
  return true;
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

JournalContents parse(const std::string& content) {
  JournalContents j;
  j.size = content.size();
  size_t end = content.rfind('\n');
  j.whole = end == std::string::npos ? 0 : end + 1;
  bool first = true;
  for (size_t at = 0; at < j.whole;) {
    size_t nl = content.find('\n', at);
    std::string_view line(content.data() + at, nl - at);
    at = nl + 1;
    if (line.size() < 12 || line[8] != ' ' || line[10] != ' ') continue;
    unsigned long sum = 0;
    if (std::sscanf(std::string(line.substr(0, 8)).c_str(), "%8lx", &sum) != 1) continue;
    std::string_view text = line.substr(9);
    if (crc32(text) != sum) continue;  // damaged: as if never written
    const char kind = text[0];
    std::string_view body = text.substr(2);
    if (first) {
      first = false;
      j.format = kind == kHeader && readHeader(body, j.installation) ? JournalContents::Format::Current
                                                                   : JournalContents::Format::Other;
      if (j.format == JournalContents::Format::Other) return j;
      continue;
    }
    Journal::Intent intent;
    if (kind == kDone) j.done.insert(std::string(body));
    else if (kind == kIntent && readIntent(body, intent)) j.intended[intent.table] = intent.files;
  }
  return j;
}

}  // namespace

std::string Journal::key(std::string_view table) {
  std::string k(table);
  for (char& ch : k) {
    if (ch == '/') ch = '\\';
    else if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return k;
}

TableFiles TableFiles::of(const std::string& tablePath) {
  const std::string suffix(platform::table::kNewFileSuffix);
  const std::string memo = platform::fs::resolve(platform::table::memoFileFor(tablePath));
  return {tablePath, memo, tablePath + suffix, memo + suffix};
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

std::unique_ptr<Journal> Journal::open() {
  std::string path = journalPath();
  bool existed = platform::fs::isFile(kJournalFile);
  int fd = io::openFile(path, O_RDWR | O_CREAT | O_APPEND);
  if (fd < 0) fail("nie mo~zna otworzy~c dziennika konwersji: " + io::lastError(), path);
  JournalContents contents = parse(readAll(fd, path));
  if (contents.format == JournalContents::Format::Other) {
    io::closeFile(fd);
    platform::unhandled(platform::Failure{platform::FailureKind::Mismatch,
                                          "dziennik konwersji ma nieznany format", path});
  }
  std::unique_ptr<Journal> j(new Journal(fd, path, std::move(contents)));
  JournalContents& c = j->contents_;
  // A last line cut short by a crash is removed, so that the next entry
  // starts on a line of its own.
  if (c.whole < c.size) {
    if (!io::truncate(fd, static_cast<int64_t>(c.whole)))
      fail("nie mo~zna naprawi~c dziennika konwersji: " + io::lastError(), path);
    platform::fs::durable::syncFile(fd, path);
  }
  if (c.format == JournalContents::Format::Blank) {
    c.installation = Installation::here();
    c.format = JournalContents::Format::Current;
    j->write(line(kHeader, headerBody(c.installation)), {});
  }
  if (!existed) syncWorkingDirectory();
  return j;
}

Journal::~Journal() {
  io::closeFile(fd_);
}

bool Journal::done(std::string_view table) const { return contents_.done.count(key(table)) != 0; }
bool Journal::intended(std::string_view table) const { return contents_.intended.count(key(table)) != 0; }

void Journal::recordIntent(const Intent& intent, std::string_view flushed) { recordIntents({intent}, flushed); }

void Journal::recordIntents(const std::vector<Intent>& intents, std::string_view flushed) {
  std::string text;
  for (const Intent& i : intents) text += line(kIntent, intentBody({key(i.table), i.files}));
  write(std::move(text), flushed);
  for (const Intent& i : intents) contents_.intended[key(i.table)] = i.files;
}

void Journal::recordDone(std::string_view table) {
  write(line(kDone, key(table)), {});
  contents_.done.insert(key(table));
}

void Journal::recordDoneLater(std::string_view table, std::string directory) {
  waiting_.push_back({key(table), std::move(directory)});
  contents_.done.insert(key(table));
}

void Journal::settle(std::string_view flushed) {
  if (!waiting_.empty()) write({}, flushed);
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
      done += line(kDone, w.table);
    }
    text = done + text;
    waiting_.clear();
  }
  if (!io::write(fd_, text.data(), text.size())) fail("nie mo~zna zapisa~c dziennika konwersji: " + io::lastError(), path_);
  platform::fs::durable::syncFile(fd_, path_);
  for (size_t i = 0; i < waiting; ++i) reach(testing::Point::TableDone);
}

void Journal::remove() {
  io::closeFile(fd_);
  fd_ = -1;
  if (!io::unlink(path_) && errno != ENOENT)
    fail("nie mo~zna usun~a~c dziennika konwersji: " + io::lastError(), path_);
  syncWorkingDirectory();
  contents_ = {};
  waiting_.clear();
}

}  // namespace convert

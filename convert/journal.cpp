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

namespace convert {
namespace {

namespace io = platform::fs::io;

// Line: 8 hexadecimal digits of the CRC-32 of the rest of the line, a blank,
// the kind letter (I intent, D done), a blank, the table's key, a line end.
constexpr char kIntent = 'I';
constexpr char kDone = 'D';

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

// One entry: its checksum, its kind and its table's key.
std::string line(char kind, const std::string& table) {
  std::string body = std::string(1, kind) + " " + table;
  char sum[9];
  std::snprintf(sum, sizeof sum, "%08lx", static_cast<unsigned long>(crc32(body)));
  return std::string(sum, 8) + " " + body + "\n";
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

bool Journal::exists() { return platform::fs::isFile(kJournalFile); }

std::unique_ptr<Journal> Journal::open() {
  std::string path = journalPath();
  bool existed = platform::fs::isFile(kJournalFile);
  int fd = io::openFile(path, O_RDWR | O_CREAT | O_APPEND);
  if (fd < 0) fail("nie mo~zna otworzy~c dziennika konwersji: " + io::lastError(), path);
  std::unique_ptr<Journal> j(new Journal(fd, path));

  std::string content;
  char buf[4096];
  for (int64_t at = 0;;) {
    int64_t n = io::readAt(fd, buf, sizeof buf, at);
    if (n < 0) fail("nie mo~zna odczyta~c dziennika konwersji: " + io::lastError(), path);
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
    at += n;
  }

  size_t end = content.rfind('\n');
  size_t whole = end == std::string::npos ? 0 : end + 1;
  for (size_t at = 0; at < whole;) {
    size_t nl = content.find('\n', at);
    std::string_view line(content.data() + at, nl - at);
    at = nl + 1;
    if (line.size() < 12 || line[8] != ' ' || line[10] != ' ') continue;
    unsigned long sum = 0;
    if (std::sscanf(std::string(line.substr(0, 8)).c_str(), "%8lx", &sum) != 1) continue;
    std::string_view body = line.substr(9);
    if (crc32(body) != sum) continue;  // damaged: as if never written
    std::string table(body.substr(2));
    if (body[0] == kDone) j->done_.insert(table);
    else if (body[0] == kIntent) j->intended_.insert(table);
  }
  // A last line cut short by a crash is removed, so that the next entry
  // starts on a line of its own.
  if (whole < content.size()) {
    if (!io::truncate(fd, static_cast<int64_t>(whole)))
      fail("nie mo~zna naprawi~c dziennika konwersji: " + io::lastError(), path);
    platform::fs::durable::syncFile(fd, path);
  }
  if (!existed) {
    platform::fs::durable::syncFile(fd, path);
    syncWorkingDirectory();
  }
  return j;
}

Journal::~Journal() {
  io::closeFile(fd_);
}

bool Journal::done(std::string_view table) const { return done_.count(key(table)) != 0; }
bool Journal::intended(std::string_view table) const { return intended_.count(key(table)) != 0; }

void Journal::recordIntent(std::string_view table, std::string_view flushed) {
  write(line(kIntent, key(table)), flushed);
  intended_.insert(key(table));
}

void Journal::recordIntents(const std::vector<std::string>& tables, std::string_view flushed) {
  std::string text;
  for (const std::string& t : tables) text += line(kIntent, key(t));
  write(std::move(text), flushed);
  for (const std::string& t : tables) intended_.insert(key(t));
}

void Journal::recordDone(std::string_view table) {
  write(line(kDone, key(table)), {});
  done_.insert(key(table));
}

void Journal::recordDoneLater(std::string_view table, std::string directory) {
  waiting_.push_back({key(table), std::move(directory)});
  done_.insert(key(table));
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
  done_.clear();
  intended_.clear();
  waiting_.clear();
}

}  // namespace convert

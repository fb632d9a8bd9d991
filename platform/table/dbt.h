// The memo file (".dbt") of a table with memo fields.
//
// Blocks of 512 bytes; block 0 is the header: bytes 0-3 the next free block,
// bytes 4-7 the block size, bytes 8-15 a marker of the writer. A memo is
// stored from the start of a fresh block as its text and 0x1A 0x1A, takes
// INT(length / 512) + 1 blocks, and is read up to its first 0x1A. Blocks are
// never reused: an overwritten memo leaves its old blocks behind. In shared
// mode byte 0 is locked while a memo is written, and the next free block is
// read from the header under that lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform::table {

// The name of the memo file that belongs to table file `tablePath` (a program
// name or a host path): the name up to the first "." of its last component,
// and ".dbt".
std::string memoFileFor(std::string_view tablePath);

class MemoFile {
 public:
  static constexpr uint32_t kBlock = 512;

  // Opens the memo file at host path `path`. A missing file is a Missing
  // failure, any other refusal an Open failure (both unhandled).
  static std::unique_ptr<MemoFile> open(const std::string& path, bool writable, bool shared);

  // Writes a new memo file with only its header block (over any old file).
  static void create(const std::string& path);

  ~MemoFile();
  MemoFile(const MemoFile&) = delete;
  MemoFile& operator=(const MemoFile&) = delete;

  const std::string& path() const { return path_; }

  // The text from `block` up to the first 0x1A (or the end of the file);
  // empty for block 0 or a block past the end.
  std::string read(uint32_t block) const;

  // Stores `text` at the next free block and returns that block; an empty
  // text stores nothing and returns 0.
  uint32_t write(std::string_view text);

  // Cuts the file back to a new header block (the table was emptied).
  void reset();

  uint32_t nextFree() const;  // from the header on disk

 private:
  MemoFile(int fd, std::string path, bool shared) : fd_(fd), path_(std::move(path)), shared_(shared) {}
  void writeHeader(uint32_t nextFree);

  int fd_;
  std::string path_;
  bool shared_;
};

}  // namespace platform::table

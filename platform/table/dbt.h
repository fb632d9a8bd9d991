// The memo file (".dbt") of a table with memo fields.
//
// Blocks of 512 bytes; block 0 is the header: bytes 0-3 the next free block,
// bytes 4-7 the block size, bytes 8-15 a marker of the writer. A memo is
// stored from the start of a block as its text and 0x1A 0x1A, in as many
// blocks as text and both end bytes need, and is read up to its first 0x1A.
//
// A memo file that cannot be right is damaged (a Damaged failure naming it):
// shorter than its header block, a next free block of 0 or past the end of
// the file, a memo field pointing past the end of the file, or a memo that
// reaches the end of the file without its 0x1A (the file was cut inside
// it). The header is checked once per open; a pointer when its memo is
// read. A memo that has its 0x1A before the file ends is whole, whatever
// follows it: other writers pad the last block in their own ways, or not
// at all, so the file may end before the next free block does.
//
// New memos go to the next free block, but never onto blocks the file holds
// already: when the header counts fewer blocks than the file has (another
// writer's header left behind), they go to the end of the file. A file
// whose last memo lacks its 0x1A gets none: a memo written after it would
// be read as that memo's rest, and the cut would look whole. Blocks are
// never reused: an overwritten memo leaves its old blocks behind. In shared
// mode byte 0 is locked while a memo is written, and the place of the new
// memo is read from the header and the file size under that lock; a user
// with exclusive access keeps it in memory.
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

// True when another user holds a lock on the memo file at host path `path`
// (lock::fileInUse: the lock on its byte 0 while writing a memo, or any
// other); false when there is no such file.
bool memoInUse(const std::string& path);

class MemoFile {
 public:
  static constexpr uint32_t kBlock = 512;

  // Opens the memo file at host path `path` and checks its header. A missing
  // file is a Missing failure, any other refusal an Open failure, a damaged
  // one a Damaged failure (all unhandled).
  static std::unique_ptr<MemoFile> open(const std::string& path, bool writable, bool shared);

  // Writes a new memo file with only its header block (over any old file;
  // a name that is a symbolic link gets a file of its own).
  static void create(const std::string& path);

  ~MemoFile();
  MemoFile(const MemoFile&) = delete;
  MemoFile& operator=(const MemoFile&) = delete;

  const std::string& path() const { return path_; }

  // The text from `block` up to the first 0x1A; empty for block 0. A block
  // past the end of the file, or a memo that reaches the end of the file
  // without its 0x1A, is a Damaged failure.
  std::string read(uint64_t block) const;
  // The same, giving false and the failure's text in `why` instead of the
  // failure.
  bool read(uint64_t block, std::string& out, std::string& why) const;

  // Fails as read() does when the memo at `block` would not be whole,
  // without reading the memo: it is whole when a 0x1A follows its first
  // block's start. The last 0x1A of the file is found once, and again only
  // for a block beyond it (another user may have added memos).
  void requireBlock(uint64_t block) const;

  // A Damaged failure when the file ends inside a memo: the last block that
  // holds anything but zeros holds no 0x1A. Checked by write() before its
  // first memo, and by a caller that copies the file to write after it.
  void requireWholeEnd() const;

  // Stores `text` in new blocks and returns the first; an empty text stores
  // nothing and returns 0.
  uint32_t write(std::string_view text);

  // Cuts the file back to a new header block (the table was emptied).
  void reset();

  uint32_t nextFree() const;  // from the header on disk

  // For a user that holds the table exclusively, before its first change: a
  // memo file that has another name gets a copy of its own (beside.h), and
  // so, with `replaceLink`, does a name that is a symbolic link (the file it
  // leads to keeps its bytes). A Write failure naming the file when the
  // copy cannot be made.
  void ownFile(bool replaceLink = false);

  // True when another user holds a lock on the file (lock::fileInUse).
  bool inUse() const;

 private:
  MemoFile(int fd, std::string path, bool shared, bool linked)
      : fd_(fd), path_(std::move(path)), shared_(shared), linked_(linked) {}
  // Where a new memo goes, from the header and the file size; checks both.
  uint32_t place() const;
  void writeHeader(uint32_t nextFree);
  // Where the file's last 0x1A after the header block lies, and its last
  // byte other than 0 (-1 for none), read backwards from the end.
  struct Tail {
    int64_t mark = -1;
    int64_t lastByte = -1;
  };
  Tail tail() const;

  int fd_;
  std::string path_;
  bool shared_;
  bool linked_;        // opened through a symbolic link
  uint32_t next_ = 0;  // where the next memo goes, when not shared
  mutable uint64_t wholeBelow_ = 0;  // a memo from a block below it ends before the last 0x1A found
  bool endChecked_ = false;          // requireWholeEnd passed before the first write
};

}  // namespace platform::table

// Writing a table anew beside its files and putting the new files in their
// place, so that the table is always either wholly old or wholly new.
//
// The new table file is the old one with its records changed block by block
// by the caller (header and end bytes kept as they are); the new memo file is
// a copy of the old one with every memo the caller writes appended after it,
// as any memo write does (the blocks of a replaced memo are abandoned, never
// reused). Both are written under the old file names followed by ".new" in
// the same directory and flushed to disk; then the memo file is renamed over
// the old memo file and the table file over the old table file. Each new
// file has the owner, group and permissions of the file it replaces from
// its creation (as far as the system allows: fs::takeOwnerAndMode), spare
// or fresh. Between the two renames the old table file still
// reads correctly: the new memo file keeps every block of the old one.
//
// The caller opens the table exclusively (mode 2) and hands its open files
// over to the rewrite at its start (takeOver), so no other user can have
// the old files open. The new table file
// holds the exclusive open lock itself from its creation until the rewrite
// is destroyed: at the moment it takes the table's name, and afterwards,
// nobody else can open it.
//
// A process that ends in between leaves the ".new" files behind: complete
// once flush() has returned, of no use before. Which of the two it was is
// for the caller to record: resume() takes complete ones up again, and
// takeOver() makes its files anew in place of incomplete ones. A file left
// there is never written into: it may have other names (a snapshot made
// with "cp -al" of an interrupted run), which keep it as it was.
//
// replace() does not flush the directory itself: the caller makes the
// renames durable (fs::durable::syncDirectory(directory())) when it needs them
// on disk, which lets many replacements in one directory share one flush.
//
// Failures (a file that cannot be created, read, written, flushed or
// renamed; a damaged table or memo file) go to platform::unhandled naming
// the file. The header of a table file is checked as an open checks it
// (dbf_format.h), and the old memo file as any memo file (dbt.h).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/path.h"
#include "platform/table/field.h"

namespace platform::table {

class MemoFile;
class SpareFiles;
class Table;

// The new files' names: the old file's name followed by this.
inline constexpr std::string_view kNewFileSuffix = ".new";

class TableRewrite {
 public:
  // Starts the rewrite of `table`, open exclusively, by taking over its open
  // table and memo files (Table::handOver): the rewrite holds the table with
  // the exclusive open lock the open took, after the open's checks, and the
  // table is left closed (its name and fields stay). Nothing is opened,
  // locked or read again, and no other user can come in between: never
  // null. So the caller may go on to other tables while the rewrite keeps
  // this one held until it is destroyed. Writes the new memo file (a copy
  // of the old one) at once; the new table file is written by pass().
  //
  // With `spares` (spare_files.h), the new files are made of spare files
  // where there are some, replace() keeps the files it takes the names
  // from as spares, and flush() tells the spares that the renames before
  // it are on disk; null: none.
  //
  // New memos go after a copy of the old memo file: one that ends inside a
  // memo is a Damaged failure naming it, before any new file is made.
  static std::unique_ptr<TableRewrite> takeOver(Table& table, SpareFiles* spares = nullptr);

  // Takes up the complete new files that an earlier rewrite of `table` left
  // behind (flush() had returned, replace() had not finished). Null when
  // the new table file is not there any more; a new memo file left on its
  // own is put in place first. Only scan() and replace() are of use then.
  // `spares` as for takeOver().
  static std::unique_ptr<TableRewrite> resume(const Table& table, SpareFiles* spares = nullptr);

  // Closes (the new table file's open lock goes with it) and removes new
  // files that were never complete; complete ones stay where they are.
  ~TableRewrite();
  TableRewrite(const TableRewrite&) = delete;
  TableRewrite& operator=(const TableRewrite&) = delete;

  uint32_t recordCount() const { return count_; }
  uint32_t recordLength() const { return recordLength_; }
  const RecordLayout& layout() const { return layout_; }

  // Records are handed over in blocks, in record-number order: `records`
  // holds `n` whole records of recordLength() bytes (deletion flag first),
  // the first of them record `first`.
  using BlockFn = std::function<void(char* records, uint32_t first, uint32_t n)>;

  // Writes the new table file: the old header, every record block after
  // `fn` has changed it in place, and the old bytes after the last record.
  // One read and one write per block, whatever `fn` does: the first block
  // carries the header, the last the bytes after it.
  void pass(const BlockFn& fn);

  // Hands over the records of the new table file, read-only in spirit:
  // changes are not written.
  void scan(const BlockFn& fn);

  // The memo of the old memo file that the bytes of a memo field `pointer`
  // give (empty for none); and a memo stored in the new memo file, returning
  // its first block (0 for an empty text, which stores nothing). A pointer
  // holding anything but blanks and digits is a Damaged failure naming the
  // table, a block past the end of the old memo file or a memo it ends
  // inside one naming the memo file; the new files are removed before it is
  // reported, so that the table is left as it was.
  std::string readMemo(std::string_view pointer);
  uint32_t writeMemo(std::string_view text);

  // Flushes both new files to disk: from here on they are complete.
  void flush();
  // The same for several rewrites at once, with one flush of the file
  // system they share.
  static void flush(const std::vector<TableRewrite*>& rewrites);

  // Renames the new memo file and then the new table file over the old ones
  // (the directory is not flushed). `betweenRenames`, when given, runs after
  // the memo file's rename, when there is one (tests end the process there).
  void replace(const std::function<void()>& betweenRenames = {});
  bool replaced() const { return replaced_; }

  // Host paths of the table's files and of their new copies.
  const std::string& tablePath() const { return tablePath_; }
  const std::string& newTablePath() const { return newTablePath_; }
  const std::string& memoPath() const { return memoPath_; }  // empty without memo fields
  const std::string& newMemoPath() const { return newMemoPath_; }
  const std::string& directory() const { return dir_; }  // where both live

  // The identity of the new table file (the table's own once replace() has
  // renamed it), as its open found it; none when it cannot be told.
  std::optional<fs::FileIdentity> newTableIdentity() const;

 private:
  TableRewrite() = default;
  // The names from `table`; the memo file's from `memo` when it is open.
  static std::unique_ptr<TableRewrite> prepare(const Table& table, SpareFiles* spares,
                                               const MemoFile* memo = nullptr);
  void readHeader(int fd, const std::string& path);  // of the file at fd, checked
  void makeNewFiles();      // the new table file (locked) and the new memo file, old ones held
  void removeIncomplete();  // the new files, when not complete; closes them
  void lockNewTable();
  void blocks(bool write, const BlockFn& fn);

  RecordLayout layout_;
  std::string tablePath_, newTablePath_;
  std::string memoPath_, newMemoPath_;  // empty without memo fields
  std::string dir_;                     // the directory both live in
  int oldFd_ = -1;                      // the old table file, read and held
  int newFd_ = -1;                      // the new table file, holding the open lock
  std::unique_ptr<MemoFile> oldMemo_, newMemo_;
  SpareFiles* spares_ = nullptr;        // null: none kept or used
  uint32_t headerLength_ = 0, recordLength_ = 0, count_ = 0;
  int64_t oldSize_ = 0;
  struct stat oldFile_ = {};                    // the old table file as its open found it
  std::optional<fs::FileIdentity> newIdentity_;  // of the new table file
  std::optional<int64_t> spareSize_;  // the new table file is a spare of this size, written over
  bool flushed_ = false;
  bool replaced_ = false;
  bool resumed_ = false;
};

}  // namespace platform::table

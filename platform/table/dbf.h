// An open table file (".dbf") with its memo file.
//
// Layout on disk: a 32-byte header (version, date of the last header write,
// record count, header length, record length, 20 bytes kept as read), one
// 32-byte descriptor per field, 0x0D 0x00, the records in record-number
// order, and 0x1A after the last record. The record count is taken from the
// file size, so a header count behind records appended since, a missing end
// marker or a partial record at the end are all read correctly; a file that
// lacks records its header counts is damaged (dbf_format.h).
//
// The table has one current record. Its bytes live in a record buffer;
// assignments change the buffer, which is written back when the record
// pointer moves, at commit and at close. Reads and writes of neighbouring
// records go through a block of records read and written in one transfer.
// A user with exclusive access keeps written records in that block until it
// is replaced; a shared user writes each record through at once, so that
// other users see it. For an exclusive user the record buffer of a record
// in the block is the record's place in the block itself, so a pass copies
// no record: a move only marks a changed record for the block's next write.
//
// Field positions are 0-based (the layout's order); names are compared
// without regard to case. At end of table the current record is a blank
// phantom record: every field reads as empty and assignments are ignored.
//
// Failures (missing or damaged file, failed write, number too wide, pack
// without exclusive access) go to platform::unhandled naming the file; the
// header is checked on open (dbf_format.h), the memo file as dbt.h says. An
// open refused because another user holds the file in a conflicting mode is
// thrown as SharingConflict, the one outcome a caller may retry; so is an
// open whose file another user replaced (packed or rewrote it) at each of
// a few attempts (lock.h). Users of the payroll program and of other
// programs show only by their locks: an exclusive open (and a create over
// the table) is refused as well while another user holds any lock on the
// table or its memo file, at any offset, or an flock() on either
// (lock::fileInUse). A memo field holding anything but blanks and digits
// is a Damaged failure naming the table when it is read.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure/failure.h"
#include "platform/fs/path.h"
#include "platform/table/field.h"
#include "platform/table/ntx_builder.h"
#include "platform/table/value.h"

namespace platform::table {

class MemoFile;
class AttachedIndex;
class KeyExpression;
class NtxKeys;

enum class OpenMode { Shared = 1, Exclusive = 2, ReadOnly = 3 };

class SharingConflict : public std::runtime_error {
 public:
  explicit SharingConflict(std::string file)
      : std::runtime_error("file is held by another user: " + file), file_(std::move(file)) {}
  const std::string& file() const { return file_; }

 private:
  std::string file_;
};

class Table;
using RecordFilter = std::function<bool(const Table&)>;

class Table {
 public:
  // Opens `name` (the program's spelling: "\" separators, any letter case,
  // ".dbf" added when it has no extension) and goes to the first record.
  static std::unique_ptr<Table> open(std::string_view name, OpenMode mode);

  // Writes a new empty table (and a new ".dbt" when a field is a memo) over
  // any file of that name. Names are stored upper case; D, L and M fields
  // get their fixed widths. A file another user holds open is a
  // SharingConflict. A name that is a symbolic link gets the new file as a
  // file of its own: the file it leads to keeps its bytes, as a file with
  // another name does.
  static void create(std::string_view name, const std::vector<Field>& fields);

  ~Table();  // closes; a failure while closing is lost, so call close()
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Writes the pending record and header, releases every lock, closes the
  // memo and index files. Further calls do nothing.
  void close();
  // Writes the pending record, the record block and (after appends) the header.
  void commit();

  // What an exclusive open hands over to a rewrite of the table
  // (rewrite.h): its table file's descriptor with the exclusive open lock
  // it holds, its memo file (null without memo fields), the header's
  // lengths and record count as read at the open, and the file's size.
  struct OpenFiles {
    int fd = -1;
    std::unique_ptr<MemoFile> memo;
    uint32_t headerLength = 0, recordLength = 0, count = 0;
    int64_t size = 0;
    struct stat file = {};  // its owner, group, permissions and identity
  };
  // Writes what is pending, as close() does, and leaves the table closed
  // without closing its files: the caller owns them from here on, so the
  // table stays held throughout. Its path and layout stay. Exclusive opens
  // only.
  OpenFiles handOver();

  // For an exclusive user that writes only files of its own, called before
  // its first change: a table, memo or attached index file whose name is a
  // symbolic link (the open tells) gets a file of its own under that name
  // at the first change, a copy of what the link leads to, as a file with
  // another name gets one; the file the link leads to keeps its bytes.
  // Without it a change goes into the file the link leads to.
  void replaceLinks();

  const std::string& path() const { return path_; }
  // The identity of the table file, as the open found it.
  fs::FileIdentity fileIdentity() const { return fs::identityOf(openFile_); }
  OpenMode mode() const { return mode_; }
  bool exclusive() const { return mode_ == OpenMode::Exclusive; }

  // Structure.
  const RecordLayout& layout() const { return layout_; }
  int fieldCount() const { return static_cast<int>(layout_.fields().size()); }
  const Field& field(int i) const { return layout_.fields()[i]; }
  int fieldIndex(std::string_view name) const { return layout_.find(name); }  // -1 when none

  // Position.
  uint32_t recno() const { return recno_; }  // record count + 1 at end of table
  uint32_t recordCount() const { return count_; }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool found() const { return found_; }  // result of the last seek or locate
  bool deleted() const { return cur_[0] == '*'; }

  void goTop();
  void goBottom();
  void skip(long n = 1);
  void goTo(uint32_t recno);  // any record, deleted or not; out of range: end of table

  // The current record's bytes (deletion flag first), for fast passes; valid
  // until the record pointer moves.
  const char* record() const { return cur_; }
  // The same bytes for changing in place; the record counts as changed.
  char* recordForWrite();

  // Reading fields of the current record.
  std::string_view raw(int i) const { return layout_.bytes(cur_, i); }
  std::string text(int i) const;  // C: the bytes; M: the memo text; others: the bytes
  double number(int i) const;
  Date date(int i) const;
  bool logical(int i) const;
  Value get(int i) const;

  std::string text(std::string_view name) const { return text(need(name)); }
  double number(std::string_view name) const { return number(need(name)); }
  Date date(std::string_view name) const { return date(need(name)); }
  bool logical(std::string_view name) const { return logical(need(name)); }
  Value get(std::string_view name) const { return get(need(name)); }

  // Assigning fields of the current record. A value of the wrong kind for
  // the field is a Type failure; a number too wide fills the field with "*"
  // and is a DataWidth failure, which offers Default (go on with the "*").
  // A failed write offers Retry.
  void setText(int i, std::string_view text);  // C, or M (stores a new memo)
  void setNumber(int i, double value);
  void setDate(int i, const Date& date);
  void setLogical(int i, bool value);
  void set(int i, const Value& value);

  void setText(std::string_view name, std::string_view v) { setText(need(name), v); }
  void setNumber(std::string_view name, double v) { setNumber(need(name), v); }
  void setDate(std::string_view name, const Date& v) { setDate(need(name), v); }
  void setLogical(std::string_view name, bool v) { setLogical(need(name), v); }
  void set(std::string_view name, const Value& v) { set(need(name), v); }

  // Record-set changes.
  void appendBlank();   // shared: under the append lock, and leaves the record locked
  void markDeleted();   // the current record
  void deleteWhere(const RecordFilter& condition);  // every visible record that satisfies it
  // Exclusive only. Removes the records marked deleted: the packed table
  // is written beside the table file and renamed over it (pack_file.h), so
  // the table is either wholly old or wholly packed whenever the process
  // ends. The memo file is not compacted.
  void pack();
  void zap();           // exclusive only
  // Appends the records of another table file, field by field by name (a
  // field only in this table stays blank, one only in the source is
  // dropped; memo texts are carried over). The source's deleted records are
  // passed over while deleted records are hidden; `condition`, when given,
  // sees the source table on each record, once, before the first append.
  // The source is proven before anything is written: a memo pointer of a
  // record to take past the end of the source's memo file, or to a memo
  // that file ends inside, is a Damaged failure naming that file, with this
  // table unchanged; so is this table's memo file ending inside a memo.
  void appendFrom(std::string_view name, const RecordFilter& condition = {});
  // Empties the table (as zap) and appends every record of another table
  // file (as appendFrom), emptying it only once the source is proven: a
  // source that is missing, held or damaged leaves the table unchanged.
  void refillFrom(std::string_view name);
  // Proves another table file as appendFrom would before it writes (it
  // opens, and every memo pointer of a record it would take leads to a
  // whole memo of its memo file), writing nothing: for a caller that makes
  // its target anew before appending.
  static void proveSource(std::string_view name);

  // Searches from the first record (in the controlling order) for a record
  // that satisfies `condition`; sets found(), stops at end of table if none.
  bool locate(const RecordFilter& condition);

  // Index files (".ntx" added when a name has no extension). Attaching adds
  // indexes to the ones already attached; the first index attached to a
  // table without one becomes the controlling order, and the table goes to
  // its first record. A missing file is a Missing failure. Every attached
  // index follows the table's own changes: appends, changed key fields,
  // pack and zap.
  void attachIndexes(const std::vector<std::string>& names);
  void attachIndex(std::string_view name) { attachIndexes({std::string(name)}); }
  void closeIndexes();  // back to record order
  int indexCount() const { return static_cast<int>(orders_.size()); }
  void setOrder(int n);  // 1-based among the attached indexes; 0: record order
  int order() const { return controlling_ + 1; }
  const std::string& indexKeyText(int n) const;  // 1-based, as stored in the file
  // Writes the index file `name` anew from `keyText`, evaluated for every
  // record (deleted ones included); afterwards it is the only attached index
  // and the controlling order, and the table is on its first record.
  // `how` as for buildNtx (ntx_builder.h); an index file made where there
  // was none gets the owner, group and permissions of the table file.
  void buildIndex(std::string_view name, std::string_view keyText, IndexWrite how = IndexWrite::Replace);
  // Soft seek in the controlling order (deleted records passed over):
  // found() when a key begins with the text (cut to the key size), or equals
  // the number as key bytes; otherwise the table stands on the next greater
  // key, or at end of table when soft seek is off or no key is greater.
  bool seek(std::string_view text);
  bool seek(double number);

  // Locks (shared users only; an exclusive user is granted each at once).
  bool lockRecord();                // the current record, one attempt
  bool lockRecord(uint32_t recno);  // one attempt; first releases our record locks
  bool lockTable();                 // the whole table, one attempt; ditto
  void unlockRecord();              // the current record
  void unlockAll();

 private:
  struct Order;  // an attached index and its compiled key expression
  Table();
  // open and create, opening the name again at most `reopens` times when
  // the file opened lost the name before its open lock was taken (lock.h).
  static std::unique_ptr<Table> open(std::string_view name, OpenMode mode, int reopens);
  static void create(std::string_view name, const std::vector<Field>& fields, int reopens);
  void appendFrom(std::string_view name, const RecordFilter& condition, bool emptyFirst);
  static std::unique_ptr<Table> openSource(std::string_view name);
  std::vector<uint32_t> recordsToTake(const RecordFilter& condition);
  Order* controlling() { return controlling_ >= 0 ? orders_[controlling_].get() : nullptr; }
  void positionFromIndex(uint32_t n);  // 0: end of table
  void syncIndex();                    // the controlling cursor onto the current record
  bool seekKey(std::string_view key);
  void updateIndexes(uint32_t n, const char* before, const char* after);  // before null: new record
  void rebuildIndexes();
  void gatherKeys(const KeyExpression& expr, NtxKeys& keys);  // every record's key

  int need(std::string_view name) const;  // field index or MissingVariable failure
  [[noreturn]] void fail(FailureKind kind, const std::string& what) const;
  void dataWidth(const Field& f) const;  // reports a number too wide for `f`
  // The block number in the bytes of a memo field; a Damaged failure naming
  // the table when they hold anything but blanks and digits.
  uint64_t memoBlock(std::string_view bytes) const;
  // Every change goes through here first.
  void requireWritable(const char* operation) {
    if (!writable_) readOnly(operation);
    if (!owned_) ownFiles();
  }
  // An exclusive user's first change: a table or memo file that has another
  // name (a hard-linked snapshot), or after replaceLinks() one whose name is
  // a symbolic link, gets a copy of its own, so that the other name keeps
  // the old file (beside.h). Shared users all write into the one file
  // another user may hold open, so theirs stays.
  void ownFiles();
  [[noreturn]] void readOnly(const char* operation) const;
  void requireExclusive(const char* operation) const;

  // Record block.
  const char* fetch(uint32_t n);      // record n (1..count_) through the block
  const char* readBlock(uint32_t n);  // fetch of a record outside the block
  void store(uint32_t n, const char* data);
  void flushBlock();
  void dropBlock();
  void detach();  // the record buffer out of the block, into rec_
  void markDirty(uint32_t n);  // record n of the block changed
  void refreshCount();  // shared users: records appended by others

  // Current record.
  void load();  // the record buffer from record recno_, or the phantom record
  void flushRecord();
  void position(uint32_t n);  // n outside 1..count_: end of table
  void enter(uint32_t n, const char* bytes);  // record n, whose place in the block this is
  // From record n on in steps of `step` (1 or -1), the first record a move
  // stops at (one not hidden as deleted): its bytes in the block, with n on
  // it; null when the table ends first.
  const char* passHidden(uint32_t& n, int step);
  bool visible(uint32_t n);

  void appendRecord(const char* data);  // a new last record with these bytes
  char* readRecords(uint32_t first, uint32_t n);  // into the block's buffer, for packing
  void packBeside();
  void writeHeader();
  void releaseRecordLocks();

  int fd_ = -1;
  std::string path_;
  std::string memoName_;
  OpenMode mode_ = OpenMode::Shared;
  bool writable_ = false;
  bool owned_ = true;  // false until an exclusive user's first change
  bool linked_ = false;        // the table file was opened through a symbolic link
  bool replaceLinks_ = false;  // replaceLinks() was called
  RecordLayout layout_;
  unsigned char header_[32] = {};
  uint32_t headerLength_ = 0;
  uint32_t recordLength_ = 0;
  uint32_t count_ = 0;
  struct stat openFile_ = {};  // the file as the open found it (its size among the rest)
  bool headerChanged_ = false;  // appended, packed or emptied since the last header write

  uint32_t recno_ = 1;
  bool eof_ = true;
  bool bof_ = true;
  bool found_ = false;
  // The record buffer: rec_, or for an exclusive user the current record's
  // place in the block. It points into the block only while the block holds
  // record recno_; whatever puts other records there first calls detach().
  char* cur_ = nullptr;
  std::vector<char> rec_;   // the record buffer when it is not in the block
  std::vector<char> orig_;  // the record as read, for index upkeep
  bool recChanged_ = false;

  std::unique_ptr<char[]> block_;
  uint32_t blockCapacity_ = 1;  // records
  uint32_t blockFirst_ = 0;     // record number of the block's first record
  uint32_t blockCount_ = 0;
  uint32_t dirtyLo_ = 0, dirtyHi_ = 0;  // changed records in the block; 0 when none

  std::vector<std::unique_ptr<Order>> orders_;
  int controlling_ = -1;
  bool synced_ = false;  // the controlling cursor stands on the current record

  std::unique_ptr<MemoFile> memo_;
  std::vector<uint32_t> recordLocks_;
  bool tableLocked_ = false;
};

}  // namespace platform::table

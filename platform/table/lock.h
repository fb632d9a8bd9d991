// Byte-range locks on table, memo and index files.
//
// Every lock is an open-file-description lock: it belongs to the descriptor
// that took it, so two opens of one file exclude each other even inside one
// process, and closing some other descriptor of the file releases nothing.
// The offsets are the ones the payroll program uses, so that its locks and
// ours exclude each other; they lie beyond any real file size.
#pragma once

#include <cstdint>
#include <string>

namespace platform::table::lock {

constexpr int64_t kBase = 1'000'000'000;             // header and append lock
constexpr int64_t kRecordBase = kBase;                // record n: kBase + n
constexpr int64_t kTableFirst = 1'000'000'001;        // whole-table lock ...
constexpr int64_t kTableLength = 1'000'000'000;       // ... up to 2,000,000,000
constexpr int64_t kHeader = kBase;                    // 1 byte, waits
constexpr int64_t kMemoWrite = 0;                     // byte 0 of the ".dbt"
constexpr int64_t kIndex = kBase;                     // 1 byte of the ".ntx"

// Every lock byte of a table file that a user with shared access takes: the
// header and append lock, the record locks and the whole-table lock. While
// another user holds any of them (or byte 0 of the memo file), the table is
// in use and an exclusive open is refused.
constexpr int64_t kInUseFirst = kBase;
constexpr int64_t kInUseLength = kTableFirst + kTableLength - kBase;

// The byte whose lock stands for the open mode: shared opens hold it shared,
// an exclusive open holds it exclusively. It lies past the whole-table range.
constexpr int64_t kOpenMode = 2'000'000'001;

enum class Kind { Shared, Exclusive };

// One attempt; false when another description holds a conflicting lock.
// Other errors (a descriptor not open for writing asked for an exclusive
// lock) also give false.
bool tryLock(int fd, int64_t offset, int64_t length, Kind kind);

// Waits until granted; false only on an error other than a conflict.
bool waitLock(int fd, int64_t offset, int64_t length, Kind kind);

void unlock(int fd, int64_t offset, int64_t length);

// True when a lock that another description holds would refuse `kind` on
// the range.
bool heldByOther(int fd, int64_t offset, int64_t length, Kind kind);

// The open lock: tryLock of the byte kOpenMode.
bool tryOpenLock(int fd, Kind kind);

// True when host path `path` still names the file open as `fd` (the same
// device and inode). The open lock is taken after the open: should another
// user's pack or rewrite rename a new file over the name in between and
// close the old one, the lock is granted on the old file, which has no name
// any more, keeps nobody out, and loses whatever is written to it. So
// whoever opens a table file checks this once the open lock is held, and
// opens the name again when it fails, at most kReopens times; after that
// the open is a sharing conflict.
bool namesFile(const std::string& path, int fd);
constexpr int kReopens = 3;

// True when another description holds any lock on the in-use bytes of the
// table file `fd`: another user is working in the table.
inline bool tableInUse(int fd) { return heldByOther(fd, kInUseFirst, kInUseLength, Kind::Exclusive); }

}  // namespace platform::table::lock

namespace platform::table::lock::testing {

// Called by tryOpenLock before it takes the lock, so that a test can put
// another user's pack or rewrite between an open and its lock. Only tests
// install one. Returns the previous hook.
using OpenLockHook = void (*)(int fd);
OpenLockHook setOpenLockHook(OpenLockHook hook);

}  // namespace platform::table::lock::testing

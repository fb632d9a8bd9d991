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

// True when another user holds any lock on the file open as `fd` that the
// system can report: a byte-range lock of any kind at any offset (the
// payroll program's users lock the bytes above, other programs that read
// these tables lock elsewhere, past the end of the file included), or an
// flock() lock on the whole file. While one is held, a table or memo file
// is in use and an exclusive open is refused. Locks of other descriptions
// count, as an open of this engine holds its own (see above); classic
// byte-range locks of this process do not, since they are nobody else's.
// The flock() probe takes the lock for a moment and gives it back.
bool fileInUse(int fd);
inline bool tableInUse(int fd) { return fileInUse(fd); }

}  // namespace platform::table::lock

namespace platform::table::lock::testing {

// Called by tryOpenLock before it takes the lock, so that a test can put
// another user's pack or rewrite between an open and its lock. Only tests
// install one. Returns the previous hook.
using OpenLockHook = void (*)(int fd);
OpenLockHook setOpenLockHook(OpenLockHook hook);

}  // namespace platform::table::lock::testing

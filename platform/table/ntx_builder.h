// Writing an index file whole from the keys of a table.
//
// The keys are sorted in memory and the pages written in one pass,
// children before their parent, so page offsets only grow and the file is
// written sequentially. The shape is fixed before the first page: L0 leaves
// hold all keys but the L0 - 1 that separate them; each level above has
// ceil(children / (max + 1)) pages sharing the pages below evenly, so every
// page is full or nearly full, every page has a key, and all leaves lie at
// one depth. The keys come in index order from SortedKeys (key_sort.h).
//
// A failed write is reported through platform::unhandled with
// FailureKind::Write naming the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/table/ntx_keys.h"

namespace platform::table {

// How buildNtx puts the new index file on disk; the caller chooses.
enum class IndexWrite {
  // Written beside the old file (platform/fs/beside.h), flushed and renamed
  // over it: whenever the process or the machine stops, the index file is
  // the old one whole or the new one whole.
  Replace,
  // For a caller that builds the index again after a crash midway and
  // flushes the file system itself before it counts the index as built
  // (the conversion under its journal): an old plain file that has no other
  // name is written over in place, which spares the file system a file made
  // and one freed for every index; any other is replaced by a rename, never
  // written into. Nothing is flushed.
  OverwriteUnflushed,
};

// Writes the index file `name` anew (through platform::fs::resolve): the
// header with `keyText` stored byte for byte, and pages holding `keys`
// sorted bytewise with ties by record number (key_sort.h), written
// bottom-up in one pass while the sort goes on, as `how` says. An index
// file that is a symbolic link, either way, gets a file of its own under
// the link's name: the file the link leads to is neither written into nor
// replaced. It holds the old file's index write lock while it writes. An
// NtxIndex open on the old file in this process must be opened again
// afterwards (emptying an index for a zap is a build with no keys). An
// index file made where there was none gets the owner, group and
// permissions of the file open as `ownerFd` (its table), as far as the
// system allows, so that whoever writes the table may write its index;
// without one (-1), the process's own and 0666 less the umask.
void buildNtx(std::string_view name, std::string_view keyText, uint16_t keySize, uint8_t decimals,
              const NtxKeys& keys, IndexWrite how = IndexWrite::Replace, int ownerFd = -1);

// The same for the index file at host path `path`, spelt as on disk or
// new (a directory's listing gave it): its name is not looked up.
void buildNtxAt(const std::string& path, std::string_view keyText, uint16_t keySize, uint8_t decimals,
                const NtxKeys& keys, IndexWrite how = IndexWrite::Replace, int ownerFd = -1);

}  // namespace platform::table

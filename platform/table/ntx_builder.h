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
#include <string_view>

#include "platform/fs/beside.h"
#include "platform/table/ntx_keys.h"

namespace platform::table {

// Writes the index file `name` anew (through platform::fs::resolve): the
// header with `keyText` stored byte for byte, and pages holding `keys`
// sorted bytewise with ties by record number (key_sort.h), written
// bottom-up in one pass while the sort goes on.
// The new file is written beside the old one and renamed over it once
// complete (platform/fs/beside.h), flushed to disk before the rename unless
// `flush` says the caller flushes later; it holds the old file's index
// write lock while it writes. An NtxIndex open on the old file in this
// process must be opened again afterwards (emptying an index for a zap is a
// build with no keys).
// With Flush::Later the caller also promises that a crash midway is mended
// by building the index again (the conversion's journal does): an old file
// that has no other name is then written over in place, which spares the
// file system a file made and one freed for every index; one that has
// another name is still replaced, never written into.
void buildNtx(std::string_view name, std::string_view keyText, uint16_t keySize, uint8_t decimals,
              const NtxKeys& keys, fs::BesideFile::Flush flush = fs::BesideFile::Flush::Now);

}  // namespace platform::table

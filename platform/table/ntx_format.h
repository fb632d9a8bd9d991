// The layout of an index file (".ntx"): a B-tree of fixed-size keys in
// 1024-byte pages, stated once for the builder (ntx_builder.h), the live
// index (ntx.h) and the checker (ntx_check.h).
//
// Page 0 is the header (signature, version counter, root page, free list,
// item size, key size, key decimals, maximum and half keys per page, key
// text). Every other page holds a key count, one two-byte item offset per
// slot (maximum + 1 of them) and the items: child page, record number, key.
// The offsets list the items in key order; slot n (n = the key count) holds
// only the child page of the rightmost subtree. Keys in inner pages are keys
// of the index too: an in-order walk visits child 0, key 0, child 1, key 1,
// ..., child n. Keys are ordered bytewise, equal keys by record number.
//
// A page on the free list holds no keys; the child of its slot 0 is the next
// free page (0 ends the list).
#pragma once

#include "platform/fs/io.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/runtime/coding.h"

namespace platform::table {

constexpr uint32_t kNtxPageSize = 1024;

// INT(1022 / (keySize + 10)) - 1, lowered by 1 when odd and greater than 2.
uint16_t ntxMaxKeys(uint16_t keySize);

namespace ntx {

constexpr int kMaxDepth = 64;  // deeper than any real tree: a loop

// Header fields (byte offsets in page 0).
constexpr int hSignature = 0, hVersion = 2, hRoot = 4, hFree = 8, hItemSize = 12, hKeySize = 14,
              hDecimals = 16, hMaxKeys = 18, hHalf = 20, hKeyText = 22;
constexpr int kKeyTextSize = 256;

struct Header {
  uint16_t signature = 6;
  uint16_t version = 0;
  uint32_t root = 0;
  uint32_t freePage = 0;
  uint16_t itemSize = 0;
  uint16_t keySize = 0;
  uint16_t decimals = 0;
  uint16_t maxKeys = 0;
  uint16_t half = 0;
  std::string keyText;
};

// Writes the header fields over `page`, leaving every other byte as it is.
void putHeader(const Header& h, char* page);

inline bool pageInFile(uint32_t off, int64_t fileSize) {
  return off >= kNtxPageSize && off % kNtxPageSize == 0 && static_cast<int64_t>(off) + kNtxPageSize <= fileSize;
}

// Reads page 0; the problem in plain words, or empty.
std::string readHeader(const char* page, int64_t fileSize, Header& h);

// A page as it lies in the file. Valid pages only (see checkPage): every
// offset and child the accessors follow has been checked.
struct PageView {
  const char* p;
  int n() const { return runtime::coding::get16(p); }
  const char* item(int i) const { return p + runtime::coding::get16(p + 2 + 2 * i); }
  uint32_t child(int i) const { return runtime::coding::get32(item(i)); }
  uint32_t recno(int i) const { return runtime::coding::get32(item(i) + 4); }
  const char* key(int i) const { return item(i) + 8; }
  bool leaf() const { return child(0) == 0; }
};

// The problem with an index page, or empty. A page is a leaf when the child
// of its first slot is 0; the keys of a leaf have no children, every slot of
// an inner page has one.
std::string checkPage(const char* page, const Header& h, int64_t fileSize);

inline int compareItem(const char* k, uint32_t r, const char* key, uint32_t recno, size_t size) {
  int c = std::memcmp(k, key, size);
  if (c != 0) return c;
  return r < recno ? -1 : (r > recno ? 1 : 0);
}

// An item of a page taken apart for a change.
struct Item {
  uint32_t child = 0;
  uint32_t recno = 0;
  std::string key;
};

// Lays `items` and `right` out as a page: the item offsets in slot order,
// the items at the canonical places, unused slots zero.
void encodePage(const Header& h, const std::vector<Item>& items, uint32_t right, char* page);

// A damaged index file (FailureKind::Damaged) and a failed write
// (FailureKind::Write), through platform::unhandled, naming the file.
[[noreturn]] void damaged(const std::string& path, const std::string& why);
[[noreturn]] void writeFailed(const std::string& path, const std::string& why);

// Closes a file the index code opened, on every way out.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) fs::io::closeFile(fd);
  }
};

}  // namespace ntx
}  // namespace platform::table

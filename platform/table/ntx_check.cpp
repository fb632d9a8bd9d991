/*
 * Reads a whole index file into memory and checks it on its own: first the header, then a
 * recursive in-order walk from the root, then the free list. The walk shares state across its
 * calls: visited offsets, record numbers, the first leaf depth met, and the previous key and
 * record number. Because of that state, order and uniqueness are checked across page boundaries,
 * not just within a page. The first problem found stops the check, and the result holds whatever
 * counts were gathered by then.
 */
#include "platform/table/ntx_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <unordered_set>

#include "platform/fs/path.h"
#include "platform/runtime/coding.h"
#include "platform/fs/io.h"
#include "platform/table/ntx_format.h"

namespace platform::table {

namespace {

constexpr uint32_t P = kNtxPageSize;

using ntx::checkPage;
using ntx::compareItem;
using ntx::FdCloser;
using ntx::Header;
using ntx::kMaxDepth;
using ntx::pageInFile;
using ntx::PageView;
using ntx::readHeader;
using runtime::coding::get16;
using runtime::coding::get32;

}  // namespace

NtxCheck checkNtx(std::string_view name) {
  NtxCheck r;
  std::string path = fs::resolve(name);
  int fd = fs::io::openFile(path, O_RDONLY);
  if (fd < 0) {
    r.problem = "nie mo~zna otworzy~c: " + fs::io::lastError();
    return r;
  }
  FdCloser closer{fd};
  int64_t size = fs::io::fileSize(fd);
  if (size < static_cast<int64_t>(P)) {
    r.problem = "kr~otszy ni~z jego nag~l~owek";
    return r;
  }
  // Page offsets index straight into this copy, but only after pageInFile or checkPage has bounded
  // them.
  std::vector<char> file(static_cast<size_t>(size));
  if (fs::io::readAt(fd, file.data(), file.size(), 0) != size) {
    r.problem = "nie mo~zna odczyta~c";
    return r;
  }
  Header h;
  r.problem = readHeader(file.data(), size, h);
  if (!r.problem.empty()) return r;

  std::unordered_set<uint32_t> seen;
  std::unordered_set<uint32_t> recnos;
  int leafDepth = -1;
  std::string prevKey;
  uint32_t prevRecno = 0;
  bool havePrev = false;

  // In-order walk; returns false with r.problem set.
  auto walk = [&](auto& self, uint32_t off, int depth) -> bool {
    auto fail = [&](const std::string& why) {
      r.problem = why + " (strona " + std::to_string(off) + ")";
      return false;
    };
    if (depth > kMaxDepth) return fail("za g~l~eboko");
    // An offset is marked before its children are walked, so a child pointing back to an ancestor,
    // or two parents sharing a page, fails here instead of recursing.
    if (!seen.insert(off).second) return fail("strona osi~agni~eta dwukrotnie");
    const char* page = file.data() + off;
    std::string problem = checkPage(page, h, size);
    if (!problem.empty()) return fail(problem);
    PageView v{page};
    int n = v.n();
    // Only the root may be empty: a build with no keys writes one empty leaf as its root.
    if (n == 0 && off != h.root) return fail("strona bez kluczy");
    ++r.pages;
    if (v.leaf()) {
      if (leafDepth < 0) leafDepth = depth;
      if (leafDepth != depth) return fail("li~scie na r~o~znych g~l~eboko~sciach");
    }
    // The loop runs to n inclusive so that slot n, the rightmost child, is walked; the break then
    // skips it, since it has no key.
    for (int i = 0; i <= n; ++i) {
      if (!v.leaf() && !self(self, v.child(i), depth + 1)) return false;
      if (i == n) break;
      // The comparison is with the last item seen anywhere in the walk, and a result of 0 or more
      // also rejects an exact repeat of key and record number.
      if (havePrev && compareItem(prevKey.data(), prevRecno, v.key(i), v.recno(i), h.keySize) >= 0)
        return fail("klucze poza kolejno~sci~a");
      if (!recnos.insert(v.recno(i)).second)
        return fail("rekord " + std::to_string(v.recno(i)) + " dwukrotnie");
      prevKey.assign(v.key(i), h.keySize);
      prevRecno = v.recno(i);
      havePrev = true;
      r.items.emplace_back(prevKey, prevRecno);
    }
    return true;
  };
  if (!walk(walk, h.root, 1)) return r;
  r.depth = static_cast<uint32_t>(leafDepth);
  r.keys = r.items.size();

  std::unordered_set<uint32_t> freed;
  // Each free page links to the next through the child field of its slot 0, and 0 ends the list;
  // the freed set catches a cycle.
  for (uint32_t off = h.freePage; off != 0;) {
    if (!pageInFile(off, size)) {
      r.problem = "lista wolnych stron wychodzi poza zbi~or";
      return r;
    }
    if (seen.count(off)) {
      r.problem = "wolna strona jest w drzewie (strona " + std::to_string(off) + ")";
      return r;
    }
    if (!freed.insert(off).second) {
      r.problem = "lista wolnych stron tworzy p~etl~e";
      return r;
    }
    const char* page = file.data() + off;
    int slot0 = get16(page + 2);
    // checkPage has not looked at a free page, so its slot 0 offset is bounded before the link is
    // read through it.
    if (slot0 + 8 > static_cast<int>(P)) {
      r.problem = "wolna strona bez odsy~lacza";
      return r;
    }
    off = get32(page + slot0);
  }
  r.freePages = static_cast<uint32_t>(freed.size());
  // The header page is not counted, so a 4096-byte file gives 3.
  r.filePages = static_cast<uint32_t>(size / P - 1);
  return r;
}

}  // namespace platform::table

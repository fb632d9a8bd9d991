/*
 * Keeps an open index file as a B-tree of fixed-size pages behind NtxIndex::Impl. Pages are read
 * through a cache keyed by file offset and are checked once, on their first read. A change takes
 * pages apart into Node copies, encodes them back into cached pages marked dirty, and flush writes
 * those pages and then the header with its version raised by one. For shared users, each public
 * call holds the index byte lock through Locked, and the first lock (or an upgrade to writing)
 * rereads the header, so that another user's new version drops the cache and the cursor's path.
 * The cursor keeps a stack of (page, slot) steps plus a copy of the current key and recno, so that
 * next and prev can find their place again with a lower-bound search once the path is stale.
 */
#include "platform/table/ntx.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/failure/failure.h"
#include "platform/fs/beside.h"
#include "platform/fs/path.h"
#include "platform/fs/io.h"
#include "platform/table/lock.h"
#include "platform/table/ntx_format.h"

namespace platform::table {

namespace {

constexpr uint32_t P = kNtxPageSize;
// begin drops the whole cache once it holds more than this many pages, but only while no page is
// dirty.
constexpr size_t kCachePages = 8192;  // 8 MB of pages before the cache is dropped

using ntx::compareItem;
using ntx::damaged;
using ntx::encodePage;
using ntx::Header;
using ntx::Item;
using ntx::kMaxDepth;
using ntx::pageInFile;
using ntx::PageView;
using ntx::putHeader;
using ntx::readHeader;
using ntx::writeFailed;

// A page taken apart for a change: its items (ntx_format.h) and the child
// of its last slot.
struct Node {
  // The page's byte offset in the file, which is both its cache key and its write position.
  uint32_t off = 0;
  std::vector<Item> items;
  uint32_t right = 0;  // the child of slot n
};

}  // namespace

// ---------------------------------------------------------------------------
// An open index.

struct NtxIndex::Impl {
  std::string path;
  int fd = -1;
  NtxAccess access = NtxAccess::Exclusive;
  // The parsed header; refresh replaces it when another user's change is seen, and flush raises
  // its version.
  Header h;
  // The raw header page; putHeader encodes h into it before flush writes it at offset 0.
  std::vector<char> headerPage = std::vector<char>(P);
  // The size that pages are checked against; allocPage grows it in memory before flush writes the
  // new page.
  int64_t fileSize = 0;

  // Maps an offset to a buffer of P bytes. The buffers are held by unique_ptr, so a rehash does
  // not move them, but a PageView dies with its entry when the cache is cleared.
  std::unordered_map<uint32_t, std::unique_ptr<char[]>> cache;
  // Offsets given out by pageForWrite since the last flush, possibly repeated; flush sorts them
  // and drops duplicates.
  std::vector<uint32_t> dirty;

  // Nesting count of lock() calls by a shared user; the byte lock is given back only when it
  // returns to 0.
  int lockDepth = 0;
  // True once the byte is held exclusively; it stays true until lockDepth falls back to 0.
  bool writeLocked = false;
  bool owned = false;  // an exclusive user's file made its own (beside.h)
  bool linked = false;       // opened through a symbolic link
  bool replaceLink = false;  // such a link gets a file of its own at the first change

  // The cursor: the path from the root (page, slot) where the last entry is
  // the current key and each entry above it the child it descended into;
  // and a copy of the current item, which stays meaningful when the path
  // goes stale (a change of ours or of another user).
  struct Step {
    // On a leaf this is the key's slot. On an inner page it is the child descended into (which can
    // equal n) or the key standing there; settleBack briefly sees -1.
    uint32_t off;
    int i;
  };
  std::vector<Step> stack;
  bool eof = true;
  // False when a change or refresh may have moved items; curKey and curRecno then locate the
  // cursor.
  bool pathValid = false;
  std::string curKey;
  uint32_t curRecno = 0;
  // The padded key for insert, remove and seekExact, filled by paddedKey.
  std::string scratchKey;

  // A lock still held by a nesting caller is given back before the descriptor closes.
  ~Impl() {
    if (fd >= 0) {
      if (lockDepth > 0) lock::unlock(fd, lock::kIndex, 1);
      fs::io::closeFile(fd);
    }
  }

  // ReadOnly counts as shared: such users also take the read lock.
  bool shared() const { return access != NtxAccess::Exclusive; }

  // --- pages -----------------------------------------------------------

  PageView view(uint32_t off) {
    // A cache hit returns the page as it is. A miss checks that the offset lies in the file, reads
    // exactly P bytes, validates them with checkPage against the header and file size, and only
    // then caches them.
    auto it = cache.find(off);
    if (it != cache.end()) return PageView{it->second.get()};
    if (!pageInFile(off, fileSize)) damaged(path, "strona " + std::to_string(off) + " poza zbiorem");
    auto buf = std::make_unique<char[]>(P);
    int64_t got = fs::io::readAt(fd, buf.get(), P, off);
    if (got < 0) damaged(path, "nie mo~zna odczyta~c: " + fs::io::lastError());
    if (got != P) damaged(path, "strona " + std::to_string(off) + " jest uci~eta");
    std::string problem = checkPage(buf.get(), h, fileSize);
    if (!problem.empty()) damaged(path, problem + " (strona " + std::to_string(off) + ")");
    const char* p = buf.get();
    cache.emplace(off, std::move(buf));
    return PageView{p};
  }

  // Copies a page into a Node whose keys are exactly keySize bytes, so it can be edited without
  // touching the cache.
  Node load(uint32_t off) {
    PageView v = view(off);
    Node node;
    node.off = off;
    int n = v.n();
    node.items.resize(n);
    for (int i = 0; i < n; ++i) {
      node.items[i].child = v.child(i);
      node.items[i].recno = v.recno(i);
      node.items[i].key.assign(v.key(i), h.keySize);
    }
    node.right = v.leaf() ? 0 : v.child(n);  // a leaf's last slot may hold anything
    return node;
  }

  // Returns the cached buffer, or a new one, and records the offset as dirty; the caller must fill
  // the whole page.
  char* pageForWrite(uint32_t off) {
    auto it = cache.find(off);
    if (it == cache.end()) it = cache.emplace(off, std::make_unique<char[]>(P)).first;
    dirty.push_back(off);
    return it->second.get();
  }

  void store(const Node& node) { encodePage(h, node.items, node.right, pageForWrite(node.off)); }

  // Reuses the head of the free list, whose next link sits in child 0 of the free page. Otherwise
  // it rounds the file size up to a page boundary and appends: with fileSize 2P+10 this gives off
  // 3P and fileSize 4P.
  uint32_t allocPage() {
    if (h.freePage != 0) {
      uint32_t off = h.freePage;
      PageView v = view(off);
      uint32_t next = v.child(0);
      if (next != 0 && !pageInFile(next, fileSize)) damaged(path, "lista wolnych stron wychodzi poza zbi~or");
      h.freePage = next;
      return off;
    }
    uint32_t off = static_cast<uint32_t>((fileSize + P - 1) / P * P);
    fileSize = static_cast<int64_t>(off) + P;
    std::memset(pageForWrite(off), 0, P);
    return off;
  }

  // Writes an empty page whose only child is the old list head, so that allocPage finds the next
  // free page as child(0).
  void freePage(uint32_t off) {
    encodePage(h, {}, h.freePage, pageForWrite(off));
    h.freePage = off;
  }

  // Writes the changed pages and then the header with the next version.
  void flush() {
    // pageForWrite records each store, so one page may appear many times.
    std::sort(dirty.begin(), dirty.end());
    dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
    for (uint32_t off : dirty)
      if (!fs::io::writeAt(fd, cache[off].get(), P, off)) writeFailed(path, fs::io::lastError());
    dirty.clear();
    // A raised version makes every other shared user's refresh drop its cache and cursor path.
    ++h.version;
    putHeader(h, headerPage.data());
    if (!fs::io::writeAt(fd, headerPage.data(), P, 0)) writeFailed(path, fs::io::lastError());
  }

  // --- locks -----------------------------------------------------------

  void lock(bool write) {
    if (!shared()) {
      // Before an exclusive user's first change: an index file that has
      // another name (a hard-linked snapshot), or one whose name is a
      // symbolic link when asked, gets a copy of its own.
      if (write && !owned) {
        owned = true;
        if (replaceLink && linked) {
          if (!fs::ownCopy(fd, path, fs::BesideFile::Link::Replaced))
            platform::unhandled(Failure{FailureKind::Write,
                                        "nie mo~zna zrobi~c w~lasnej kopii indeksu, kt~ory jest dowi~azaniem: " +
                                            fs::io::lastError(),
                                        path});
          linked = false;
        } else if (!fs::ownCopy(fd, path)) {
          platform::unhandled(Failure{FailureKind::Write,
                                      "nie mo~zna zrobi~c w~lasnej kopii indeksu, kt~ory ma drug~a nazw~e: " +
                                          fs::io::lastError(),
                                      path});
        }
      }
      return;
    }
    if (write && access == NtxAccess::ReadOnly)
      platform::unhandled(Failure{FailureKind::Write, "indeks jest otwarty tylko do odczytu", path});
    // Asking for write while only a read lock is held re-asks the same byte exclusively, which
    // replaces the shared lock.
    bool upgrade = lockDepth > 0 && write && !writeLocked;
    if (lockDepth == 0 || upgrade) {
      if (!lock::waitLock(fd, lock::kIndex, 1, write ? lock::Kind::Exclusive : lock::Kind::Shared))
        platform::unhandled(Failure{FailureKind::Other, "nie mo~zna zablokowa~c indeksu: " + fs::io::lastError(), path});
      writeLocked = writeLocked || write;
    }
    // Turning a read lock into a write lock is not atomic: look again.
    if (lockDepth++ == 0 || upgrade) refresh();
  }

  void unlock() {
    // Does nothing for an exclusive user, and ignores an unlock with no lock held.
    if (!shared() || lockDepth == 0) return;
    if (--lockDepth == 0) {
      lock::unlock(fd, lock::kIndex, 1);
      writeLocked = false;
    }
  }

  // Reads the header again; another user's change (a new version) makes
  // every cached page and the cursor's path stale.
  void refresh() {
    // Compares the file's header version and size with what is cached. A change with a different
    // key size or page capacity is reported as damage; any other change adopts the new header and
    // drops the cache and path.
    char page[P];
    int64_t size = fs::io::fileSize(fd);
    if (fs::io::readAt(fd, page, P, 0) != P) damaged(path, "kr~otszy ni~z jego nag~l~owek");
    Header fresh;
    std::string problem = readHeader(page, size, fresh);
    if (!problem.empty()) damaged(path, problem);
    if (fresh.version != h.version || size != fileSize) {
      if (fresh.keySize != h.keySize || fresh.maxKeys != h.maxKeys)
        damaged(path, "przebudowany z innym kluczem, gdy by~l otwarty");
      h = fresh;
      std::memcpy(headerPage.data(), page, P);
      fileSize = size;
      cache.clear();
      pathValid = false;
    }
  }

  void begin() {
    // Dirty pages exist only in the cache until flush, so the cache is never dropped while any are
    // pending.
    if (dirty.empty() && cache.size() > kCachePages) cache.clear();
  }

  // --- cursor ----------------------------------------------------------

  void setCurrent() {
    if (stack.empty()) {
      eof = true;
      pathValid = false;
      return;
    }
    PageView v = view(stack.back().off);
    curKey.assign(v.key(stack.back().i), h.keySize);
    curRecno = v.recno(stack.back().i);
    eof = false;
    pathValid = true;
  }

  void push(uint32_t off, int i) {
    // A chain of child links deeper than kMaxDepth can only come from a cycle, so it is reported
    // as damage rather than looping forever.
    if (stack.size() >= kMaxDepth) damaged(path, "drzewo indeksu tworzy p~etl~e");
    stack.push_back({off, i});
  }

  // Pushes slot 0 on each page down to a leaf. An empty leaf (an empty index's root) is left for
  // settleForward to pop.
  void descendLeft(uint32_t off) {
    for (;;) {
      PageView v = view(off);
      push(off, 0);
      if (v.leaf()) return;
      off = v.child(0);
    }
  }

  // Pushes slot n (the last child) on inner pages and n-1 on the leaf; on an empty leaf that is
  // -1, which settleBack handles.
  void descendRight(uint32_t off) {
    for (;;) {
      PageView v = view(off);
      if (v.leaf()) {
        push(off, v.n() - 1);
        return;
      }
      push(off, v.n());
      off = v.child(v.n());
    }
  }

  // Pops steps whose slot is past the last key. The parent's slot then names the key that follows
  // the child's subtree: a finished child at slot 1 leaves key 1 of the parent current. A parent
  // at slot n pops further.
  void settleForward() {
    while (!stack.empty() && stack.back().i >= view(stack.back().off).n()) stack.pop_back();
  }

  // Pops steps at -1 and moves the parent one slot back, because the key before child i is key
  // i-1; a parent at 0 cascades the same way.
  void settleBack() {
    while (!stack.empty() && stack.back().i < 0) {
      stack.pop_back();
      if (!stack.empty()) --stack.back().i;
    }
  }

  // Stands on the first item for which `less(page, i)` is false.
  template <class Less>
  void lowerBound(Less less) {
    stack.clear();
    uint32_t off = h.root;
    for (;;) {
      PageView v = view(off);
      int lo = 0, hi = v.n();
      while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (less(v, mid))
          lo = mid + 1;
        else
          hi = mid;
      }
      push(off, lo);
      if (v.leaf()) break;
      off = v.child(lo);
    }
    settleForward();
    setCurrent();
  }

  void lowerBoundItem(const char* key, uint32_t recno) {
    // Orders by key bytes first and then by recno, so equal keys are told apart by record number.
    lowerBound([&](PageView v, int i) { return compareItem(v.key(i), v.recno(i), key, recno, h.keySize) < 0; });
  }

  bool atItem(const char* key, uint32_t recno) const {
    return !eof && compareItem(curKey.data(), curRecno, key, recno, h.keySize) == 0;
  }

  // In a leaf the next item is the next slot. In an inner page, standing on key i, the next one is
  // the leftmost item of child i+1.
  void stepForward() {
    Step& top = stack.back();
    PageView v = view(top.off);
    if (v.leaf()) {
      ++top.i;
    } else {
      ++top.i;
      descendLeft(v.child(top.i));
    }
    settleForward();
    setCurrent();
  }

  // False, with the stack emptied, before the first item.
  bool stepBack() {
    Step& top = stack.back();
    PageView v = view(top.off);
    if (v.leaf())
      --top.i;
    else
      descendRight(v.child(top.i));
    settleBack();
    if (stack.empty()) return false;
    setCurrent();
    return true;
  }

  void first() {
    stack.clear();
    descendLeft(h.root);
    settleForward();
    setCurrent();
  }

  void last() {
    stack.clear();
    descendRight(h.root);
    settleBack();
    setCurrent();
  }

  bool next() {
    if (eof) return false;
    // With a stale path, the cursor first searches for its saved item. If that item was removed,
    // the search already stands on its successor, which is returned without stepping.
    if (!pathValid) {
      std::string saved = curKey;
      uint32_t recno = curRecno;
      lowerBoundItem(saved.data(), recno);
      if (!atItem(saved.data(), recno)) return !eof;  // ours is gone: the next one stands here
    }
    stepForward();
    return !eof;
  }

  bool prev() {
    if (eof) {
      last();
      return !eof;
    }
    std::string saved = curKey;
    uint32_t recno = curRecno;
    if (!pathValid) {
      lowerBoundItem(saved.data(), recno);
      // Every item lies before the saved one, so the last item is the one before it.
      if (eof) {
        last();
        return !eof;
      }
    }
    if (stepBack()) return true;
    // The failed stepBack emptied the stack; searching again puts the cursor back on the saved
    // item.
    lowerBoundItem(saved.data(), recno);  // nothing before: stay
    return false;
  }

  // --- changes ---------------------------------------------------------

  // Runs a change; when it fails half-way (a damaged page found, a write
  // refused) the pages changed in memory are dropped, so that nothing of it
  // reaches the file later.
  template <class F>
  void guarded(F change) {
    // Keeps the header and size from before the change, since allocPage and freePage alter them in
    // memory before anything is written.
    Header saved = h;
    int64_t savedSize = fileSize;
    try {
      change();
    } catch (...) {
      h = saved;
      fileSize = savedSize;
      cache.clear();
      dirty.clear();
      pathValid = false;
      throw;
    }
  }

  // Cuts or blank-pads to keySize: with keySize 5, "ab" becomes "ab   " and "abcdefg" becomes
  // "abcde".
  void paddedKey(std::string_view key) {
    scratchKey.assign(key.substr(0, h.keySize));
    scratchKey.resize(h.keySize, ' ');
  }

  void insert(uint32_t recno) {
    const std::string key = scratchKey;
    std::vector<Step> trail;
    uint32_t off = h.root;
    for (;;) {
      PageView v = view(off);
      int lo = 0, hi = v.n();
      while (lo < hi) {
        int mid = (lo + hi) / 2;
        int c = compareItem(v.key(mid), v.recno(mid), key.data(), recno, h.keySize);
        // An item with the same key and recno is left alone: nothing is stored or flushed.
        if (c == 0) return;  // already there
        if (c < 0)
          lo = mid + 1;
        else
          hi = mid;
      }
      if (trail.size() >= kMaxDepth) damaged(path, "drzewo indeksu tworzy p~etl~e");
      // Records the page and the child slot taken, so that the split loop can climb back to each
      // parent.
      trail.push_back({off, lo});
      if (v.leaf()) break;
      off = v.child(lo);
    }

    size_t level = trail.size() - 1;
    Node node = load(trail[level].off);
    // The new item always enters a leaf, with child 0.
    node.items.insert(node.items.begin() + trail[level].i, Item{0, recno, key});
    // Example with maxKeys 4 and five items after the insert: half is 2, items 0 and 1 stay, item
    // 2 moves up, and items 3 and 4 go to the new page. The middle item's old child becomes the
    // left page's right link.
    while (node.items.size() > h.maxKeys) {
      // Split: the first half stays, the middle key moves up, the rest goes
      // to a new page.
      size_t half = h.maxKeys / 2;
      Node right;
      right.off = allocPage();
      right.items.assign(node.items.begin() + half + 1, node.items.end());
      right.right = node.right;
      Item middle = node.items[half];
      node.right = middle.child;
      node.items.resize(half);
      store(node);
      store(right);
      middle.child = node.off;

      // A root split makes a new root with one key: the left half through middle.child and the
      // right half through root.right.
      if (level == 0) {
        Node root;
        root.off = allocPage();
        root.items.push_back(middle);
        root.right = right.off;
        store(root);
        h.root = root.off;
        break;
      }
      --level;
      Node parent = load(trail[level].off);
      // The middle is inserted at the slot descended through. The left half keeps its place as
      // that item's child, and the link after it, an item or parent.right, must now lead to the
      // new right page.
      size_t j = trail[level].i;
      parent.items.insert(parent.items.begin() + j, middle);
      if (j + 1 < parent.items.size())
        parent.items[j + 1].child = right.off;
      else
        parent.right = right.off;
      node = std::move(parent);
    }
    if (node.items.size() <= h.maxKeys) store(node);
    // Items may have moved between pages, so the cursor must search again on its next move.
    flush();
    pathValid = false;
  }

  // Slot j's child, where the slot after the last item is the page's right link.
  uint32_t childAt(const Node& n, size_t j) const { return j < n.items.size() ? n.items[j].child : n.right; }

  bool remove(uint32_t recno) {
    const std::string key = scratchKey;
    std::vector<Step> trail;
    uint32_t off = h.root;
    bool found = false;
    for (;;) {
      PageView v = view(off);
      int lo = 0, hi = v.n();
      while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (compareItem(v.key(mid), v.recno(mid), key.data(), recno, h.keySize) < 0)
          lo = mid + 1;
        else
          hi = mid;
      }
      if (trail.size() >= kMaxDepth) damaged(path, "drzewo indeksu tworzy p~etl~e");
      trail.push_back({off, lo});
      // The search stops on the first page that holds the exact item, which may be an inner page.
      if (lo < v.n() && compareItem(v.key(lo), v.recno(lo), key.data(), recno, h.keySize) == 0) {
        found = true;
        break;
      }
      if (v.leaf()) break;
      off = v.child(lo);
    }
    if (!found) return false;

    size_t level = trail.size() - 1;
    Node node = load(trail[level].off);
    size_t at = trail[level].i;
    // Leaf items carry child 0; any other value marks an inner item.
    if (node.items[at].child == 0) {
      node.items.erase(node.items.begin() + at);
    } else {
      // An inner key: the greatest key of its left subtree takes its place.
      uint32_t down = node.items[at].child;
      for (;;) {
        PageView v = view(down);
        if (trail.size() >= kMaxDepth) damaged(path, "drzewo indeksu tworzy p~etl~e");
        if (v.leaf()) {
          trail.push_back({down, v.n() - 1});
          break;
        }
        trail.push_back({down, v.n()});
        down = v.child(v.n());
      }
      Node leaf = load(trail.back().off);
      if (leaf.items.empty()) damaged(path, "pusta strona li~scia");
      node.items[at].recno = leaf.items.back().recno;
      node.items[at].key = leaf.items.back().key;
      store(node);
      leaf.items.pop_back();
      node = std::move(leaf);
      level = trail.size() - 1;
    }

    // A page left without keys borrows one through its parent from a
    // sibling that has two or more, or else merges with the sibling (which
    // then has at most two keys). Pages are otherwise left as sparse as
    // they get.
    while (node.items.empty() && level > 0) {
      Node parent = load(trail[level - 1].off);
      // A non-root inner page with no key has no sibling to borrow from.
      if (parent.items.empty()) damaged(path, "strona wewn~etrzna bez kluczy");
      size_t j = trail[level - 1].i;
      if (j > 0) {
        Node left = load(parent.items[j - 1].child);
        Item& sep = parent.items[j - 1];
        if (left.items.size() >= 2) {
          Item last = std::move(left.items.back());
          left.items.pop_back();
          node.items.push_back(Item{left.right, sep.recno, sep.key});
          left.right = last.child;
          sep.recno = last.recno;
          sep.key = std::move(last.key);
          store(left);
          store(node);
          node = std::move(parent);
          break;
        }
        left.items.push_back(Item{left.right, sep.recno, sep.key});
        left.right = node.right;
        // The empty page's slot is pointed at the merged left page, and the separator in front of
        // it is dropped, so the left page takes over that slot.
        if (j < parent.items.size())
          parent.items[j].child = left.off;
        else
          parent.right = left.off;
        parent.items.erase(parent.items.begin() + (j - 1));
        store(left);
      } else {
        Node right = load(childAt(parent, 1));
        Item& sep = parent.items[0];
        if (right.items.size() >= 2) {
          Item firstItem = std::move(right.items.front());
          right.items.erase(right.items.begin());
          node.items.push_back(Item{node.right, sep.recno, sep.key});
          node.right = firstItem.child;
          sep.recno = firstItem.recno;
          sep.key = std::move(firstItem.key);
          store(right);
          store(node);
          node = std::move(parent);
          break;
        }
        right.items.insert(right.items.begin(), Item{node.right, sep.recno, sep.key});
        // Dropping item 0, whose child was the empty page, moves the right sibling into slot 0.
        parent.items.erase(parent.items.begin());
        store(right);
      }
      // After a merge the empty page goes to the free list, and the parent, which lost a key, is
      // checked in turn.
      freePage(node.off);
      node = std::move(parent);
      --level;
    }

    // An emptied root leaf has right 0 and is stored empty; an emptied inner root gives way to its
    // single child.
    if (node.off == h.root && node.items.empty() && node.right != 0) {
      // The root lost its last key: its only child becomes the root.
      uint32_t old = h.root;
      h.root = node.right;
      freePage(old);
    } else {
      store(node);
    }
    flush();
    pathValid = false;
    return true;
  }
};

// ---------------------------------------------------------------------------

namespace {

// Holds the index lock for one public operation.
template <class Impl>
class Locked {
 public:
  // Takes the lock before begin, so that any cache dropped by a refresh is seen before the size
  // check. For an exclusive user both the lock and the destructor's unlock do nothing.
  Locked(Impl& x, bool write) : x_(x) {
    x_.lock(write);
    x_.begin();
  }
  ~Locked() { x_.unlock(); }

 private:
  Impl& x_;
};

}  // namespace

NtxIndex::NtxIndex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NtxIndex::~NtxIndex() = default;

std::unique_ptr<NtxIndex> NtxIndex::open(std::string_view name, NtxAccess access) {
  auto x = std::make_unique<Impl>();
  x->path = fs::resolve(name);
  x->access = access;
  if (!fs::isFile(x->path))
    platform::unhandled(Failure{FailureKind::Missing, "nie znaleziono zbioru indeksowego", x->path});
  // openTellingLink also reports whether the name was a symbolic link, which lock(true) uses with
  // replaceLink.
  x->fd = fs::openTellingLink(x->path, access == NtxAccess::ReadOnly ? O_RDONLY : O_RDWR, x->linked);
  if (x->fd < 0)
    platform::unhandled(Failure{FailureKind::Open, "nie mo~zna otworzy~c indeksu: " + fs::io::lastError(), x->path});

  // A shared user reads the size and header under the read lock, so as not to read them
  // half-rewritten by another user's flush; the lock is given back before parsing.
  if (x->shared()) {
    if (!lock::waitLock(x->fd, lock::kIndex, 1, lock::Kind::Shared))
      platform::unhandled(Failure{FailureKind::Other, "nie mo~zna zablokowa~c indeksu: " + fs::io::lastError(), x->path});
  }
  x->fileSize = fs::io::fileSize(x->fd);
  int64_t got = fs::io::readAt(x->fd, x->headerPage.data(), P, 0);
  if (x->shared()) lock::unlock(x->fd, lock::kIndex, 1);
  if (got != P) damaged(x->path, "kr~otszy ni~z jego nag~l~owek");
  std::string problem = readHeader(x->headerPage.data(), x->fileSize, x->h);
  if (!problem.empty()) damaged(x->path, problem);
  x->curKey.reserve(x->h.keySize);
  x->scratchKey.reserve(x->h.keySize);
  return std::unique_ptr<NtxIndex>(new NtxIndex(std::move(x)));
}

void NtxIndex::replaceLink() { impl_->replaceLink = true; }

const std::string& NtxIndex::path() const { return impl_->path; }
const std::string& NtxIndex::keyText() const { return impl_->h.keyText; }
uint16_t NtxIndex::keySize() const { return impl_->h.keySize; }
uint8_t NtxIndex::decimals() const { return static_cast<uint8_t>(impl_->h.decimals); }
uint16_t NtxIndex::maxKeys() const { return impl_->h.maxKeys; }

bool NtxIndex::first() {
  Locked<Impl> l(*impl_, false);
  impl_->first();
  return !impl_->eof;
}

bool NtxIndex::last() {
  Locked<Impl> l(*impl_, false);
  impl_->last();
  return !impl_->eof;
}

bool NtxIndex::next() {
  Locked<Impl> l(*impl_, false);
  return impl_->next();
}

bool NtxIndex::prev() {
  Locked<Impl> l(*impl_, false);
  return impl_->prev();
}

// Compares only len bytes. With the value "SM", the key "SMITH" counts as found; a value longer
// than keySize is cut to it.
bool NtxIndex::seek(std::string_view value) {
  Locked<Impl> l(*impl_, false);
  Impl& x = *impl_;
  size_t len = std::min<size_t>(value.size(), x.h.keySize);
  const char* v = value.data();
  x.lowerBound([&](PageView p, int i) { return std::memcmp(p.key(i), v, len) < 0; });
  return !x.eof && std::memcmp(x.curKey.data(), v, len) == 0;
}

bool NtxIndex::seekExact(std::string_view key, uint32_t recno) {
  Locked<Impl> l(*impl_, false);
  Impl& x = *impl_;
  x.paddedKey(key);
  x.lowerBoundItem(x.scratchKey.data(), recno);
  return x.atItem(x.scratchKey.data(), recno);
}

bool NtxIndex::eof() const { return impl_->eof; }

// The view points into curKey, so it lasts only until the next move or change.
std::string_view NtxIndex::key() const {
  if (impl_->eof) return {};
  return impl_->curKey;
}

uint32_t NtxIndex::recno() const { return impl_->eof ? 0 : impl_->curRecno; }

// The lock is taken before paddedKey fills scratchKey, and guarded undoes in-memory changes if the
// insert throws.
void NtxIndex::insert(std::string_view key, uint32_t recno) {
  Locked<Impl> l(*impl_, true);
  impl_->paddedKey(key);
  impl_->guarded([&] { impl_->insert(recno); });
}

bool NtxIndex::remove(std::string_view key, uint32_t recno) {
  Locked<Impl> l(*impl_, true);
  impl_->paddedKey(key);
  bool removed = false;
  impl_->guarded([&] { removed = impl_->remove(recno); });
  return removed;
}

// Public nesting over Impl::lock; each call must be matched by unlock(), and for an exclusive user
// they only affect the first change's copy.
void NtxIndex::lockRead() { impl_->lock(false); }
void NtxIndex::lockWrite() { impl_->lock(true); }
void NtxIndex::unlock() { impl_->unlock(); }

}  // namespace platform::table

/*
 * Reads, writes and checks the index layout on disk. The header is written field by field at fixed
 * byte offsets, and read back with checks against the file size. Tree pages are checked so that
 * every item offset and child that a PageView later follows lies inside the page or the file. New
 * pages are written with their items in canonical order, and problems become Failures through
 * platform::unhandled.
 */
#include "platform/table/ntx_format.h"

#include "platform/failure/failure.h"
#include "platform/table/key_bytes.h"

namespace platform::table {

// Each slot costs keySize + 8 bytes of item and 2 bytes of offset, and slot n is one more than the
// key count, so (m + 1) * (keySize + 10) + 2 stays within the 1024-byte page. For example, keySize
// 8 gives 1022 / 18 = 56, so m = 55, which is odd and is lowered to 54. Values of 2 or less are
// left as they are.
uint16_t ntxMaxKeys(uint16_t keySize) {
  int m = 1022 / (keySize + 10) - 1;
  if (m % 2 == 1 && m > 2) --m;
  return static_cast<uint16_t>(m);
}

namespace ntx {

namespace {

constexpr uint32_t P = kNtxPageSize;

using runtime::coding::get16;
using runtime::coding::get32;
using runtime::coding::put16;
using runtime::coding::put32;

}  // namespace

void putHeader(const Header& h, char* page) {
  put16(page + hSignature, h.signature);
  put16(page + hVersion, h.version);
  put32(page + hRoot, h.root);
  put32(page + hFree, h.freePage);
  put16(page + hItemSize, h.itemSize);
  put16(page + hKeySize, h.keySize);
  put16(page + hDecimals, h.decimals);
  put16(page + hMaxKeys, h.maxKeys);
  put16(page + hHalf, h.half);
}

// Every field is decoded before any check, so h is filled even when a problem is returned. The key
// text runs up to its first zero byte or kKeyTextSize bytes.
std::string readHeader(const char* page, int64_t fileSize, Header& h) {
  h.signature = get16(page + hSignature);
  h.version = get16(page + hVersion);
  h.root = get32(page + hRoot);
  h.freePage = get32(page + hFree);
  h.itemSize = get16(page + hItemSize);
  h.keySize = get16(page + hKeySize);
  h.decimals = get16(page + hDecimals);
  h.maxKeys = get16(page + hMaxKeys);
  h.half = get16(page + hHalf);
  const char* text = page + hKeyText;
  h.keyText.assign(text, strnlen(text, kKeyTextSize));

  if (h.signature == 7) return "indeks z warunkiem nie jest obs~lugiwany";
  if (h.signature != 6) return "z~la sygnatura " + std::to_string(h.signature);
  if (h.keySize == 0 || h.keySize > kMaxKeySize) return "z~la d~lugo~s~c klucza " + std::to_string(h.keySize);
  if (h.itemSize != h.keySize + 8) return "d~lugo~s~c pozycji nie zgadza si~e z d~lugo~sci~a klucza";
  // This is the same fit that ntxMaxKeys keeps: the count, maxKeys + 1 offsets and maxKeys + 1
  // items must fit in one page.
  if (h.maxKeys < 2 || 2 + 2 * (h.maxKeys + 1) + (h.maxKeys + 1) * h.itemSize > static_cast<int>(P))
    return "z~la liczba kluczy na stronie " + std::to_string(h.maxKeys);
  if (!pageInFile(h.root, fileSize)) return "strona g~l~owna poza zbiorem";
  if (h.freePage != 0 && !pageInFile(h.freePage, fileSize)) return "wolna strona poza zbiorem";
  if (h.keyText.empty()) return "puste wyra~zenie klucza";
  return {};
}

// Every offset of slots 0 through n is bounded before PageView reads through it. The child of slot
// 0 decides whether the page is a leaf, and each child of an inner page must be a whole page
// inside the file.
std::string checkPage(const char* page, const Header& h, int64_t fileSize) {
  int n = get16(page);
  if (n > h.maxKeys) return "liczba kluczy " + std::to_string(n) + " ponad maksimum";
  int first = 2 + 2 * (h.maxKeys + 1);
  for (int i = 0; i <= n; ++i) {
    int off = get16(page + 2 + 2 * i);
    if (off < first || off + h.itemSize > static_cast<int>(P)) return "pozycja poza stron~a";
  }
  PageView v{page};
  bool leaf = v.leaf();
  for (int i = 0; i <= n; ++i) {
    uint32_t c = v.child(i);
    if (leaf) {
      if (i < n && c != 0) return "klucz li~scia ze stron~a podrz~edn~a";
    } else if (!pageInFile(c, fileSize)) {
      return "strona podrz~edna poza zbiorem";
    }
  }
  return {};
}

// Zeroing the page first leaves unused slots and the bytes after the right child at zero. The
// offsets of all maxKeys + 1 slots are written, even past n. Each key must hold at least keySize
// bytes.
void encodePage(const Header& h, const std::vector<Item>& items, uint32_t right, char* page) {
  std::memset(page, 0, P);
  int n = static_cast<int>(items.size());
  put16(page, static_cast<uint16_t>(n));
  int first = 2 + 2 * (h.maxKeys + 1);
  for (int i = 0; i <= h.maxKeys; ++i) put16(page + 2 + 2 * i, static_cast<uint16_t>(first + i * h.itemSize));
  for (int i = 0; i < n; ++i) {
    char* it = page + first + i * h.itemSize;
    put32(it, items[i].child);
    put32(it + 4, items[i].recno);
    std::memcpy(it + 8, items[i].key.data(), h.keySize);
  }
  put32(page + first + n * h.itemSize, right);
}

void damaged(const std::string& path, const std::string& why) {
  platform::unhandled(Failure{FailureKind::Damaged, "uszkodzony zbi~or indeksowy: " + why, path});
}

void writeFailed(const std::string& path, const std::string& why) {
  platform::unhandled(Failure{FailureKind::Write, "nie mo~zna zapisa~c indeksu: " + why, path});
}

}  // namespace ntx
}  // namespace platform::table

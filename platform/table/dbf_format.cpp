#include "platform/table/dbf_format.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <iterator>
#include <span>
#include <vector>

#include "platform/failure/failure.h"
#include "platform/runtime/coding.h"
#include "platform/fs/io.h"

namespace platform::table::dbf {

namespace {

// Bytes read at once from the start of a table file: the header of a table
// of up to 120 fields.
constexpr size_t kFirstRead = 4096;

[[noreturn]] void damaged(const std::string& path, const std::string& what) {
  unhandled(Failure{FailureKind::Damaged, what, path});
}

// The widths and decimals the field's type can have.
bool validWidth(const Field& f) {
  switch (f.type) {
    case 'C': return f.length > 0;
    case 'N': return f.length > 0 && f.decimals < f.length;
    case 'D': return f.length == 8 && f.decimals == 0;
    case 'L': return f.length == 1 && f.decimals == 0;
    case 'M': return f.length == 10 && f.decimals == 0;
    default: return false;  // no other type
  }
}

}  // namespace

bool validFieldName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

bool acceptedVersion(unsigned char version) {
  static constexpr unsigned char kVersions[] = {0x03, 0x83, 0x06, 0x30, 0x31,
                                                0x86, 0xE5, 0xE6, 0xF5, 0xF6};
  return std::find(std::begin(kVersions), std::end(kVersions), version) != std::end(kVersions);
}

void today(unsigned char out[3]) {
  std::time_t now = std::time(nullptr);
  std::tm tm = {};
  ::localtime_r(&now, &tm);
  out[0] = static_cast<unsigned char>(tm.tm_year);  // years since 1900
  out[1] = static_cast<unsigned char>(tm.tm_mon + 1);
  out[2] = static_cast<unsigned char>(tm.tm_mday);
}

TableHeader readTableHeader(int fd, const std::string& path) {
  TableHeader h;
  // One read takes the whole header of most tables; a longer one is read
  // on from where it stopped.
  std::vector<unsigned char> head(kFirstRead);
  const int64_t got = fs::io::readSomeAt(fd, head.data(), head.size(), 0);
  if (got < static_cast<int64_t>(kFixedSize)) damaged(path, "nag~l~owek zbioru jest kr~otszy ni~z 32 bajty");
  std::memcpy(h.fixed, head.data(), kFixedSize);
  if (!acceptedVersion(h.fixed[kVersion])) damaged(path, "nieznany bajt wersji zbioru");
  h.headerLength = runtime::coding::get16(h.fixed + kHeaderLength);
  h.recordLength = runtime::coding::get16(h.fixed + kRecordLength);
  if (h.headerLength < kMinHeaderLength) damaged(path, "d~lugo~s~c nag~l~owka zbioru nie mie~sci ~zadnego pola");

  head.resize(h.headerLength);
  if (got < static_cast<int64_t>(h.headerLength)) {
    const size_t rest = h.headerLength - static_cast<size_t>(got);
    if (fs::io::readAt(fd, head.data() + got, rest, got) != static_cast<int64_t>(rest))
      damaged(path, "nie mo~zna odczyta~c opis~ow p~ol zbioru");
  }
  const std::span<const unsigned char> desc(head.data() + kFixedSize, head.size() - kFixedSize);

  // Descriptors up to the terminator, which must lie inside the header: a
  // header length that cuts a descriptor short, or leaves no room for the
  // terminator, does not describe the records.
  std::vector<Field> fields;
  size_t off = 0;
  for (; off < desc.size() && desc[off] != kTerminator; off += kDescriptorSize) {
    if (off + kDescriptorSize >= desc.size())
      damaged(path, "opisy p~ol zbioru nie ko~ncz~a si~e bajtem 0x0D w nag~l~owku");
    const unsigned char* d = desc.data() + off;
    Field f;
    size_t n = 0;
    while (n < kNameSize && d[n] != 0) ++n;
    const std::string which = "pole numer " + std::to_string(fields.size() + 1);
    // Eleven name bytes without a zero byte: not a name that was written
    // (its field would not be found under its ten-character name).
    if (n == kNameSize) damaged(path, which + " ma nazw~e bez bajtu zerowego, d~lu~zsz~a ni~z 10 znak~ow");
    f.name.assign(reinterpret_cast<const char*>(d), n);
    f.type = static_cast<char>(std::toupper(d[kType]));
    f.length = d[kLength];
    f.decimals = d[kDecimals];
    if (f.type == 'C') {
      f.length = runtime::coding::get16(d + kLength);  // the high byte in the decimals' place
      f.decimals = 0;
    }
    if (!validFieldName(f.name)) damaged(path, which + " ma b~l~edn~a nazw~e");
    for (size_t i = 0; i < fields.size(); ++i) {
      const std::string& other = fields[i].name;
      if (other.size() == f.name.size() && strncasecmp(other.data(), f.name.data(), other.size()) == 0)
        damaged(path, which + " ma nazw~e pola numer " + std::to_string(i + 1) + " (" + other + ")");
    }
    if (!std::strchr("CNDLM", f.type) || f.type == 0) damaged(path, which + " (" + f.name + ") ma nieznany typ");
    if (!validWidth(f))
      damaged(path, which + " (" + f.name + ") ma szeroko~s~c lub miejsca dziesi~etne, kt~orych jego typ mie~c nie mo~ze");
    fields.push_back(std::move(f));
  }
  if (off >= desc.size()) damaged(path, "opisy p~ol zbioru nie ko~ncz~a si~e bajtem 0x0D w nag~l~owku");
  if (fields.empty()) damaged(path, "zbi~or nie ma opis~ow p~ol");
  h.layout = RecordLayout(std::move(fields));
  if (h.layout.recordLength() != h.recordLength)
    damaged(path, "d~lugo~s~c rekordu " + std::to_string(h.recordLength) + " nie r~owna si~e " +
                      std::to_string(h.layout.recordLength()) + " bajtom p~ol");

  h.fileSize = ::fstat(fd, &h.file) == 0 ? h.file.st_size : -1;
  if (h.fileSize < h.headerLength) damaged(path, "zbi~or jest kr~otszy ni~z jego nag~l~owek");
  // Every record the header counts must be there whole; only the end marker
  // after them may be missing. More records than counted are read.
  const uint32_t counted = runtime::coding::get32(h.fixed + kRecordCount);
  if (h.fileSize - h.headerLength < static_cast<int64_t>(counted) * h.recordLength)
    damaged(path, "zbi~or jest kr~otszy, ni~z m~owi jego nag~l~owek (rekord~ow wed~lug nag~l~owka: " +
                      std::to_string(counted) + ", ca~lych w zbiorze: " + std::to_string(h.records()) + ")");
  return h;
}

void fixedPart(const unsigned char kept[kFixedSize], uint32_t count, uint32_t headerLength,
               uint32_t recordLength, unsigned char out[kFixedSize]) {
  std::memmove(out, kept, kFixedSize);
  today(out + kDate);
  runtime::coding::put32(out + kRecordCount, count);
  runtime::coding::put16(out + kHeaderLength, static_cast<uint16_t>(headerLength));
  runtime::coding::put16(out + kRecordLength, static_cast<uint16_t>(recordLength));
  out[kFlags] &= 0x01;
}

std::vector<unsigned char> newTableFile(const std::vector<Field>& fields) {
  const RecordLayout layout(fields);
  const uint32_t headerLength = static_cast<uint32_t>(kFixedSize + kDescriptorSize * fields.size() + 2);
  std::vector<unsigned char> file(headerLength + 1, 0);
  unsigned char* h = file.data();
  h[kVersion] = layout.hasMemo() ? 0x83 : 0x03;
  fixedPart(h, 0, headerLength, layout.recordLength(), h);
  for (size_t i = 0; i < fields.size(); ++i) {
    unsigned char* d = h + kFixedSize + kDescriptorSize * i;
    std::memcpy(d, fields[i].name.data(), std::min(fields[i].name.size(), kNameSize - 1));
    d[kType] = static_cast<unsigned char>(fields[i].type);
    if (fields[i].type == 'C') {
      runtime::coding::put16(d + kLength, fields[i].length);  // the high byte in the decimals' place
    } else {
      d[kLength] = fields[i].length & 0xFF;
      d[kDecimals] = fields[i].decimals;
    }
  }
  h[headerLength - 2] = kTerminator;
  h[headerLength - 1] = 0x00;
  h[headerLength] = kEndMarker;
  return file;
}

}  // namespace platform::table::dbf

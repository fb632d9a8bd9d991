#include "platform/table/dbf_format.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <iterator>
#include <vector>

#include "platform/failure/failure.h"
#include "platform/runtime/coding.h"
#include "platform/fs/io.h"

namespace platform::table::dbf {

namespace {

[[noreturn]] void damaged(const std::string& path, const std::string& what) {
  unhandled(Failure{FailureKind::Damaged, what, path});
}

}  // namespace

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
  if (fs::io::readAt(fd, h.fixed, kFixedSize, 0) != static_cast<int64_t>(kFixedSize))
    damaged(path, "nag~l~owek zbioru jest kr~otszy ni~z 32 bajty");
  if (!acceptedVersion(h.fixed[kVersion])) damaged(path, "nieznany bajt wersji zbioru");
  h.headerLength = runtime::coding::get16(h.fixed + kHeaderLength);
  h.recordLength = runtime::coding::get16(h.fixed + kRecordLength);
  if (h.headerLength < kMinHeaderLength) damaged(path, "d~lugo~s~c nag~l~owka zbioru nie mie~sci ~zadnego pola");

  std::vector<unsigned char> desc(h.headerLength - kFixedSize);
  if (fs::io::readAt(fd, desc.data(), desc.size(), kFixedSize) != static_cast<int64_t>(desc.size()))
    damaged(path, "nie mo~zna odczyta~c opis~ow p~ol zbioru");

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
    f.name.assign(reinterpret_cast<const char*>(d), n);
    f.type = static_cast<char>(std::toupper(d[kType]));
    f.length = d[kLength];
    f.decimals = d[kDecimals];
    if (f.type == 'C') {
      f.length = runtime::coding::get16(d + kLength);  // the high byte in the decimals' place
      f.decimals = 0;
    }
    if (f.name.empty() || f.length == 0)
      damaged(path, "b~l~edny opis pola numer " + std::to_string(fields.size() + 1));
    fields.push_back(std::move(f));
  }
  if (off >= desc.size()) damaged(path, "opisy p~ol zbioru nie ko~ncz~a si~e bajtem 0x0D w nag~l~owku");
  if (fields.empty()) damaged(path, "zbi~or nie ma opis~ow p~ol");
  h.layout = RecordLayout(std::move(fields));
  if (h.layout.recordLength() != h.recordLength)
    damaged(path, "d~lugo~s~c rekordu " + std::to_string(h.recordLength) + " nie r~owna si~e " +
                      std::to_string(h.layout.recordLength()) + " bajtom p~ol");

  h.fileSize = fs::io::fileSize(fd);
  if (h.fileSize < h.headerLength) damaged(path, "zbi~or jest kr~otszy ni~z jego nag~l~owek");
  return h;
}

}  // namespace platform::table::dbf

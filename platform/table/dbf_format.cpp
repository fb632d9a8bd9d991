#include "platform/table/dbf_format.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <vector>

#include "platform/failure/failure.h"
#include "platform/table/coding.h"
#include "platform/table/io.h"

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

TableHeader readTableHeader(int fd, const std::string& path) {
  TableHeader h;
  if (io::readAt(fd, h.fixed, kFixedSize, 0) != static_cast<int64_t>(kFixedSize))
    damaged(path, "table header is shorter than 32 bytes");
  if (!acceptedVersion(h.fixed[kVersion])) damaged(path, "table version byte is not accepted");
  h.headerLength = coding::get16(h.fixed + kHeaderLength);
  h.recordLength = coding::get16(h.fixed + kRecordLength);
  if (h.headerLength < kMinHeaderLength) damaged(path, "table header length leaves no room for a field");

  std::vector<unsigned char> desc(h.headerLength - kFixedSize);
  if (io::readAt(fd, desc.data(), desc.size(), kFixedSize) != static_cast<int64_t>(desc.size()))
    damaged(path, "table field descriptors cannot be read");

  // Descriptors up to the terminator, which must lie inside the header: a
  // header length that cuts a descriptor short, or leaves no room for the
  // terminator, does not describe the records.
  std::vector<Field> fields;
  size_t off = 0;
  for (; off < desc.size() && desc[off] != kTerminator; off += kDescriptorSize) {
    if (off + kDescriptorSize >= desc.size())
      damaged(path, "table field descriptors do not end with 0x0D inside the header");
    const unsigned char* d = desc.data() + off;
    Field f;
    size_t n = 0;
    while (n < kNameSize && d[n] != 0) ++n;
    f.name.assign(reinterpret_cast<const char*>(d), n);
    f.type = static_cast<char>(std::toupper(d[kType]));
    f.length = d[kLength];
    f.decimals = d[kDecimals];
    if (f.type == 'C') {
      f.length = static_cast<uint16_t>(d[kLength] | (d[kDecimals] << 8));
      f.decimals = 0;
    }
    if (f.name.empty() || f.length == 0)
      damaged(path, "table field descriptor " + std::to_string(fields.size() + 1) + " is not valid");
    fields.push_back(std::move(f));
  }
  if (off >= desc.size()) damaged(path, "table field descriptors do not end with 0x0D inside the header");
  if (fields.empty()) damaged(path, "table has no field descriptors");
  h.layout = RecordLayout(std::move(fields));
  if (h.layout.recordLength() != h.recordLength)
    damaged(path, "table record length " + std::to_string(h.recordLength) + " is not the " +
                      std::to_string(h.layout.recordLength()) + " bytes of its fields");

  h.fileSize = io::fileSize(fd);
  if (h.fileSize < h.headerLength) damaged(path, "table file is shorter than its header");
  return h;
}

}  // namespace platform::table::dbf

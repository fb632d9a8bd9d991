// The header of a table file (".dbf"): where its parts lie, and the one
// reader that checks it.
//
// Layout: a 32-byte fixed part (version byte; date of the last header write
// as year - 1900, month, day; record count; header length; record length;
// 20 bytes kept as read), one 32-byte descriptor per field (name padded
// with zero bytes, type letter, length, and decimals or, for C, the high
// byte of the length), the terminator 0x0D, and up to the header length
// whatever its writer put after it (0x00 as a rule; some writers put
// nothing, some more). The records follow the header: the deletion flag
// and the fields' bytes, so the record length is 1 + the sum of the field
// lengths. After the last record comes the end marker 0x1A.
//
// A header that cannot be right makes the file damaged: a version byte not
// accepted, fewer than 32 bytes, no room for a field, a descriptor without a
// name or a length, no terminator inside the header length, a record length
// other than its fields give, or a file shorter than its header. Whatever
// reads the header of a table file reads it through readTableHeader, once
// per open, so that every reader applies the same checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/table/field.h"

namespace platform::table::dbf {

// The fixed part.
constexpr size_t kFixedSize = 32;
constexpr size_t kVersion = 0;
constexpr size_t kDate = 1;  // 3 bytes
constexpr size_t kRecordCount = 4;
constexpr size_t kHeaderLength = 8;
constexpr size_t kRecordLength = 10;
constexpr size_t kFlags = 28;  // a rewritten header keeps only its lowest bit

// A field descriptor.
constexpr size_t kDescriptorSize = 32;
constexpr size_t kNameSize = 11;  // at offset 0
constexpr size_t kType = 11;
constexpr size_t kLength = 16;
constexpr size_t kDecimals = 17;  // for C: the high byte of the length

constexpr unsigned char kTerminator = 0x0D;  // after the last descriptor
constexpr unsigned char kEndMarker = 0x1A;   // after the last record

// The smallest header that holds a field: the fixed part, one descriptor and
// the terminator.
constexpr uint32_t kMinHeaderLength = kFixedSize + kDescriptorSize + 1;

bool acceptedVersion(unsigned char version);

// Today's date as the header stores it at kDate: year - 1900, month, day.
void today(unsigned char out[3]);

struct TableHeader {
  unsigned char fixed[kFixedSize] = {};
  uint32_t headerLength = 0;
  uint32_t recordLength = 0;
  RecordLayout layout;
  int64_t fileSize = 0;

  // The whole records in the file, whatever the header's count says.
  uint32_t records() const { return static_cast<uint32_t>((fileSize - headerLength) / recordLength); }
};

// Reads and checks the header of the table file open at `fd`. A header that
// cannot be right is a Damaged failure naming `path` (platform::unhandled).
TableHeader readTableHeader(int fd, const std::string& path);

}  // namespace platform::table::dbf

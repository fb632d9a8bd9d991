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
// accepted, fewer than 32 bytes, no room for a field, no terminator inside
// the header length, a record length other than its fields give, a file
// shorter than its header, or one shorter than the header length + count x
// record length (cut short, or its count raised: every record the header
// counts must be whole, only the end marker after them may be missing);
// and a descriptor that cannot be right:
//   - a type other than C, N, D, L and M (either case);
//   - a width its type cannot have: D 8, L 1, M 10 (a memo block number),
//     N 1 to 255, C 1 to 65535 (the high byte in the decimals' place);
//   - decimals on a type other than N, or not below the width of an N;
//   - a name that is empty, fills all kNameSize bytes with no zero byte
//     (a name has at most 10 characters, then at least one zero byte),
//     holds a byte other than a letter, a digit or "_" before its first
//     zero byte, or repeats another field's name without regard to case
//     (as fields are looked up).
// What follows the first zero byte of a name is not read: writers pad it
// with zero bytes or leave whatever was there. Whatever reads the header of
// a table file reads it through readTableHeader, once per open, so that
// every reader applies the same checks.
//
// The header is written by the functions below only: the fixed part of a
// header rewrite (fixedPart) and the whole of a new empty table
// (newTableFile).
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// A field name a descriptor may hold: letters, digits and "_", at least one.
bool validFieldName(const std::string& name);

// Today's date as the header stores it at kDate: year - 1900, month, day.
void today(unsigned char out[3]);

struct TableHeader {
  unsigned char fixed[kFixedSize] = {};
  uint32_t headerLength = 0;
  uint32_t recordLength = 0;
  RecordLayout layout;
  int64_t fileSize = 0;
  struct stat file = {};  // the file as its size was taken: owner, group, permissions, identity

  // The whole records in the file: at least the header's count (a file
  // shorter than that is damaged), more when records were appended after
  // the count was last written.
  uint32_t records() const { return static_cast<uint32_t>((fileSize - headerLength) / recordLength); }
};

// Reads and checks the header of the table file open at `fd`. A header that
// cannot be right is a Damaged failure naming `path` (platform::unhandled).
TableHeader readTableHeader(int fd, const std::string& path);

// The fixed part as a header write writes it into `out`: `kept` (the fixed
// part as read, or a new one) with today's date, the record count and both
// lengths given, and of the flags at kFlags only the lowest bit.
void fixedPart(const unsigned char kept[kFixedSize], uint32_t count, uint32_t headerLength,
               uint32_t recordLength, unsigned char out[kFixedSize]);

// The bytes of a new table file without records: version 0x83 when a field
// is a memo field (0x03 otherwise), the descriptors of `fields` (checked by
// the caller, names and types in upper case), the terminator, one 0x00 and
// the end marker. The header length is 32 n + 34 for n fields.
std::vector<unsigned char> newTableFile(const std::vector<Field>& fields);

}  // namespace platform::table::dbf

// Memory-variable files (".mem"): the saved values of named variables.
//
// The payroll program reads and writes the same files, so the layout is
// fixed to the byte. A file is a run of records and one end byte 0x1A; a
// record is a 32-byte header and the value. Header: the upper-case name cut
// to 10 characters and padded with zeros to 11 bytes; the kind byte (0xC3
// text, 0xC4 date, 0xCC logical, 0xCE number); four zero bytes; two bytes
// whose meaning depends on the kind (text: value length low and high, the
// closing zero counted; date and logical: 1 and 0; number: total width with
// the decimal point and decimals, and the decimals); 14 zero bytes. Values:
// a text and one zero byte; a date as a little-endian double holding the
// Julian day (0 for the empty date); a logical as one byte 1 or 0; a number
// as a little-endian double.
//
// A file name without an extension gets ".mem"; names are looked up without
// regard to case.
#pragma once

#include <string_view>

namespace platform::memvar {

// Removes what a save ended midway (a killed process) left beside the file
// `file`; false when something is there and cannot be removed. A save does
// it itself; this is for a run that may not save the file at all.
bool removeLeftBehind(std::string_view file);

// Writes every visible variable whose name matches `mask` (with `include`
// false: does not match) into `file`, in ascending byte order of the
// upper-case names. Variables of kinds a file cannot hold, and texts of
// more than 32,766 characters, are left out. The file is written under a
// temporary name in the same directory, flushed and renamed over the old
// one, so it is never found half written.
//
// A file that cannot be created or written goes to the unhandled-failure
// box with Retry and Default; returns false when the operator chose Default
// (the old file, if any, is then unchanged), true once the file is written.
bool save(std::string_view file, std::string_view mask, bool include = true);

// Reads `file` into variables: each record whose name matches `mask` (with
// `include` false: does not match) is assigned to the visible variable of
// its name, whatever kind that held, or else becomes a private of the
// innermost live routine (public when none lives). With `additive` false
// every variable is released first, once the file has been read.
//
// A file that another program holds locked is given up at once, silently.
// Any other failure to open or read it goes to the unhandled-failure box
// with Retry and Default. Both give-ups return false; true once the file is
// read. A record whose value is cut short by the end of the file, or whose
// kind byte is unknown, is a damaged file: the unhandled failure names the
// variable; the records before it stay restored and the damaged one
// assigns nothing. A file ending without the end byte, or with a tail
// shorter than a header, is read to its last whole record.
bool restore(std::string_view file, bool additive, std::string_view mask = "*",
             bool include = true);

}  // namespace platform::memvar

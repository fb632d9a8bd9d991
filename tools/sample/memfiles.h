// The memory-variable files of a sample installation: "polli.mem" with the
// code-page selectors and "wersja.mem" with the data version, written by the
// run's own save so that they are byte for byte what the program writes.
#pragma once

#include <string>
#include <string_view>

namespace sample {

enum class Polli {
  Mazovia,    // POL1 = POL2 = 1: the texts are still in Mazovia (81 bytes)
  Converted,  // POL1 = POL2 = 2
  NoPol1,     // only POL2 = 1
  Damaged,    // POL1 = POL2 = 1 with the value of POL2 cut short
  None,       // no file
};

enum class VersionFile {
  Ver1,       // VER0 (empty) and VER1 = the version
  OldVer,     // only VER = the version, as older versions wrote it
  NoVersion,  // only VER0: neither VER1 nor VER
  Damaged,    // VER0 and VER1 with the value of VER1 cut short
  None,       // no file
};

// Writes (or removes) "polli.mem" in `dir`; `fileName` is the name to write
// it under ("polli.mem", or "POLLI.MEM").
void writePolli(const std::string& dir, Polli kind, std::string_view fileName = "polli.mem");

void writeWersja(const std::string& dir, VersionFile kind, std::string_view version,
                 std::string_view fileName = "wersja.mem");

}  // namespace sample

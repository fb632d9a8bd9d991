// Names and texts of the conversion driver and its firm loop.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace convert {

// The text of the wait box that stays open for the whole conversion
// (passed through POLEK like every message; it holds no Polish letter).
inline constexpr std::string_view kWaitText = "Trwa konwersja baz z Mazovia do Latin";

// The settings file holding the code-page selectors POL1 and POL2, and the
// mask of the variables saved into it at the end.
inline constexpr std::string_view kPolliFile = "polli.mem";
inline constexpr std::string_view kPolliSaveName = "polli";
inline constexpr std::string_view kPolliMask = "pol???";
inline constexpr int kMazovia = 1;  // code-page selector values
inline constexpr int kCp852 = 2;

// Where the files that replaced tables leave behind wait to be used again
// (platform/table/spare_files.h); removed at the end of the run, before the
// journal. Found without a journal, it is what a run ended in between the
// two left behind.
inline constexpr std::string_view kSpareDirectory = "konwersja.tmp";

// The firm list: tested for existence, opened exclusively and locked in
// its work area for the whole firm loop, walked in the order of its first
// index (firm number NR).
inline constexpr std::string_view kFirmListFile = "bazza.dbf";
inline constexpr std::string_view kFirmList = "bazza";
inline constexpr std::string_view kFirmListNumberField = "NR";
std::span<const std::string_view> firmListIndexes();  // "bazza" (controlling), "nazzak"

// The directory prefix of a firm: "dorv", the number's digits and "\"
// (firm 12: "dorv12\").
std::string firmPrefix(long long number);

}  // namespace convert

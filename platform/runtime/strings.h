// Trimming and case of plain texts. Only the blank is trimmed and only the
// letters a to z change case: bytes above 127 belong to a code page and are
// left alone.
#pragma once

#include <string>
#include <string_view>

namespace platform::runtime {

std::string rtrim(std::string_view s);    // blanks at the end removed
std::string ltrim(std::string_view s);    // blanks at the start removed
std::string alltrim(std::string_view s);  // both
std::string upper(std::string_view s);    // a-z to A-Z
std::string lower(std::string_view s);    // A-Z to a-z

}  // namespace platform::runtime

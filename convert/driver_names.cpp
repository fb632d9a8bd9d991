/*
 * Holds the firm list's two index names and builds a firm's directory prefix from its number.
 */
#include "convert/driver_names.h"

namespace convert {
namespace {

constexpr std::string_view kIndexes[] = {"bazza", "nazzak"};

}  // namespace

std::span<const std::string_view> firmListIndexes() { return kIndexes; }

std::string firmPrefix(long long number) {
  return "dorv" + std::to_string(number) + "\\";
}

}  // namespace convert

#include "transfer/directory_box.h"

#include <string>

#include "screen/alert.h"
#include "text/tilde.h"

namespace transfer {

namespace {

constexpr std::string_view kDirectory = "Katalog ";
constexpr std::string_view kSameAs = "to ten sam katalog co";
constexpr std::string_view kInside = "le~zy w katalogu";

}  // namespace

void directoryBox(std::string_view dir, Relation relation, std::string_view other) {
  const std::string_view line = relation == Relation::Same ? kSameAs : kInside;
  screen::walert(text::polek(kDirectory) + std::string(dir) + ";" + text::polek(line) + ";" + std::string(other));
}

}  // namespace transfer

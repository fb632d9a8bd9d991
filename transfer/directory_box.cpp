/*
 * Shows one alert box that names a directory and says how it relates to another: the same
 * directory, inside it, a link to it, or a mount point.
 */
#include "transfer/directory_box.h"

#include <string>

#include "screen/alert.h"
#include "text/tilde.h"

namespace transfer {

namespace {

constexpr std::string_view kDirectory = "Katalog ";
constexpr std::string_view kSameAs = "to ten sam katalog co";
constexpr std::string_view kInside = "le~zy w katalogu";
constexpr std::string_view kLink = "jest dowi~azaniem do katalogu";
constexpr std::string_view kMount = "jest punktem montowania innego katalogu";

std::string_view lineOf(Relation relation) {
  switch (relation) {
    case Relation::Same: return kSameAs;
    case Relation::Inside: return kInside;
    case Relation::Link: return kLink;
    case Relation::Mount: return kMount;
  }
  // Reached only for a value outside the four enumerators, which then reads as the same-directory
  // text.
  return kSameAs;
}

}  // namespace

void directoryBox(std::string_view dir, Relation relation, std::string_view other) {
  std::string box = text::polek(kDirectory) + std::string(dir) + ";" + text::polek(lineOf(relation));
  // With an empty `other` the box has only its first two parts.
  if (!other.empty()) box += ";" + std::string(other);
  screen::walert(box);
}

}  // namespace transfer

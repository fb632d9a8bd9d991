#include "tools/sample/memfiles.h"

#include <filesystem>
#include <initializer_list>
#include <utility>

#include "platform/memvar/mask.h"
#include "platform/memvar/memfile.h"
#include "platform/memvar/store.h"

namespace sample {
namespace {

namespace memvar = platform::memvar;

// Saves exactly `values` with `mask`: inside a routine of its own, every
// other visible variable that the mask matches is hidden behind a private
// without a value (which a save leaves out), so whatever the caller's run
// holds does not end up in the file.
void saveExactly(const std::string& path, std::string_view mask,
                 std::initializer_list<std::pair<std::string_view, memvar::Value>> values) {
  memvar::Routine scope;
  for (const std::string& name : memvar::names())
    if (memvar::matchesMask(mask, name)) memvar::setPrivate(name, memvar::Value());
  for (const auto& [name, value] : values) memvar::setPrivate(name, value);
  memvar::save(path, mask);
}

// Cuts the last value of a file short: its end byte and the last byte of
// the value go (every value has at least one byte).
void cutShort(const std::string& path) {
  auto size = std::filesystem::file_size(path);
  std::filesystem::resize_file(path, size - 2);
}

}  // namespace

void writePolli(const std::string& dir, Polli kind, std::string_view fileName) {
  const std::string path = dir + "/" + std::string(fileName);
  std::filesystem::remove(path);
  // The conversion saves with this mask; the values are integers written
  // as literals (width 10, no decimals).
  constexpr std::string_view mask = "pol???";
  switch (kind) {
    case Polli::Mazovia:
    case Polli::Damaged:
      saveExactly(path, mask, {{"POL1", memvar::Value::integer(1)}, {"POL2", memvar::Value::integer(1)}});
      if (kind == Polli::Damaged) cutShort(path);
      break;
    case Polli::Converted:
      saveExactly(path, mask, {{"POL1", memvar::Value::integer(2)}, {"POL2", memvar::Value::integer(2)}});
      break;
    case Polli::NoPol1:
      saveExactly(path, mask, {{"POL2", memvar::Value::integer(1)}});
      break;
    case Polli::None:
      break;
  }
}

void writeWersja(const std::string& dir, VersionFile kind, std::string_view version, std::string_view fileName) {
  const std::string path = dir + "/" + std::string(fileName);
  std::filesystem::remove(path);
  constexpr std::string_view mask = "ver?";
  const memvar::Value v = memvar::Value::text(std::string(version));
  const memvar::Value empty = memvar::Value::text("");
  switch (kind) {
    case VersionFile::Ver1:
    case VersionFile::Damaged:
      saveExactly(path, mask, {{"VER0", empty}, {"VER1", v}});
      if (kind == VersionFile::Damaged) cutShort(path);
      break;
    case VersionFile::OldVer:
      saveExactly(path, mask, {{"VER", v}});
      break;
    case VersionFile::NoVersion:
      saveExactly(path, mask, {{"VER0", empty}});
      break;
    case VersionFile::None:
      break;
  }
}

}  // namespace sample

// A file or directory known by what it is rather than by its name.
//
// One directory can be reached under many names: another letter case, "."
// and "..", a full path, a symbolic link, a file system mounted twice. The
// file system alone knows that they are one: their device and inode agree.
// Code that must not treat one directory as two (two firms written into
// one directory) keeps the identity and compares that, never the names.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::fs {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

// The identity of the file or directory that the program name `name`
// leads to (symbolic links followed); the empty name is the working
// directory, as an empty directory prefix means in the program. Nothing
// when there is no such file.
std::optional<FileIdentity> identityOf(std::string_view name);

}  // namespace platform::fs

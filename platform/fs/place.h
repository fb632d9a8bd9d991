// What a name is where it stands, a symbolic link not followed: for code
// that writes only into directories it knows by identity (path.h), and
// must tell its own directory from a link or a mount point found in its
// place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/path.h"

namespace platform::fs {

struct Place {
  enum class Kind { Missing, Directory, Link, Other };
  Kind kind = Kind::Missing;
  // The entry's own identity: a link's, never what it leads to.
  FileIdentity id;
  // A directory on which a file system or another directory is mounted
  // (a bind mount): its files live elsewhere, whatever its name says.
  bool mountPoint = false;
};

// The entry `name` (a program name, "" the working directory) itself.
Place placeOf(std::string_view name);

// The names of the directories directly below the directory `dir`, hidden
// ones included: real directories only (a link is never one), "." and ".."
// left out. Host spelling, sorted; empty when `dir` cannot be listed.
std::vector<std::string> subdirectoriesOf(std::string_view dir);

// The names of every entry of the directory `dir`, links and hidden ones
// included, "." and ".." left out. Host spelling, sorted; empty when `dir`
// cannot be listed.
std::vector<std::string> entriesOf(std::string_view dir);

// The full host path of the directory `name` leads to, every link on the
// way resolved; empty when it leads to no directory.
std::string fullPathOf(std::string_view name);

}  // namespace platform::fs

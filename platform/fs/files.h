// Files and directories: copy, move, delete, listings, making and removing
// directories, and the current directory.
//
// Every name is a program file name (path.h): "\" or "/" between
// components, any letter case. Masks use "*" for any run of characters and
// "?" for any one character (or none at the end of the name), compared
// without regard to case; "*.*" matches every name, with or without a dot.
//
// A listing holds what the old directory search returned: ordinary files,
// read-only ones included, and, when asked, subdirectories with their "."
// and ".." entries. Hidden entries (a name starting with ".") and entries
// that are neither a plain file nor a directory (symbolic links, devices)
// are never listed, so a walk over listings never leaves the tree it was
// given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/beside.h"
#include "platform/fs/path.h"

namespace platform::fs {

struct DirEntry {
  std::string name;
  std::uint64_t size = 0;  // bytes; 0 for a directory
  int year = 0, month = 0, day = 0;         // last change, local time
  int hour = 0, minute = 0, second = 0;
  std::string attributes;  // "D" a directory, "R" read-only, "" an ordinary file
};

// The entries of the directory named before the last separator of `mask`
// whose names match the mask's last component, sorted by name (bytewise),
// "." and ".." first. `withDirectories` adds the subdirectories (and "."
// and ".."); without it only files are listed. A missing directory lists
// nothing.
std::vector<DirEntry> listDirectory(std::string_view mask, bool withDirectories);

// The entries `mask` selects as a listing does that lead to a directory,
// symbolic links followed, each with that directory's identity (path.h):
// for code that must know a directory under every name it has there.
// Hidden entries, "." and "..", and entries that lead nowhere are left out.
struct NamedDirectory {
  std::string name;
  FileIdentity id;
};
std::vector<NamedDirectory> directoriesMatching(std::string_view mask);

// Whether `name` matches `mask` as described above.
bool matchesMask(std::string_view name, std::string_view mask);

// Copies a file, creating or overwriting the target, and gives the copy the
// source's date and time. Returns the bytes copied, or nullopt when the
// source cannot be read, the target cannot be created or written, or both
// name the same file (a copy onto itself would destroy it). The copy is
// made beside the target and put in its place only when whole, so a failed
// copy leaves an existing target as it was. A target that is a symbolic
// link: the file it leads to is replaced (`link` Followed), or the link's
// name gets the copy as a file of its own, and the file it leads to keeps
// its bytes (Replaced; so does the source when the target is another name
// of it, which is then no copy onto itself).
std::optional<std::uint64_t> copyFile(std::string_view from, std::string_view to,
                                      BesideFile::Link link = BesideFile::Link::Followed);

// Moves (renames) a file; false when a file of the target's name exists, or
// the platform refuses. Across file systems the file is copied (keeping its
// date and time) and the source then deleted.
bool moveFile(std::string_view from, std::string_view to);

// Deletes one file (read-only ones too); false when it cannot.
bool deleteFile(std::string_view name);

// Deletes every file (never a directory) that the mask lists; returns how
// many were deleted.
int deleteMatching(std::string_view mask);

// Makes one directory (its parent must exist): 0, or the platform's error
// code as a negative number.
int makeDirectory(std::string_view name);
// Removes an empty directory; false when it cannot.
bool removeDirectory(std::string_view name);

// The process's current directory (host spelling), and changing it.
std::string currentDirectory();
bool changeDirectory(std::string_view name);

}  // namespace platform::fs

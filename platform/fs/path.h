// File names as the payroll program spells them, mapped onto the host.
//
// The program writes "\" between directories and spells one file in several
// letter cases ("PZdId" and "PZdID", "PolLi" and "polli"). Its files were made
// on a file system that ignores case, so every component is looked up without
// regard to case: an existing file keeps its own spelling, a new one gets the
// caller's spelling.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace platform::fs {

// The host path for a program file name: "\" becomes "/", and each component
// that exists under another letter case takes the existing spelling. Blanks
// at the end of the name (fixed-width prefixes) are dropped.
std::string resolve(std::string_view name);

// Opens what a program name names (io::openFile with `flags`), its host
// path (resolve()) left in `path`. A name spelt as on disk is opened with
// no look-up before: the open tells that it is there. The descriptor, or
// -1 with the reason in errno.
int openResolved(std::string_view name, int flags, std::string& path);

bool exists(std::string_view name);       // a file or a directory
bool isFile(std::string_view name);
bool isDirectory(std::string_view name);
// A symbolic link, whatever it leads to (or nothing).
bool isLink(std::string_view name);

// Identity as the file system decides it: two names name one file or
// directory when device and inode agree, whatever their spelling (letter
// case, "." and "..", a full path, a symbolic link). The empty name is the
// working directory, as an empty directory prefix means in the program.
bool sameFile(std::string_view a, std::string_view b);

// That identity itself, for code that must not treat one directory as two
// (two firms written into one directory) and keeps it to compare later.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};
// The identity of the file or directory `name` leads to; nothing when there
// is none.
std::optional<FileIdentity> identityOf(std::string_view name);
// The identity a stat() (lstat(), fstat()) told of.
FileIdentity identityOf(const struct stat& st);

// The identities of the directory `name` and of every directory above it,
// nearest first, up to the root: each the one ".." leads to from the one
// before (from where a link leads, not from the link). Empty when `name` is
// no directory.
std::vector<FileIdentity> directoryChain(std::string_view name);

// Whether the directory `outer` is the directory `inner` or one of the
// directories above it, by identity. False when either does not exist.
bool isSameOrAbove(std::string_view outer, std::string_view inner);

// Adds `ext` (".mem", ".dbf") when the last component of `name` has no
// extension of its own.
std::string withDefaultExtension(std::string_view name, std::string_view ext);

}  // namespace platform::fs

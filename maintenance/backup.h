// Copying, moving or archiving a directory tree, and deleting one.
//
// Paths are program paths: "\" between components, absolute or relative to
// the current directory, any letter case. Listings never show hidden
// entries or symbolic links (platform/fs/files.h), so no routine here copies,
// moves or deletes anything outside the tree it was given. None of them
// changes the current directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/files.h"

namespace maintenance {

// BACKUP: copies (or, with `ldelete`, moves) the files of the tree
// `cpathskad` into the same places below `cpathdokad`, making the target
// directories as it reaches them; with `lbezkat` only the source
// directory's own files. Only files whose names contain one of the
// patterns `afilespec` are taken ("?" standing for any one character,
// letter case counting; ".*" takes every file; {".*"} when absent); empty
// files are never taken. The first failure (a target directory that cannot
// be made, a copy that yields no bytes, a move refused because the target
// exists) stops the walk with false; what was done before stays done. A
// one-second pause follows, which a key ends.
//
// With `lmetoda`, when an archiver can be used, the tree is packed instead
// into volumes of 1200 KB named `cpathdokad` + ".rar" (RAR.EXE, when more
// than 399 KB of memory are free) or ".arj" (ARJ.EXE, more than 250 KB),
// both looked for under the prefix held by the variable CKATGLOWNY (a
// missing variable is an unhandled failure). An older archive and its
// volumes are deleted first. The archiver is started with its argument
// vector (never a command line), the screen saved and restored around it
// and the cursor left hidden. True when the archiver ran and ended with exit
// code 0; false when it could not be started or reported a failure. Without
// a usable archiver the tree is copied or moved as above.
bool backup(std::string_view cpathskad, std::string_view cpathdokad,
            const std::optional<std::vector<std::string>>& afilespec = std::nullopt, bool ldelete = false,
            bool lbezkat = false, bool lmetoda = false);

// KOPIUJ: copies or moves one entry of the directory `cpathskad` (a
// subdirectory with everything below it) to its place below the target
// root `cpathdokad`, which it finds from the source root of the latest
// BACKUP call. An entry whose attributes are exactly "D" is a directory;
// any other is a file. A subdirectory that is the target root itself (a
// target inside the source) is passed over, so the copy never copies itself.
bool kopiuj(const platform::fs::DirEntry& plik, std::string_view cpathskad, std::string_view cpathdokad,
            const std::vector<std::string>& afilespec, bool ldelete = false);

// The source root of the latest BACKUP call, without a trailing "\"
// (empty before the first call).
const std::string& cstartskad();

// ZROBKAT: makes the directory `path` (a trailing "\" dropped) with its
// missing parents, as long as each parent still has a "\" in it: 0 when
// made, -3 when a missing parent could not be made, otherwise the
// platform's error code of the make, negative.
int zrobkat(std::string_view path);

// DIRDEL: deletes the tree `path` (blanks around it dropped): every listed
// file (read-only ones too) and subdirectory, then the directory itself.
// What cannot be deleted stays, and with it its directory; nothing is
// reported. An empty path, or one naming the root directory, deletes
// nothing.
void dirdel(std::string_view path);

// XSL: `path` with "\" appended, unless it ends with one or is empty.
std::string xsl(std::string_view path);
// ZSL: `path` without its last character when that is "\".
std::string zsl(std::string_view path);

}  // namespace maintenance

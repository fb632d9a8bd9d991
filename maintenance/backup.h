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
// missing variable is an unhandled failure). The archiver is started with
// its argument vector (never a command line), the screen saved and restored
// around it and the cursor left hidden. Without a usable archiver the tree
// is copied or moved as above.
//
// An older archive is never lost to a failed run. Its files are the
// archive file itself and its numbered volumes, `cpathdokad` + ".r00" to
// ".r99" (RAR) or ".a00" to ".a99" (ARJ), letter case not counting; other
// files of that base name are not its own and are never touched. A file of
// the archive that is a symbolic link is one of them as a link: it is
// renamed aside and back as a link, and deleted as one, so what it leads to
// is never written or deleted. When the
// archive file exists, all of them are renamed aside in their directory
// (name + ".old", or ".old1" and on when that is taken) before the archiver
// runs, and a hidden record beside them (".KOPIA.rar.aside" for
// KOPIA.rar) names them while they are aside. True when the archiver ran,
// ended with exit code 0 and the new archive file is there and not empty:
// then the old files are deleted. An empty archive file is never an
// archive: it is deleted, whatever else the run left. Otherwise false:
// what the archiver left of the new archive is deleted and the old files
// take their names again (without an older archive the archiver's files
// stay as it left them). When the old files cannot be renamed aside, the
// archiver is not started and the result is false.
//
// A run ended on the way (killed, the power gone) leaves the record, and
// the next archive run to that name finishes it before anything else: the
// old archive whole again under its names, every volume of it, with
// nothing of the ended run's archiver left; or, when that run had made its
// new archive whole, that one alone. So a success removes the whole old
// archive and a failure puts the whole of it back. A file under the
// archive's names is deleted as the ended run's archiver's only while a
// file the record names is still aside and the record shows the archiver
// may have run (it says so, or every file it names is aside). With nothing
// aside the record goes, and nothing is put back or deleted; a record that
// no longer shows the archiver may have run (copied with the directory,
// or the files put back by hand) has what is aside put back and goes, and
// nothing else is deleted. Should a volume of the old archive
// have gone from both names meanwhile (removed by hand), it cannot be
// whole again: what is left of it stays aside, never under its names,
// until a run succeeds and deletes it. A record that cannot be read ends
// the run with false before anything is changed, after a box that names
// it (".KOPIA.rar.aside") and tells the operator to give the files with
// ".old" at the end their names back or delete them, then delete the
// record and archive again.
// Entries whose names hold "\" (a legal name on this platform, which would
// read as a path) are passed over by the copy, the move and DIRDEL alike.
// A target that is the source under another spelling ("SRC", "src\.", a
// link) is recognised as the same directory by the file system's identity,
// so its files are passed over.
bool backup(std::string_view cpathskad, std::string_view cpathdokad,
            const std::optional<std::vector<std::string>>& afilespec = std::nullopt, bool ldelete = false,
            bool lbezkat = false, bool lmetoda = false);

// KOPIUJ: copies or moves one entry of the directory `cpathskad` (a
// subdirectory with everything below it) to its place below the target
// root `cpathdokad`, which it finds from the source root of the latest
// BACKUP call. An entry whose attributes are exactly "D" is a directory;
// any other is a file. A subdirectory that is the target root itself (a
// target inside the source) is passed over, so the copy never copies itself;
// so is a file whose target directory is its own directory, both compared
// by the file system's identity.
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
// reported. Links inside the tree are never listed, so never followed.
// Nothing at all is deleted when the path
// - is empty, or names a root ("\", "C:\", "C:");
// - names the working directory or a directory holding it, as the file
//   system decides ("." , "..", a full path, another letter case);
// - names a symbolic link or anything but a directory, or reaches its
//   directory only through a link ("link\.", "link\.."): "." and ".." are
//   read by the names before them, and that reading must lead to the same
//   directory as the file system's.
void dirdel(std::string_view path);

// XSL: `path` with "\" appended, unless it ends with one or is empty.
std::string xsl(std::string_view path);
// ZSL: `path` without its last character when that is "\".
std::string zsl(std::string_view path);

}  // namespace maintenance

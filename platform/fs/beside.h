// Replacing a file whole: the new contents are written to a file beside the
// target, flushed to disk and renamed over the target. Whenever the process
// or the machine stops, the target's name holds the old file whole or the
// new one whole. A file that also has another name (a hard link, a
// snapshot made with "cp -al") is never written into: the rename gives the
// target's name a new file and leaves the old one, unchanged, to its other
// names. hasOtherNames() below is the one test of "has this file another
// name", and freshFile() the one way to make a file in the place of one
// left behind without writing into it.
//
// Who makes a replacement durable is said by name where it is asked for
// (BesideFile::Replace): replaceTarget() flushes the new file before the
// rename and the directory after it, unless the caller says it flushes
// them itself.
//
// The beside file has one fixed name per target: "." + the target's name +
// ".new", in the directory of the file the target names (the file a
// symbolic link leads to, which is the file an overwrite in place would
// have changed; or, for a caller that asks for it, the link itself, which
// then gets a file of its own and the file it led to stays). Listings skip
// hidden names and nothing opens it as data, so one left behind by a
// process that ended abruptly is never taken for the target; the next
// write of that target removes it first, and removeStaleBeside() removes it
// on its own.
//
// The file gets the target's permissions and, where allowed, its owner and
// group (takeOwnerAndMode(), the one way every file put in another's place
// gets them); without a target, `mode` less the umask. Calls report failure
// as io.h does (false, the reason in errno): the caller names the file in
// its failure text.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>

namespace platform::fs {

// The file that `target` (a host path) names: itself, or what the symbolic
// link leads to.
std::string replacedFile(const std::string& target);

// The host path of the beside file of `target` (after replacedFile): the
// one name of a file made beside another to take its place, for files and
// directories alike.
std::string besideFileFor(const std::string& target);

// Removes a beside file of `target` left behind; false when one is there and
// cannot be removed.
bool removeStaleBeside(const std::string& target);

// Whether a file has a name besides the one it is reached by (a hard link,
// a snapshot made with "cp -al"): writing into it would change what that
// other name holds. A directory has none (its link count counts its
// subdirectories). From what stat() told of it, from an open file, or from
// a host path, whose last component is looked at itself (a symbolic link
// is not followed); false when the file cannot be looked at.
bool hasOtherNames(const struct stat& st);
bool hasOtherNames(int fd);
bool hasOtherNames(const std::string& path);

// Gives the file open as `fd`, about to take the place of the file that
// `old` tells of (what stat() said of it), that file's permission bits and,
// as far as the system allows, its owner and group: a process that is not
// root keeps the file its own, with the old group where it belongs to it.
// A replacement is then the same file to everyone but its bytes. Called
// before the first flush of the new file, so that one flush takes both to
// disk. True when the file has the old permission bits and the old owner
// or the process's; false (the reason in errno) when not (a file of
// another user, a file system without permissions): a fresh file is of use
// as it is, a reused one is better made anew. `now`, when given, gets what
// fstat() said of the new file before any change: its identity, for one.
bool takeOwnerAndMode(int fd, const struct stat& old, struct stat* now = nullptr);

// Makes an empty file named `path`, open for reading and writing: whatever
// had the name (a file left behind, which may have other names) loses it
// first and is never written into. The descriptor, or -1 (the reason in
// errno; also when something the run cannot remove has the name).
int freshFile(const std::string& path, mode_t mode = 0666);

// Writing into a file that has other names would change it under those
// names too. A writer calls this before its first write: when the file open
// as `fd` (by host path `target`) has another name, its bytes are copied
// beside it, `beforeRename` (when given) takes on the copy what the old
// descriptor held (its locks), the copy is flushed and renamed over
// `target`, and `fd` becomes the copy's descriptor, the old one closed. The
// other names keep the old file as it was. True when there was nothing to do
// or it was done; false (the reason in errno) when the copy could not be
// made or put in place, with `fd` and `target` as they were.
bool ownCopy(int& fd, const std::string& target, const std::function<bool(int)>& beforeRename = {});

// Replaces `target` whole with the `size` bytes at `data`, through a
// BesideFile flushed before the rename. False (the reason in errno) with
// the target as it was.
bool replaceWith(const std::string& target, const void* data, size_t size);

// Opens `path` as io::openFile does, and tells in `linked` whether its name
// is a symbolic link, which is then opened through: the open itself tells
// (O_NOFOLLOW first), with no look-up of the name of its own. For a writer
// that may give a link's name a file of its own (the overloads below)
// rather than write into what the link leads to. A link is opened through
// without O_CREAT: one that leads nowhere is not made to lead to a new file
// (-1, ENOENT).
int openTellingLink(const std::string& path, int flags, bool& linked, mode_t mode = 0666);

class BesideFile {
 public:
  BesideFile() = default;
  // Removes the file unless it has replaced its target.
  ~BesideFile();
  BesideFile(const BesideFile&) = delete;
  BesideFile& operator=(const BesideFile&) = delete;

  // What is replaced when the target is a symbolic link.
  enum class Link {
    Followed,  // the file it leads to, beside itself
    Replaced,  // the link: its name gets a file of its own, beside it, with
               // the permissions of the file it leads to, which stays as it is
  };

  // Makes the beside file of `target` (a host path), empty, open for reading
  // and writing, after removing one left behind. False when it cannot, and
  // when the target is there but not a file (EISDIR for a directory, EINVAL
  // for a device or anything else).
  bool open(const std::string& target, mode_t mode = 0666, Link link = Link::Followed);

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }      // the beside file
  const std::string& target() const { return target_; }  // the file it replaces
  const std::string& directory() const { return dir_; }

  // What replaceTarget() does besides the rename.
  enum class Replace {
    Durably,     // flushes the file before the rename and its directory after
                 // it (while flushes are enabled: durable.h)
    RenameOnly,  // nothing: the caller flushes the file and the directory, or
                 // the whole file system, itself (one flush for many files)
  };
  // Renames the file over its target. The descriptor stays open (release()
  // takes it over). False when the flush or the rename failed (the target
  // is then as it was) or the directory could not be flushed (the target is
  // replaced; `replaced()` tells which).
  bool replaceTarget(Replace how = Replace::Durably);
  bool replaced() const { return replaced_; }

  // The descriptor, for the caller to keep and close; -1 when not open.
  int release();
  // Closes and removes the file (nothing once it has replaced its target).
  void discard();

 private:
  std::string target_, dir_, path_;
  int fd_ = -1;
  bool replaced_ = false;
};

// ownCopy and replaceWith for a `target` that is a symbolic link, saying
// what is replaced. With Link::Replaced the link's name gets the file, and
// the file it leads to keeps its bytes whatever its names: ownCopy copies
// then even a file that has no other name (the caller opened `fd` through
// the link, openTellingLink told it). With Link::Followed they are the
// calls above.
bool ownCopy(int& fd, const std::string& target, BesideFile::Link link,
             const std::function<bool(int)>& beforeRename = {});
bool replaceWith(const std::string& target, const void* data, size_t size, BesideFile::Link link);

}  // namespace platform::fs

// Where the transfer may write, known by identity.
//
// The transfer writes into a firm's new directory ("dorv12"), the hidden
// directory it fills before giving it that name (".dorv12.new"), the
// firm's export folders ("dorv12\ZUS") and the office directory's own
// files. It must never write through any of these into a directory it
// reads or that belongs to something else: the previous installation, the
// office directory or a directory above either, another firm's directory.
//
// One rule decides it. Before any firm is carried, OwnPlaces collects the
// identity (device and inode, platform/fs/path.h) of every directory of the
// office directory (the working directory) and of the previous
// installation (KATBAZ1), walking down from each without following a link,
// and of every directory above either of them. A place is written only
// when it is a plain directory the routine made, or the firm's own new
// directory, and its identity is that of none of the other directories
// collected: a mount point shows the identity of what is mounted there,
// and a link the identity of where it leads, so neither a bind mount, nor
// a link sideways or upwards, nor a parent directory can lead a write out
// of the firm's own directory, whatever road it takes. A firm directory
// linked to a directory outside both installations, and not above them,
// is the firm's own and is carried there.
//
// What is refused is named in the box of directory_box.h: the directory,
// and the one it is, lies in, leads to or is mounted on.
//
// Files go by the same rule: in those places, and in the office directory,
// the transfer writes only files of its own. A file it writes (a table,
// its memo or index file, a monthly table, an export file, the office's
// log and settings) whose name is a symbolic link, or that has another
// name (a hard link into the previous installation, say), gets a file of
// its own under that name before the first write, and what the link leads
// to, or the other name, keeps its bytes: the table engine's replaceLinks()
// and exclusive writes, copies with BesideFile::Link::Replaced, and a log
// made as a fresh file. The firm is carried; nothing is refused for it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/path.h"
#include "transfer/directory_box.h"

namespace transfer {

// Why a place is not written: what the box says, and the failure code of
// the firm when a whole firm is refused (-2, or -3 when its old directory,
// which is read, is involved).
struct Refusal {
  std::string dir;
  Relation relation;
  std::string other;
  int code = 0;
};

// The box naming the refused place, then the firm's failure message.
void refuseFirm(const Refusal& r);

class OwnPlaces {
 public:
  // Walks both installations and the directories above them.
  static OwnPlaces collect();

  // The firms of `firms` (firm directory names, "dorv12") that are not
  // carried, by firm directory name. Each firm's new directory (written)
  // and old one (read) are known by identity, a link followed. A firm is
  // refused when its new directory is the office directory, the previous
  // installation's, its own old one or another firm's new or old one, or
  // when its old directory is the office directory, the previous
  // installation's or another firm's new or old one: both firms of a
  // shared directory are refused. A new directory must moreover be no
  // other directory collected (any directory of either installation but
  // its own and those below it, any directory above them): -2.
  std::map<std::string, Refusal> firmRefusals(const std::vector<std::string>& firms) const;

  // Why the directory `dir`, which the routine expects as its own below or
  // as `own` (a firm directory, its hidden directory), is not to be
  // written: a link, a mount point, or a directory whose identity is that
  // of a directory collected outside `own`. Nothing when it may be written,
  // or when there is no directory of that name (its writes tell why).
  std::optional<Refusal> notOwn(const std::string& dir, const std::string& own) const;

 private:
  enum class Root { Office, Previous, Above };
  struct Known {
    platform::fs::FileIdentity id;
    Root root;
    std::string path;  // below its root, "\" between names ("" the root); above: the full path
    int parent;        // the directory it was found in (its index); -1 for a root or one above
  };

  void walk(Root root, const std::string& prefix);
  // The directory `own` of the office directory (directly in it) as the
  // walk found it: the entry its name reaches, with the identity it has
  // there; -1 when the walk found none (a link, nothing of that name).
  int entryOf(const std::string& own) const;
  // A directory collected with the identity `id` that is not `own` or one
  // the walk found below it: either installation's own directory or one
  // above them when it is one, else the first met. Below `own` is where the
  // walk went from it, not a name that begins with its name: a directory
  // whose name differs from it only in letter case is another.
  const Known* other(const platform::fs::FileIdentity& id, const std::string& own) const;
  Refusal refusalFor(const std::string& dir, const Known& k, int code) const;
  bool stops(const platform::fs::FileIdentity& id) const;

  std::string katbaz1_;
  std::vector<platform::fs::FileIdentity> roots_;  // the office's, the previous installation's, those above
  std::vector<Known> known_;
  int office_ = -1;  // the office directory's entry
};

}  // namespace transfer

// Owners, groups and permission bits given to the files of a test, and
// checked after something has put new files in their place.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace test_support {

struct Ownership {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;  // permission bits
  bool operator==(const Ownership&) const = default;
};

inline Ownership ownershipOf(const std::filesystem::path& file) {
  struct stat st {};
  ::lstat(file.c_str(), &st);
  return {st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
}

inline std::string describe(const Ownership& o) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(o.mode));
  return std::to_string(o.uid) + ":" + std::to_string(o.gid) + " " + mode;
}

inline bool runAsRoot() { return ::geteuid() == 0; }

// The permission bits the files get in turn. A process that is not root
// cannot write a file without its own write bit: it gets 0604 for 0400.
inline std::vector<mode_t> testModes() { return {0600, 0640, 0660, static_cast<mode_t>(runAsRoot() ? 0400 : 0604)}; }

// The owners the files get in turn: users nobody is, as root; else the
// process itself, the only owner it may give.
inline std::vector<uid_t> testOwners() {
  if (runAsRoot()) return {12345, 12346, 12347};
  return {::geteuid()};
}

// The groups the files get in turn, none of them the process's own: groups
// nobody is in, as root; else the process's supplementary groups (empty
// when it has none: the files keep its group).
inline std::vector<gid_t> testGroups() {
  if (runAsRoot()) return {23456, 23457};
  std::vector<gid_t> all(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
  all.resize(static_cast<size_t>(std::max(::getgroups(static_cast<int>(all.size()), all.data()), 0)));
  std::vector<gid_t> out;
  for (gid_t g : all)
    if (g != ::getegid()) out.push_back(g);
  return out;
}

using Ownerships = std::map<std::string, Ownership>;  // by path relative to a directory

// Gives every regular file under `dir` the next owner, group and mode of
// the lists above (each list in its own turn, so that neighbours differ in
// each), and returns what each has.
inline Ownerships giveOwnersAndModes(const std::filesystem::path& dir) {
  const std::vector<mode_t> modes = testModes();
  const std::vector<uid_t> owners = testOwners();
  const std::vector<gid_t> groups = testGroups();
  Ownerships given;
  size_t i = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.is_symlink()) continue;
    const std::string path = e.path().string();
    const gid_t gid = groups.empty() ? ::getegid() : groups[i % groups.size()];
    ::lchown(path.c_str(), owners[i % owners.size()], gid);
    ::chmod(path.c_str(), modes[i % modes.size()]);
    given[std::filesystem::relative(e.path(), dir).string()] = ownershipOf(e.path());
    ++i;
  }
  return given;
}

// The files of `given` whose owner, group or mode is not what they were
// given, one line each; empty when all kept theirs.
inline std::string ownershipChanges(const std::filesystem::path& dir, const Ownerships& given) {
  std::string out;
  for (const auto& [file, was] : given) {
    if (!std::filesystem::exists(dir / file)) continue;
    const Ownership now = ownershipOf(dir / file);
    if (now != was) out += file + ": " + describe(was) + " became " + describe(now) + "\n";
  }
  return out;
}

}  // namespace test_support

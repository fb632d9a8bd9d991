#include "platform/fs/place.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/bind_mount.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace stdfs = std::filesystem;
using platform::fs::Place;

// A directory, a hidden one, a file, a link to each and a link to nothing:
// each is told for what it is itself, and a listing of directories never
// takes a link for one.
TEST(PlaceTest, EachEntryIsWhatItIsItself) {
  const test_support::ScratchDir scratch("place_test");
  stdfs::create_directories("dorv1/ZUS");
  stdfs::create_directories(".dorv2.new");
  std::ofstream("dorv1/BAZA.DBF") << "x";
  stdfs::create_directory_symlink(scratch.path() / "dorv1", "dorv3");
  stdfs::create_symlink(scratch.path() / "dorv1/BAZA.DBF", "baza.lnk");
  stdfs::create_symlink(scratch.path() / "nowhere", "dangling");
  struct Case {
    const char* name;
    Place::Kind kind;
  } cases[] = {
      {"dorv1", Place::Kind::Directory}, {"DORV1\\zus", Place::Kind::Directory}, {".dorv2.new", Place::Kind::Directory},
      {"dorv1\\BAZA.DBF", Place::Kind::Other}, {"dorv3", Place::Kind::Link},     {"baza.lnk", Place::Kind::Link},
      {"dangling", Place::Kind::Link},          {"missing", Place::Kind::Missing},
  };
  for (const Case& c : cases) {
    const Place p = platform::fs::placeOf(c.name);
    EXPECT_EQ(p.kind, c.kind) << c.name;
    EXPECT_FALSE(p.mountPoint) << c.name;
  }
  EXPECT_NE(platform::fs::placeOf("dorv3").id, platform::fs::placeOf("dorv1").id);  // the link's own
  EXPECT_EQ(platform::fs::subdirectoriesOf(""), (std::vector<std::string>{".dorv2.new", "dorv1"}));
  EXPECT_EQ(platform::fs::entriesOf(""),
            (std::vector<std::string>{".dorv2.new", "baza.lnk", "dangling", "dorv1", "dorv3"}));
  EXPECT_EQ(platform::fs::fullPathOf("dorv3"), stdfs::canonical(scratch.path() / "dorv1").string());
  EXPECT_EQ(platform::fs::fullPathOf("dangling"), "");
}

// A directory of the same file system mounted on another one: the mount
// point is told, and it has the identity of what is mounted there.
TEST(PlaceTest, ABindMountIsAMountPoint) {
  const test_support::ScratchDir scratch("place_mount_test");
  stdfs::create_directories("stara/dorv2");
  stdfs::create_directories("dorv2");
  const test_support::BindMount mount((scratch.path() / "stara/dorv2").string(), "dorv2");
  if (!mount.mounted()) GTEST_SKIP() << "a bind mount is refused here";
  const Place p = platform::fs::placeOf("dorv2");
  EXPECT_EQ(p.kind, Place::Kind::Directory);
  EXPECT_TRUE(p.mountPoint);
  EXPECT_EQ(p.id, platform::fs::placeOf("stara\\dorv2").id);
  EXPECT_FALSE(platform::fs::placeOf("stara\\dorv2").mountPoint);
}

}  // namespace

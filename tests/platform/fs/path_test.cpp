#include "platform/fs/path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/scratch_dir.h"

namespace {

namespace stdfs = std::filesystem;

class PathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stdfs::create_directories(root_ / "dorv12");
    std::ofstream(root_ / "dorv12" / "PZdId.ntx") << "x";
    std::ofstream(root_ / "polli.mem") << "x";
  }
  test_support::ScratchDir scratch_{"path_test"};  // the working directory
  stdfs::path root_ = scratch_.path();
};

TEST_F(PathTest, ResolvesEveryComponentWithoutRegardToCase) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"PolLi.mem", "polli.mem"},
      {"DORV12\\pzdid.NTX", "dorv12/PZdId.ntx"},
      {"dorv12\\PZdID.ntx", "dorv12/PZdId.ntx"},
      {"dorv12\\nowy.dbf", "dorv12/nowy.dbf"},   // a new file keeps the caller's spelling
      {"Dorv13\\Baza.dbf", "Dorv13/Baza.dbf"},   // so does everything under a missing directory
      {"polli.mem   ", "polli.mem"},             // fixed-width blanks dropped
  };
  for (const auto& c : cases) EXPECT_EQ(platform::fs::resolve(c.in), c.out) << c.in;
}

// A name spelt as on disk all the way is found with one look-up; it comes
// back as the look-up of each component gives it: separators made single
// "/", "." and ".." kept, blanks at the end dropped, an exact spelling
// before another one of the same name.
TEST_F(PathTest, ANameSpeltAsOnDiskComesBackAsEachComponentsLookUpGivesIt) {
  std::ofstream(root_ / "dorv12" / "pzdid.ntx") << "y";  // beside "PZdId.ntx"
  const std::string absolute = (root_ / "dorv12" / "PZdId.ntx").string();
  struct Case {
    std::string in, out;
  } cases[] = {
      {"dorv12\\PZdId.ntx", "dorv12/PZdId.ntx"},
      {"dorv12//pzdid.ntx", "dorv12/pzdid.ntx"},
      {"./dorv12\\PZdId.ntx  ", "./dorv12/PZdId.ntx"},
      {"dorv12\\..\\polli.mem", "dorv12/../polli.mem"},
      {"dorv12\\", "dorv12/"},
      {absolute, absolute},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::fs::resolve(c.in), c.out) << c.in;
}

TEST_F(PathTest, ExistenceTestsIgnoreCase) {
  EXPECT_TRUE(platform::fs::isFile("POLLI.MEM"));
  EXPECT_TRUE(platform::fs::isDirectory("Dorv12"));
  EXPECT_FALSE(platform::fs::isFile("Dorv12"));
  EXPECT_FALSE(platform::fs::exists("wersja.mem"));
}

TEST(PathNames, DefaultExtensionOnlyWhenNoneGiven) {
  EXPECT_EQ(platform::fs::withDefaultExtension("polli", ".mem"), "polli.mem");
  EXPECT_EQ(platform::fs::withDefaultExtension("polli.mem", ".mem"), "polli.mem");
  EXPECT_EQ(platform::fs::withDefaultExtension("dorv1.2\\baza", ".dbf"), "dorv1.2\\baza.dbf");
}

}  // namespace

namespace {

// Names that reach one directory by different spellings are one directory;
// a sibling or a missing name is not.
TEST_F(PathTest, IdentityFollowsTheFileSystemNotTheSpelling) {
  stdfs::create_directories(root_ / "dorv12" / "sub");
  stdfs::create_directories(root_ / "other");
  stdfs::create_directory_symlink(root_, root_ / "link");
  const std::string full = root_.string();
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"", ".", true},          {"", ".\\", true},           {"", "DORV12\\..", true},
      {"dorv12", "DORV12", true}, {"dorv12", "dorv12\\.", true}, {"dorv12", ".\\dorv12", true},
      {"dorv12", "dorv12\\sub\\..", true}, {"", "link", true},  {"dorv12", "link\\dorv12", true},
      {"dorv12", "other", false}, {"", "dorv12", false},        {"dorv12", "missing", false},
      {"missing", "missing", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::fs::sameFile(c.a, c.b), c.same) << c.a << " / " << c.b;
  EXPECT_TRUE(platform::fs::sameFile("", full));
  EXPECT_TRUE(platform::fs::sameFile(full + "/dorv12", "dorv12"));
}

TEST_F(PathTest, AWorkingDirectoryIsWithinItselfAndEveryDirectoryAboveIt) {
  stdfs::create_directories(root_ / "dorv12" / "sub");
  EXPECT_TRUE(platform::fs::isSameOrAbove(".", ""));
  EXPECT_TRUE(platform::fs::isSameOrAbove("..", ""));
  EXPECT_TRUE(platform::fs::isSameOrAbove("/", ""));
  EXPECT_TRUE(platform::fs::isSameOrAbove("", "dorv12\\sub"));
  EXPECT_TRUE(platform::fs::isSameOrAbove("DORV12", "dorv12\\sub"));
  EXPECT_FALSE(platform::fs::isSameOrAbove("dorv12\\sub", "dorv12"));
  EXPECT_FALSE(platform::fs::isSameOrAbove("dorv12", ""));
  EXPECT_FALSE(platform::fs::isSameOrAbove("polli.mem", ""));  // a file contains nothing
  EXPECT_FALSE(platform::fs::isSameOrAbove("missing", ""));
}

}  // namespace

// The simulated power cut with a second disk: a directory linked to a tree
// that is a file system of its own, as an office keeps a firm on another
// disk.
#include "platform/fs/power_cut.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/durable.h"
#include "platform/fs/fault.h"
#include "platform/fs/io.h"
#include "tests/platform/fs/file_dir.h"

namespace platform::fs {
namespace {

namespace stdfs = std::filesystem;
using testing::Call;
using testing::Faults;
using testing::PowerCut;

// "office" (the root) holds "old.txt" and "dorv1", a link to "disk2/dorv1"
// on the other disk, which holds "old.txt" too.
class PowerCutTest : public testing::FileDir {
 protected:
  PowerCutTest() : FileDir("powercuttest") {}
  void SetUp() override {
    stdfs::create_directories(at("office"));
    stdfs::create_directories(at("disk2/dorv1"));
    stdfs::create_directory_symlink(at("disk2/dorv1"), at("office/dorv1"));
    put("office/old.txt", "old office");
    put("disk2/dorv1/old.txt", "old firm");
  }
  std::string office() const { return at("office"); }
  std::vector<std::string> disks() const { return {at("disk2")}; }

  // A new file written (its bytes flushed, its name not) through the file
  // layer.
  static void writeNew(const std::string& path, const std::string& data) {
    const int fd = io::openFile(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0 || !io::write(fd, data.data(), data.size()) || !io::flushData(fd)) ::_exit(1);
    io::closeFile(fd);
  }
};

// A flush of a file system keeps the names of its own disk only: a new
// file on the other disk, its directory not flushed, is lost at the cut,
// and each disk among those given is flushed once. The link stays.
TEST_F(PowerCutTest, AFileSystemFlushKeepsOnlyItsOwnDisk) {
  const struct {
    const char* what;
    std::vector<std::string> flushed;  // relative to the office
    int flushes;
    bool officeKept, firmKept;
  } cases[] = {
      {"the office's disk", {"."}, 1, true, false},
      {"the firm's disk, through the link", {"dorv1"}, 1, false, true},
      {"both, once each", {".", "dorv1", "dorv1/.", "."}, 2, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    stdfs::remove(at("office/new.txt"));
    stdfs::remove(at("disk2/dorv1/new.txt"));
    const std::string count = at("flushes");
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      PowerCut power(office(), 0, testing::Lost::NamesAndData, disks());
      writeNew(office() + "/new.txt", "new office");
      writeNew(office() + "/dorv1/new.txt", "new firm");
      std::vector<std::string> paths;
      for (const std::string& p : c.flushed) paths.push_back(office() + "/" + p);
      int flushes = 0;
      {
        Faults watch({}, [&](Call call, int) { flushes += call == Call::Flush; });
        durable::syncFileSystems(paths);
      }
      if (flushes != c.flushes) ::_exit(2);
      power.cut();
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == testing::kPowerCutExit) << status;
    EXPECT_EQ(stdfs::exists(at("office/new.txt")), c.officeKept);
    EXPECT_EQ(stdfs::exists(at("disk2/dorv1/new.txt")), c.firmKept);
    if (c.officeKept) {
      EXPECT_EQ(read("office/new.txt"), "new office");
    }
    if (c.firmKept) {
      EXPECT_EQ(read("disk2/dorv1/new.txt"), "new firm");
    }
    EXPECT_EQ(read("office/old.txt"), "old office");
    EXPECT_EQ(read("office/dorv1/old.txt"), "old firm");
    EXPECT_TRUE(stdfs::is_symlink(at("office/dorv1")));
    EXPECT_EQ(stdfs::read_symlink(at("office/dorv1")), at("disk2/dorv1"));
  }
}

// The disks are told apart as file systems: each has its own number, and
// a rename or hard link from one to the other fails as between two file
// systems, while one within a disk goes through.
TEST_F(PowerCutTest, TheDisksAreFileSystemsOfTheirOwn) {
  auto fileSystem = [](const std::string& path) {
    const int fd = io::openFile(path, O_RDONLY);
    uint64_t device = 0;
    EXPECT_TRUE(fd >= 0 && io::fileSystemOf(fd, device)) << path;
    io::closeFile(fd);
    return device;
  };
  PowerCut power(office(), 0, testing::Lost::NamesAndData, disks());
  EXPECT_NE(fileSystem(office()), fileSystem(office() + "/dorv1"));
  EXPECT_EQ(fileSystem(office() + "/dorv1/old.txt"), fileSystem(at("disk2/dorv1")));
  EXPECT_EQ(fileSystem(office() + "/old.txt"), fileSystem(office()));

  EXPECT_FALSE(io::rename(office() + "/old.txt", office() + "/dorv1/moved.txt"));
  EXPECT_EQ(errno, EXDEV);
  EXPECT_FALSE(io::link(office() + "/dorv1/old.txt", office() + "/linked.txt"));
  EXPECT_EQ(errno, EXDEV);
  EXPECT_EQ(read("office/old.txt"), "old office");
  EXPECT_FALSE(stdfs::exists(at("office/linked.txt")));
  EXPECT_TRUE(io::rename(office() + "/dorv1/old.txt", at("disk2/dorv1/moved.txt")));
  EXPECT_EQ(read("disk2/dorv1/moved.txt"), "old firm");
}

}  // namespace
}  // namespace platform::fs

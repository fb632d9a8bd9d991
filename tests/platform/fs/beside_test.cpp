// Replacing a file whole through a file beside it.
#include "platform/fs/beside.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fs/fault.h"
#include "platform/fs/files.h"
#include "platform/fs/io.h"
#include "platform/fs/power_cut.h"
#include "tests/platform/fs/file_dir.h"

namespace platform::fs {
namespace {

namespace stdfs = std::filesystem;
using testing::Call;
using testing::Faults;
using testing::Lost;
using testing::PowerCut;

class BesideTest : public testing::FileDir {
 protected:
  BesideTest() : FileDir("besidetest") {}
  std::vector<std::string> entries(const std::string& rel = "") const {
    std::vector<std::string> out;
    for (const auto& e : stdfs::directory_iterator(at(rel))) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  bool replace(const std::string& rel, const std::string& data) const {
    BesideFile f;
    return f.open(at(rel)) && io::write(f.fd(), data.data(), data.size()) && f.replaceTarget();
  }
};

// The target's name gets a new file: another name of the old file keeps
// the old contents, the permissions go over, and a file left beside by a
// write that ended abruptly is taken over.
TEST_F(BesideTest, TheTargetGetsANewFileAndOtherNamesKeepTheOld) {
  put("polli.mem", "old");
  ::chmod(at("polli.mem").c_str(), 0640);
  stdfs::create_hard_link(at("polli.mem"), at("snapshot.mem"));
  put(".polli.mem.new", "left by a killed write");
  EXPECT_EQ(besideFileFor(at("polli.mem")), at(".polli.mem.new"));

  ASSERT_TRUE(replace("polli.mem", "new"));
  EXPECT_EQ(read("polli.mem"), "new");
  EXPECT_EQ(read("snapshot.mem"), "old");
  EXPECT_EQ(stdfs::status(at("polli.mem")).permissions() & stdfs::perms::all,
            stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);
  EXPECT_EQ(entries(), (std::vector<std::string>{"polli.mem", "snapshot.mem"}));

  // A target that does not exist yet is made.
  ASSERT_TRUE(replace("nowy.mem", "first"));
  EXPECT_EQ(read("nowy.mem"), "first");
}

// Through a symbolic link the file it leads to is replaced, beside itself;
// a directory or a device of the target's name is never replaced.
TEST_F(BesideTest, LinksLeadToTheirFileAndOnlyFilesAreReplaced) {
  stdfs::create_directory(at("real"));
  put("real/data.ntx", "old");
  stdfs::create_symlink(at("real/data.ntx"), at("link.ntx"));
  ASSERT_TRUE(replace("link.ntx", "new"));
  EXPECT_TRUE(stdfs::is_symlink(at("link.ntx")));
  EXPECT_EQ(read("real/data.ntx"), "new");
  EXPECT_EQ(entries("real"), std::vector<std::string>{"data.ntx"});

  stdfs::create_directory(at("dir.ntx"));
  BesideFile d;
  EXPECT_FALSE(d.open(at("dir.ntx")));
  EXPECT_EQ(errno, EISDIR);
  if (stdfs::is_character_file("/dev/null")) {
    BesideFile n;
    EXPECT_FALSE(n.open("/dev/null"));
    EXPECT_TRUE(stdfs::is_character_file("/dev/null"));
  }
  EXPECT_FALSE(stdfs::exists(at(".dir.ntx.new")));
}

// A write, flush or rename that fails leaves the target as it was and
// removes the beside file; a file given up is removed too.
TEST_F(BesideTest, AFailureLeavesTheTargetAndNothingBeside) {
  put("t.dbf", "old");
  for (Call call : {Call::Write, Call::Flush, Call::Rename}) {
    Faults faults({{.call = call, .nth = 1, .error = EIO}});
    EXPECT_FALSE(replace("t.dbf", "new")) << static_cast<int>(call);
    EXPECT_EQ(read("t.dbf"), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"t.dbf"});
  }
  {
    BesideFile f;
    ASSERT_TRUE(f.open(at("t.dbf")));
    EXPECT_TRUE(stdfs::exists(at(".t.dbf.new")));
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"t.dbf"});

  put(".t.dbf.new", "stale");
  EXPECT_TRUE(removeStaleBeside(at("t.dbf")));
  EXPECT_TRUE(removeStaleBeside(at("t.dbf")));  // nothing there: nothing to do
  EXPECT_EQ(entries(), std::vector<std::string>{"t.dbf"});
}

// What each way of replacing flushes, seen through the flushes that fail:
// Durably the file before the rename (its failure leaves the target as it
// was) and the directory after it (the target is then replaced all the
// same); RenameOnly none at all.
TEST_F(BesideTest, ReplaceSaysWhatIsFlushed) {
  struct Case {
    const char* what;
    BesideFile::Replace how;
    int failedFlush;  // the nth flush fails
    bool returned, replaced;
  };
  const Case cases[] = {
      {"durably, the file's flush failing", BesideFile::Replace::Durably, 1, false, false},
      {"durably, the directory's flush failing", BesideFile::Replace::Durably, 2, false, true},
      {"durably", BesideFile::Replace::Durably, 3, true, true},
      {"the rename only, whatever flush would fail", BesideFile::Replace::RenameOnly, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("t.ntx", "old");
    Faults faults({{.call = Call::Flush, .nth = c.failedFlush, .error = EIO}});
    BesideFile f;
    ASSERT_TRUE(f.open(at("t.ntx")));
    ASSERT_TRUE(io::write(f.fd(), "new", 3));
    EXPECT_EQ(f.replaceTarget(c.how), c.returned);
    EXPECT_EQ(f.replaced(), c.replaced);
    f.discard();
    EXPECT_EQ(read("t.ntx"), c.replaced ? "new" : "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"t.ntx"});
  }
}

// "Has this file another name" is asked of the file a name or descriptor
// stands for: a hard link counts, a symbolic link's own name is one name
// (the open file behind it is asked through its descriptor), and a
// directory never has another name, however many subdirectories it counts.
TEST_F(BesideTest, HasOtherNamesCountsHardLinksOnly) {
  put("alone", "a");
  put("linked", "b");
  stdfs::create_hard_link(at("linked"), at("snapshot"));
  stdfs::create_symlink(at("linked"), at("symlink"));
  stdfs::create_directories(at("dir/sub"));
  struct Case {
    const char* name;
    bool byPath, byDescriptor;
  };
  const Case cases[] = {{"alone", false, false},   {"linked", true, true},      {"snapshot", true, true},
                        {"symlink", false, true},  {"dir", false, false},       {"missing", false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(hasOtherNames(at(c.name)), c.byPath) << c.name;
    const int fd = ::open(at(c.name).c_str(), O_RDONLY);
    EXPECT_EQ(hasOtherNames(fd), c.byDescriptor) << c.name;
    if (fd >= 0) ::close(fd);
  }
}

// A fresh file takes the name from whatever had it, without writing into
// it: a file left there keeps its bytes under its other names.
// Something that cannot lose the name (a directory) makes it fail.
TEST_F(BesideTest, AFreshFileTakesTheNameAndNeverWritesIntoWhatHadIt) {
  put(".t.dbf.new", "left behind");
  stdfs::create_hard_link(at(".t.dbf.new"), at("snapshot"));
  ASSERT_EQ(stdfs::hard_link_count(at("snapshot")), 2u);
  const int fd = freshFile(at(".t.dbf.new"));
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(io::write(fd, "new", 3));
  io::closeFile(fd);
  EXPECT_EQ(read(".t.dbf.new"), "new");
  EXPECT_EQ(read("snapshot"), "left behind");
  EXPECT_EQ(stdfs::hard_link_count(at("snapshot")), 1u);

  stdfs::create_directory(at("dir.new"));
  EXPECT_LT(freshFile(at("dir.new")), 0);
  EXPECT_TRUE(stdfs::is_directory(at("dir.new")));
}

// Once a replacement has returned, a power cut leaves the new contents
// under the target's name, whether the file system loses the names and the
// bytes it was not told to keep or the bytes alone: the file is on disk
// before the rename and the rename before the return.
TEST_F(BesideTest, AReplacementThatReturnedOutlivesAPowerCut) {
  for (Lost lost : {Lost::NamesAndData, Lost::Data}) {
    SCOPED_TRACE(lost == Lost::Data ? "bytes lost" : "names and bytes lost");
    put("t.mem", "old");
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      PowerCut power(root_, 0, lost);
      if (!replace("t.mem", "the new contents")) ::_exit(1);
      power.cut();
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == testing::kPowerCutExit) << status;
    EXPECT_EQ(read("t.mem"), "the new contents");
    EXPECT_EQ(entries(), std::vector<std::string>{"t.mem"});
  }
}

// A copy onto a file with another name leaves that name's contents, and a
// copy left beside its target by an interrupted copy is not left for good.
TEST_F(BesideTest, ACopyReplacesItsTargetWhole) {
  put("src", "the new contents");
  put("dst", "old");
  stdfs::create_hard_link(at("dst"), at("snapshot"));
  put(".dst.new", "left by a killed copy");
  ASSERT_TRUE(copyFile(at("src"), at("dst")));
  EXPECT_EQ(read("dst"), "the new contents");
  EXPECT_EQ(read("snapshot"), "old");
  EXPECT_EQ(entries(), (std::vector<std::string>{"dst", "snapshot", "src"}));
}

// A copy onto a link, for a caller that asks for a file of its own, gives
// the link's name the copy: the file a symbolic link leads to keeps its
// bytes, and a link to the source itself (symbolic, or another name of it)
// is no copy onto the source. The source's own name still is.
TEST_F(BesideTest, ACopyOntoALinkCanGiveTheLinkAFileOfItsOwn) {
  stdfs::create_directory(at("elsewhere"));
  put("src", "the new contents");
  put("elsewhere/kept", "what the link leads to");
  for (const char* to : {"elsewhere/kept", "src", "another name of src"}) {
    SCOPED_TRACE(to);
    stdfs::remove(at("dst"));
    if (std::string(to).starts_with("another"))
      stdfs::create_hard_link(at("src"), at("dst"));
    else
      stdfs::create_symlink(at(to), at("dst"));
    ASSERT_TRUE(copyFile(at("src"), at("dst"), BesideFile::Link::Replaced));
    EXPECT_FALSE(stdfs::is_symlink(at("dst")));
    EXPECT_EQ(read("dst"), "the new contents");
    EXPECT_EQ(read("elsewhere/kept"), "what the link leads to");
    EXPECT_EQ(read("src"), "the new contents");
    EXPECT_EQ(entries("elsewhere"), std::vector<std::string>{"kept"});
    EXPECT_EQ(stdfs::hard_link_count(at("src")), 1u);
  }
  EXPECT_FALSE(copyFile(at("src"), at("src"), BesideFile::Link::Replaced));
}

}  // namespace
}  // namespace platform::fs

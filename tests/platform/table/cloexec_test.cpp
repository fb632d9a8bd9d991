// Programs started while tables are open (the shell-out routines) must not
// inherit the engine's descriptors: they would hold the files, and the
// open-file-description locks on them, for as long as they run.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/table/dbf.h"
#include "tests/platform/table/table_fixture.h"

namespace platform::table {
namespace {

class CloseOnExecTest : public testing::TableDir {};

// The descriptors of this process open on files under `dir`, and whether
// each is closed on exec.
std::vector<std::pair<std::string, bool>> descriptorsUnder(const std::string& dir) {
  std::vector<std::pair<std::string, bool>> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
    if (ec || target.rfind(dir, 0) != 0) continue;
    int fd = std::stoi(entry.path().filename().string());
    int flags = ::fcntl(fd, F_GETFD);
    out.emplace_back(target, flags >= 0 && (flags & FD_CLOEXEC) != 0);
  }
  return out;
}

TEST_F(CloseOnExecTest, TableMemoAndIndexDescriptorsAreClosedOnExec) {
  Table::create(at("osoby"), {{"nr", 'N', 4, 0}, {"nazwa", 'C', 10, 0}, {"uwagi", 'M', 10, 0}});
  for (OpenMode mode : {OpenMode::Exclusive, OpenMode::Shared, OpenMode::ReadOnly}) {
    SCOPED_TRACE(static_cast<int>(mode));
    {
      auto t = Table::open(at("osoby"), OpenMode::Exclusive);
      t->appendBlank();
      t->setText("nazwa", "KOWAL");
      t->setText("uwagi", "notatka");
      t->buildIndex(at("osoby_nr"), "nazwa");
      t->close();
    }
    auto t = Table::open(at("osoby"), mode);
    t->attachIndex(at("osoby_nr"));
    auto open = descriptorsUnder(dir_);
    EXPECT_EQ(open.size(), 3u);  // the table, its memo file and the index
    for (const auto& [file, closedOnExec] : open) EXPECT_TRUE(closedOnExec) << file;
    t->close();
    EXPECT_TRUE(descriptorsUnder(dir_).empty());
  }
}

}  // namespace
}  // namespace platform::table

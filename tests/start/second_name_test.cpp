// The real program in an installation whose files also have other names: a
// snapshot made with hard links before the run ("cp -al") is byte for byte
// what it was after the run, and the run converts exactly as on its own.
// Files that a killed save left beside the variable files are gone after
// the next run, whether it converts or is refused at the version gate.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/start/reference_fixture.h"

namespace start {
namespace {

namespace fs = std::filesystem;
using testing::changed;
using testing::RunResult;
using testing::snapshot;

class SecondNames : public testing::ReferenceRunTest {
 protected:
  // What "cp -al from to" makes: the directories anew, every file a link.
  static void linkTree(const fs::path& from, const fs::path& to) {
    fs::create_directory(to);
    for (const auto& e : fs::recursive_directory_iterator(from)) {
      const fs::path target = to / fs::relative(e.path(), from);
      if (e.is_directory()) fs::create_directory(target);
      else fs::create_hard_link(e.path(), target);
    }
  }
};

TEST_F(SecondNames, AHardLinkedSnapshotIsLeftAsItWas) {
  freshInstallation();
  const fs::path copy = root / "migawka";
  linkTree(dir, copy);
  const auto before = snapshot(copy);
  ASSERT_GT(before.size(), 100u);

  const RunResult r = run();
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  expectOneCleanConversion();
  EXPECT_EQ(changed(before, snapshot(copy)), "");
}

TEST_F(SecondNames, FilesLeftBesideTheVariableFilesAreRemoved) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "version refused" : "converted");
    freshInstallation();
    if (refused) {
      auto options = smallInstallation();
      options.version = "67.10";
      fs::remove_all(dir);
      fs::create_directory(dir);
      install(options);
    }
    for (const char* left : {".polli.mem.new", ".wersja.mem.new"})
      std::ofstream(dir / left, std::ios::binary) << "left by a killed save";
    const RunResult r = run();
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_FALSE(fs::exists(dir / ".polli.mem.new"));
    EXPECT_FALSE(fs::exists(dir / ".wersja.mem.new"));
    if (!refused) expectOneCleanConversion();
  }
}

}  // namespace
}  // namespace start

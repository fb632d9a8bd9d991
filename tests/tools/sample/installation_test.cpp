#include "tools/sample/installation.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/failure/failure.h"
#include "platform/memvar/memfile.h"
#include "platform/memvar/store.h"
#include "platform/table/dbf.h"
#include "platform/table/ntx.h"
#include "platform/table/ntx_check.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/table_files.h"
#include "tools/sample/expect.h"

namespace sample {
namespace {

namespace fs = std::filesystem;
namespace table = platform::table;
namespace memvar = platform::memvar;

// What restoring `file` gives for each of `names` (nullopt: not there), or
// the failure kind the restore reported.
struct Restored {
  std::optional<platform::FailureKind> failure;
  std::vector<std::optional<memvar::Value>> values;
};
Restored restore(const std::string& file, std::initializer_list<const char*> names) {
  Restored r;
  memvar::Routine scope;
  try {
    memvar::restore(file, true);
  } catch (const platform::FailureError& e) {
    r.failure = e.failure().kind;
  }
  for (const char* n : names) {
    const memvar::Value* v = memvar::find(n);
    r.values.push_back(v ? std::optional<memvar::Value>(*v) : std::nullopt);
  }
  return r;
}

InstallOptions small() {
  InstallOptions o;
  o.office.firms = 1;
  o.office.months = 1;
  o.office.records = 3;
  return o;
}

class Installation : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  bool has(const std::string& name) const { return fs::exists(at(name)); }
  test_support::ScratchDir scratch_{"sampleinst", test_support::ScratchDir::kStayOutside};
  std::string dir_ = scratch_.str();
};

TEST_F(Installation, HoldsTheConfigurationTheHelpTableTheProgramAndTheSettingsFiles) {
  InstallOptions o;  // the default office
  OfficePlan plan = makeInstallation(dir_, o);

  // Configuration tables with their index files, built over every record.
  struct Config {
    const char* table;
    const char* key;
  };
  for (Config c : {Config{"konf", "wskaznik"}, Config{"kolory", "wskaznik"}, Config{"port", "stacja"},
                   Config{"help", "nr"}}) {
    auto idx = table::NtxIndex::open(at(std::string(c.table) + ".ntx"), table::NtxAccess::Exclusive);
    EXPECT_EQ(idx->keyText(), c.key);
    auto t = table::Table::open(at(c.table), table::OpenMode::ReadOnly);
    table::NtxCheck check = table::checkNtx(at(std::string(c.table) + ".ntx"));
    EXPECT_EQ(check.problem, "") << c.table;
    EXPECT_EQ(check.keys, t->recordCount()) << c.table;
  }

  // Workstation 1 uses palette 2, written in letters; palette 1 is numeric.
  auto konf = table::Table::open(at("konf"), table::OpenMode::ReadOnly);
  EXPECT_EQ(konf->number("WSKAZNIK"), 1);
  EXPECT_EQ(konf->number("PALETA"), 2);
  auto kolory = table::Table::open(at("kolory"), table::OpenMode::ReadOnly);
  ASSERT_EQ(kolory->fieldCount(), 25);
  EXPECT_EQ(kolory->number(0), 2);
  EXPECT_EQ(kolory->text(1).substr(0, 5), "W+/N ");
  kolory->goTo(2);
  EXPECT_EQ(kolory->number(0), 1);
  EXPECT_EQ(kolory->text(10).substr(0, 15), "0/7,15/1,,,0/7 ");

  // The help table: topic numbers, texts with line ends, a deleted record.
  auto help = table::Table::open(at("help"), table::OpenMode::ReadOnly);
  int deleted = 0;
  for (uint32_t n = 1; n <= help->recordCount(); ++n) {
    help->goTo(n);
    deleted += help->deleted();
  }
  EXPECT_EQ(deleted, 1);
  help->goTo(1);
  EXPECT_NE(help->text("TRESC").find("\r\n"), std::string::npos);

  EXPECT_TRUE(has("dorva1.exe"));
  EXPECT_FALSE(has("dorva32.exe"));

  Restored v = restore(at("wersja.mem"), {"VER", "VER0", "VER1"});
  EXPECT_FALSE(v.failure);
  EXPECT_FALSE(v.values[0]);
  EXPECT_EQ(v.values[1]->text(), "");
  EXPECT_EQ(v.values[2]->text(), "68.02");
  EXPECT_EQ(fs::file_size(at("polli.mem")), 81u);

  // The office itself is untouched by the configuration index of "port".
  auto problems = expectSource(dir_, plan);
  EXPECT_TRUE(problems.empty()) << describe(problems);
}

TEST_F(Installation, EachFileCanBeLeftOut) {
  InstallOptions o = small();
  o.konf = false;
  o.configIndexes = false;
  o.help = false;
  o.executable = Executable::None;
  o.versionFile = VersionFile::None;
  o.polli = Polli::None;
  makeInstallation(dir_, o);
  for (const char* gone : {"konf.dbf", "konf.ntx", "kolory.ntx", "port.ntx", "help.dbf", "help.ntx",
                           "dorva1.exe", "wersja.mem", "polli.mem"})
    EXPECT_FALSE(has(gone)) << gone;
  for (const char* there : {"kolory.dbf", "port.dbf", "bazza.dbf", "dorv1/wzumzle.dbf"})
    EXPECT_TRUE(has(there)) << there;
}

TEST_F(Installation, SettingsFilesComeInTheirOldNewAndDamagedForms) {
  struct Case {
    VersionFile version;
    Polli polli;
    std::optional<platform::FailureKind> versionFailure, polliFailure;
    const char* ver;   // VER, or null when absent
    const char* ver1;  // VER1, or null when absent
    std::optional<double> pol1;
  };
  const Case cases[] = {
      {VersionFile::OldVer, Polli::Converted, {}, {}, "68.01", nullptr, 2},
      {VersionFile::NoVersion, Polli::NoPol1, {}, {}, nullptr, nullptr, std::nullopt},
      {VersionFile::Damaged, Polli::Damaged, platform::FailureKind::Damaged, platform::FailureKind::Damaged,
       nullptr, nullptr, 1},
  };
  for (const Case& c : cases) {
    InstallOptions o = small();
    o.versionFile = c.version;
    o.version = "68.01";
    o.polli = c.polli;
    o.executable = Executable::Dorva32;
    makeInstallation(dir_, o);
    EXPECT_TRUE(has("dorva32.exe"));
    Restored v = restore(at("wersja.mem"), {"VER", "VER1"});
    EXPECT_EQ(v.failure, c.versionFailure);
    EXPECT_EQ(v.values[0].has_value(), c.ver != nullptr);
    if (c.ver && v.values[0]) {
      EXPECT_EQ(v.values[0]->text(), c.ver);
    }
    if (!c.versionFailure) {
      EXPECT_EQ(v.values[1].has_value(), c.ver1 != nullptr);
    }
    Restored p = restore(at("polli.mem"), {"POL1", "POL2"});
    EXPECT_EQ(p.failure, c.polliFailure);
    EXPECT_EQ(p.values[0].has_value(), c.pol1.has_value());
    if (c.pol1 && p.values[0]) {
      EXPECT_EQ(p.values[0]->number(), *c.pol1);
      EXPECT_EQ(p.values[0]->width(), 10);
    }
    fs::remove_all(dir_);
    fs::create_directory(dir_);
  }
  // The old form holds VER alone: one record of a 6-byte text and the end byte.
  InstallOptions o = small();
  o.versionFile = VersionFile::OldVer;
  o.version = "68.01";
  makeInstallation(dir_, o);
  EXPECT_EQ(fs::file_size(at("wersja.mem")), 32u + 6u + 1u);
}

// The generator's executable, built beside the program (MAKE_SAMPLE_BIN
// names it directly where the test set-up gives it); empty when not built.
fs::path makeSampleTool() {
  fs::path tool;
  if (const char* direct = std::getenv("MAKE_SAMPLE_BIN")) tool = direct;
  else if (const char* bin = std::getenv("MODYFIKATOR_BIN")) tool = fs::path(bin).parent_path() / "make-sample";
  if (!tool.empty() && !fs::exists(tool)) tool.clear();
  return tool;
}

// Runs the tool with `args`; its exit code, and its output in `out`.
int runTool(const fs::path& tool, const std::string& args, std::string* out = nullptr) {
  std::string cmd = tool.string() + " " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string text;
  char buf[512];
  while (p && std::fgets(buf, sizeof buf, p)) text += buf;
  int status = p ? ::pclose(p) : -1;
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The executable writes a fresh installation and refuses a directory that
// holds anything unless told to write over it.
TEST_F(Installation, MakeSampleWritesIntoAnEmptyDirectoryOnly) {
  const fs::path tool = makeSampleTool();
  if (tool.empty()) GTEST_SKIP() << "make-sample is not built (MAKE_SAMPLE_BIN or MODYFIKATOR_BIN)";
  auto run = [&](const std::string& args, std::string* out = nullptr) { return runTool(tool, args, out); };
  const std::string target = dir_ + "/office";
  std::string out;
  ASSERT_EQ(run(target + " --firms 2 --months 1 --records 3 --version 68.03", &out), 0) << out;
  EXPECT_NE(out.find("2 firms"), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  Restored v = restore(target + "/wersja.mem", {"VER1"});
  EXPECT_EQ(v.values[0]->text(), "68.03");
  EXPECT_TRUE(fs::exists(target + "/dorv2/wzumzle.dbf"));
  EXPECT_TRUE(fs::exists(target + "/dorv3/wzumzle.dbf"));  // the deleted firm's directory
  EXPECT_FALSE(fs::exists(target + "/dorv4"));

  EXPECT_EQ(run(target + " --firms 2", &out), 1);
  EXPECT_NE(out.find("not empty"), std::string::npos) << out;
  EXPECT_EQ(run(target + " --firms 1 --months 1 --records 3 --no-polli --force", &out), 0) << out;
  EXPECT_FALSE(fs::exists(target + "/polli.mem"));
  EXPECT_EQ(run(target + " --firms x", &out), 2);
}

// A count out of range is named with its range, and nothing is made: not
// DIR, not the previous installation's directory. A directory refused for
// what it holds leaves the other one unmade too.
TEST_F(Installation, MakeSampleRefusesBadOptionsBeforeMakingAnything) {
  const fs::path tool = makeSampleTool();
  if (tool.empty()) GTEST_SKIP() << "make-sample is not built (MAKE_SAMPLE_BIN or MODYFIKATOR_BIN)";
  const std::string target = dir_ + "/nowa", previous = dir_ + "/stara";
  struct Case {
    std::string args;
    const char* says;
  };
  const Case cases[] = {
      {"--firms 999", "--firms 999 is out of range (0 to 998)"},
      {"--firms -1", "--firms -1 is out of range (0 to 998)"},
      {"--months 1117", "--months 1117 is out of range (0 to 1116)"},
      {"--records 5000000", "--records 5000000 is out of range (0 to 999)"},
      {"--firms 997 --previous " + previous, "--firms 997 is out of range with --previous (0 to 996)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out;
    EXPECT_EQ(runTool(tool, target + " " + c.args, &out), 2) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(previous));
  }

  test_support::writeFile(previous + "/plik.txt", "x");
  std::string out;
  EXPECT_EQ(runTool(tool, target + " --previous " + previous, &out), 1) << out;
  EXPECT_NE(out.find("not empty"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(target));
}

// --help explains every option and ends well; --previous writes the
// previous installation beside the new one and names it for KATBAZ1.
TEST_F(Installation, MakeSampleExplainsItsOptionsAndWritesAPreviousInstallation) {
  const fs::path tool = makeSampleTool();
  if (tool.empty()) GTEST_SKIP() << "make-sample is not built (MAKE_SAMPLE_BIN or MODYFIKATOR_BIN)";
  std::string out;
  ASSERT_EQ(runTool(tool, "--help", &out), 0) << out;
  for (const char* option : {"--firms", "--months", "--records", "--seed", "--big", "--version", "--old-version",
                             "--no-version", "--converted", "--no-polli", "--no-exe", "--no-config-indexes",
                             "--upper-case", "--previous", "--force", "--help"})
    EXPECT_NE(out.find(std::string("  ") + option + " "), std::string::npos) << option;

  const std::string target = dir_ + "/nowa", previous = dir_ + "/stara";
  ASSERT_EQ(runTool(tool, target + " --firms 1 --months 1 --records 3 --previous " + previous, &out), 0) << out;
  EXPECT_NE(out.find("KATBAZ1 = ..\\stara\\"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(target + "/dorv1/k_wydruk.dbf"));
  EXPECT_TRUE(fs::exists(target + "/lisp.dbf"));
  EXPECT_FALSE(fs::exists(target + "/sulmo.exe"));
  EXPECT_TRUE(fs::exists(previous + "/sulmo.exe"));
  EXPECT_TRUE(fs::exists(previous + "/dorv3/baza.dbf"));  // two firms more than the new one
  EXPECT_TRUE(fs::exists(previous + "/dorv3/HOMEBANK/przelewy.txt"));
  EXPECT_TRUE(fs::is_directory(previous + "/SELIMO06"));

  // The previous installation under the same rules as DIR, and never DIR itself.
  EXPECT_EQ(runTool(tool, dir_ + "/inna --previous " + previous, &out), 1) << out;
  EXPECT_NE(out.find("not empty"), std::string::npos) << out;
  EXPECT_EQ(runTool(tool, target + " --force --previous " + target + "/.", &out), 2) << out;
  EXPECT_EQ(runTool(tool, target + " --previous", &out), 2) << out;
}

}  // namespace
}  // namespace sample

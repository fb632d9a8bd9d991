#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/table/dbf.h"
#include "tests/start/run_fixture.h"
#include "tests/support/file_owners.h"
#include "tools/sample/expect.h"

namespace start {
namespace {

namespace fs = std::filesystem;
using testing::changed;
using testing::fileBytes;
using testing::RunResult;
using testing::snapshot;

// One text record of a ".mem" file as the payroll program writes it.
std::string textRecord(const std::string& name, const std::string& value) {
  std::string r(32, '\0');
  r.replace(0, name.size(), name);
  r[11] = static_cast<char>(0xC3);
  const std::size_t length = value.size() + 1;
  r[16] = static_cast<char>(length & 0xFF);
  r[17] = static_cast<char>(length >> 8);
  return r + value + '\0';
}

// No record of "help.dbf" is marked deleted (the table was packed), and
// "help.ntx" orders it by "nr".
void expectHelpPacked(const fs::path& dir) {
  namespace table = platform::table;
  auto help = table::Table::open((dir / "help").string(), table::OpenMode::ReadOnly);
  EXPECT_GT(help->recordCount(), 0u);
  for (uint32_t n = 1; n <= help->recordCount(); ++n) {
    help->goTo(n);
    EXPECT_FALSE(help->deleted()) << n;
  }
  help->attachIndex((dir / "help.ntx").string());
  EXPECT_EQ(help->indexKeyText(1), "nr");
  help->close();
}

class Run : public testing::RunTest {};

TEST_F(Run, WithoutPolliMemSaysWrongDirectoryAndTouchesNothing) {
  auto options = smallInstallation();
  options.polli = sample::Polli::None;
  install(options);
  // Hidden files named like what the run leaves beside its files: in a
  // directory that is no installation they are somebody else's.
  std::ofstream(dir / ".notatki.dbf.new") << "cudze";
  std::ofstream(dir / "polli.mem.Ab12Cd") << "cudze";
  const auto before = snapshot(dir);
  RunResult r = run();
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(r.screensShowing("Nieprawidłowy katalog"), 1) << r.screens;
  EXPECT_EQ(changed(before, snapshot(dir)), "");
}

TEST_F(Run, AMissingConfigurationTableStopsBeforeAnythingIsWritten) {
  for (int missing = 0; missing < 3; ++missing) {
    SCOPED_TRACE(missing);
    auto options = smallInstallation();
    options.konf = missing != 0;
    options.kolory = missing != 1;
    options.port = missing != 2;
    install(options);
    const auto before = snapshot(dir);
    RunResult r = run();
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(r.screensShowing("Zbiory uszkodzone"), 1) << r.screens;
    EXPECT_EQ(changed(before, snapshot(dir)), "");
    fs::remove_all(dir);
    fs::create_directory(dir);
  }
}

TEST_F(Run, MissingIndexFilesOfTheConfigurationTablesAreBuilt) {
  auto options = smallInstallation();
  options.configIndexes = false;
  options.polli = sample::Polli::Converted;
  install(options);
  ASSERT_FALSE(fs::exists(dir / "konf.ntx"));
  RunResult r = run();
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  for (const char* name : {"konf", "kolory", "port"}) {
    ASSERT_TRUE(fs::exists(dir / (std::string(name) + ".ntx"))) << name;
    auto t = platform::table::Table::open((dir / name).string(), platform::table::OpenMode::ReadOnly);
    t->attachIndex((dir / (std::string(name) + ".ntx")).string());
    EXPECT_EQ(t->indexKeyText(1), name == std::string("port") ? "stacja" : "wskaznik") << name;
    t->close();
  }
  EXPECT_EQ(r.screensShowing("Zbiory uszkodzone"), 0);
  EXPECT_EQ(r.lastScreen().find_first_not_of(" \n"), std::string::npos) << r.lastScreen();
}

TEST_F(Run, VersionsOutsideTheGateAreRefusedAndNothingIsRecorded) {
  struct Case {
    const char* version;
    std::string first, second;
  };
  const Case cases[] = {
      {"66.10", "Wersja bazy:66.10", "Wykonaj modyfikacje do wersji 67 68"},
      {"69.00", "Wersja bazy:69.00", "Wykonaj modyfikacje do wersji"},
      {"7.15", "Wersja bazy:7.15", "Wykonaj modyfikacje do wersji  8  9 10 11 12 13 14"},
      {"", "Wersja bazy:", "Wykonaj modyfikacje do wersji  1  2  3  4  5  6  7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    auto options = smallInstallation();
    options.version = c.version;
    install(options);
    const std::string wersja = fileBytes(dir / "wersja.mem");
    const std::string polli = fileBytes(dir / "polli.mem");
    RunResult r = run();
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    // Both lines, each on its own row of the box (the first one centred).
    EXPECT_EQ(r.screensShowing(" " + c.first + " "), 1) << r.screens;
    EXPECT_EQ(r.screensShowing("│ " + c.second), 1) << r.screens;
    EXPECT_EQ(fileBytes(dir / "wersja.mem"), wersja);
    EXPECT_EQ(fileBytes(dir / "polli.mem"), polli);
    expectHelpPacked(dir);  // refreshed before the gate, also when it refuses
    fs::remove_all(dir);
    fs::create_directory(dir);
  }
}

TEST_F(Run, VersionsInsideTheGatePassAndAreRecordedAs6804) {
  for (const char* version : {"68", "01-68", "68.04", "68.00"}) {
    SCOPED_TRACE(version);
    auto options = smallInstallation();
    options.version = version;
    options.polli = sample::Polli::Converted;
    install(options);
    const std::string polli = fileBytes(dir / "polli.mem");
    RunResult r = run();
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(r.screensShowing("Wersja bazy"), 0) << r.screens;
    EXPECT_EQ(fileBytes(dir / "wersja.mem"),
              textRecord("VER0", "") + textRecord("VER1", "68.04") + '\x1A');
    EXPECT_EQ(fileBytes(dir / "polli.mem"), polli);  // already code page 852: no conversion
    fs::remove_all(dir);
    fs::create_directory(dir);
  }
}

TEST_F(Run, AnOldVersionFileIsRewrittenWithVerVer0AndVer1) {
  auto options = smallInstallation();
  options.versionFile = sample::VersionFile::OldVer;
  options.version = "68.01";
  options.polli = sample::Polli::Converted;
  install(options);
  ASSERT_EQ(fileBytes(dir / "wersja.mem"), textRecord("VER", "68.01") + '\x1A');
  RunResult r = run();
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(fileBytes(dir / "wersja.mem"),
            textRecord("VER", "68.01") + textRecord("VER0", "") + textRecord("VER1", "68.04") + '\x1A');
}

TEST_F(Run, WithoutThePayrollProgramTheMessageRepeatsUntilEsc) {
  auto options = smallInstallation();
  options.executable = sample::Executable::None;
  install(options);
  const std::string wersja = fileBytes(dir / "wersja.mem");
  RunResult r = run("Enter Enter Esc");
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(r.screensShowing("Brak programu DORVA w tym katalogu"), 3) << r.screens;
  EXPECT_EQ(fileBytes(dir / "wersja.mem"), wersja);
  EXPECT_EQ(r.lastScreen().find_first_not_of(" \n"), std::string::npos) << r.lastScreen();
}

TEST_F(Run, TheFullRunConvertsEverythingAndEndsOnACleanScreen) {
  auto options = smallInstallation();
  options.office.firms = 3;
  options.office.months = 2;
  const sample::OfficePlan plan = install(options);
  RunResult r = run();
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(r.lastScreen().find_first_not_of(" \n"), std::string::npos) << r.lastScreen();
  EXPECT_EQ(fileBytes(dir / "wersja.mem"), textRecord("VER0", "") + textRecord("VER1", "68.04") + '\x1A');
  const std::string polli = fileBytes(dir / "polli.mem");
  ASSERT_EQ(polli.size(), 81u);
  const auto problems = sample::expectConverted(dir.string(), plan);
  EXPECT_TRUE(problems.empty()) << sample::describe(problems);
  // POL1 = 2 and POL2 = 2, each as an integer of width 10.
  const std::string two("\0\0\0\0\0\0\0\x40", 8);
  EXPECT_EQ(polli.substr(32, 8), two);
  EXPECT_EQ(polli.substr(72, 8), two);
}

// An office whose files have owners, groups and modes of their own (mixed,
// so that a file made of another's old one would show it), run by root
// with the usual umask: every file the run puts in another's place (the
// packed help table and its index, "wersja.mem", the converted tables,
// memo and index files, "polli.mem") keeps the owner, group and mode of
// the file it replaces. Run by another user, the modes and groups.
TEST_F(Run, EveryReplacedFileKeepsItsOwnerGroupAndMode) {
  auto options = smallInstallation();
  options.office.firms = 2;
  options.office.months = 2;
  const sample::OfficePlan plan = install(options);
  // Index files the run makes where there were none belong to their table's
  // owner, group and mode: the payroll program's users write them as they
  // write the table.
  const std::vector<std::pair<std::string, std::string>> madeIndexes = {
      {"banki.ntx", "banki.dbf"}, {"kbanki.ntx", "banki.dbf"}, {"nazzak.ntx", "bazza.dbf"},
      {"dorv1/SwiadPrc.ntx", "dorv1/SwiadPrc.dbf"}, {"dorv1/RP7.ntx", "dorv1/RP7.dbf"}};
  for (const auto& [index, table] : madeIndexes) fs::remove(dir / index);
  const test_support::Ownerships given = test_support::giveOwnersAndModes(dir);
  const mode_t umask = ::umask(022);
  RunResult r = run();
  ::umask(umask);
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  const auto problems = sample::expectConverted(dir.string(), plan);
  EXPECT_TRUE(problems.empty()) << sample::describe(problems);
  expectHelpPacked(dir);
  EXPECT_EQ(test_support::ownershipChanges(dir, given), "");
  for (const auto& [index, table] : madeIndexes) {
    ASSERT_TRUE(fs::exists(dir / index)) << index;
    EXPECT_EQ(test_support::describe(test_support::ownershipOf(dir / index)),
              test_support::describe(test_support::ownershipOf(dir / table)))
        << index;
  }
}

// The limit of open files is raised to the hard limit at the start: a low
// soft limit converts the office as any run does. A hard limit below what
// the run needs is refused, naming the limit, with nothing read or written.
TEST_F(Run, ALowLimitOfOpenFilesIsRaisedOrRefused) {
  auto options = smallInstallation();
  options.office.firms = 2;
  const sample::OfficePlan plan = install(options);
  auto limitTo = [&](rlim_t soft, rlim_t hard) {
    beforeExec = [soft, hard] {
      const struct rlimit limit{soft, hard};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(124);
    };
  };

  const auto before = snapshot(dir);
  limitTo(12, 12);
  RunResult refused = run();
  EXPECT_EQ(refused.exitCode, 1) << refused.errors;
  EXPECT_EQ(refused.screensShowing("Limit otwartych zbiorów (ulimit -n) wynosi 12,"), 1) << refused.screens;
  EXPECT_EQ(refused.screensShowing("a program potrzebuje co najmniej 18."), 1) << refused.screens;
  EXPECT_EQ(changed(before, snapshot(dir)), "");

  limitTo(12, 64);
  RunResult raised = run();
  EXPECT_EQ(raised.exitCode, 0) << raised.errors << raised.screens;
  EXPECT_FALSE(fs::exists(dir / "konwersja.jrn"));
  const auto problems = sample::expectConverted(dir.string(), plan);
  EXPECT_TRUE(problems.empty()) << sample::describe(problems);
}

// Esc in the Retry/Exit question of the help table means Retry; once the
// table opens, the installation check must not take that Esc for its own.
TEST_F(Run, AnEscThatMeantRetryDoesNotEndTheRun) {
  auto options = smallInstallation();
  options.polli = sample::Polli::Converted;
  install(options);
  auto holder = platform::table::Table::open((dir / "help").string(), platform::table::OpenMode::Exclusive);
  RunResult r = run("Esc", [&] {
    // Once the question is on the screen (its Esc is read right after), the
    // table is let go; the program's next attempts then open it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (fileBytes(root / "out.txt").find("Brak dostępu do zbioru") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    holder->close();
  });
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(r.screensShowing("Brak dostępu do zbioru"), 1) << r.screens;
  EXPECT_EQ(r.screensShowing("Brak programu DORVA"), 0) << r.screens;
  EXPECT_EQ(fileBytes(dir / "wersja.mem"), textRecord("VER0", "") + textRecord("VER1", "68.04") + '\x1A');
}

TEST_F(Run, AMissingHelpTableIsReportedAsAnInstallationError) {
  auto options = smallInstallation();
  options.help = false;
  install(options);
  const auto before = snapshot(dir);
  RunResult r = run();
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(r.screensShowing("Błąd w instalacji programu."), 1) << r.screens;
  EXPECT_EQ(r.screensShowing("Wykonaj całą operację zgodnie z instrukcją od początku"), 1) << r.screens;
  EXPECT_EQ(changed(before, snapshot(dir)), "");
}

// What an earlier conversion left that it cannot use stops the run before
// the help table is packed or the version recorded; the failure box's Quit
// adds its entry to "error.log" and nothing else.
TEST_F(Run, AFileWhereTheSpareFolderGoesStopsTheRunBeforeAnythingChanges) {
  install(smallInstallation());
  std::ofstream(dir / "konwersja.tmp") << "not a folder";
  const auto before = snapshot(dir);
  RunResult r = run();
  EXPECT_EQ(r.exitCode, 1) << r.errors;
  EXPECT_EQ(r.screensShowing("Zbiór: konwersja.tmp"), 1) << r.screens;
  auto after = snapshot(dir);
  EXPECT_EQ(after.erase("error.log"), 1u);
  EXPECT_EQ(changed(before, after), "");
}

TEST_F(Run, AMissingStoredVersionIsReportedAndNothingIsWritten) {
  for (auto kind : {sample::VersionFile::None, sample::VersionFile::NoVersion}) {
    SCOPED_TRACE(static_cast<int>(kind));
    auto options = smallInstallation();
    options.versionFile = kind;
    install(options);
    const std::string polli = fileBytes(dir / "polli.mem");
    const bool hadFile = fs::exists(dir / "wersja.mem");
    const std::string wersja = hadFile ? fileBytes(dir / "wersja.mem") : std::string();
    RunResult r = run();
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(r.screensShowing("Nie można odczytać wersji bazy z pliku wersja.mem."), 1) << r.screens;
    EXPECT_EQ(fs::exists(dir / "wersja.mem"), hadFile);
    if (hadFile) {
      EXPECT_EQ(fileBytes(dir / "wersja.mem"), wersja);
    }
    EXPECT_EQ(fileBytes(dir / "polli.mem"), polli);
    fs::remove_all(dir);
    fs::create_directory(dir);
  }
}

TEST_F(Run, APolliMemWithoutANumericPol1IsReportedAndNothingIsWritten) {
  auto options = smallInstallation();
  options.polli = sample::Polli::NoPol1;
  install(options);
  const auto before = snapshot(dir);
  RunResult r = run();
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(r.screensShowing("Nie można odczytać strony kodowej z pliku polli.mem."), 1) << r.screens;
  EXPECT_EQ(changed(before, snapshot(dir)), "");
}

// A damaged file stops the run in the failure box, which names the
// variable; Quit (Esc) ends the process with exit code 1 and error.log.
TEST_F(Run, DamagedMemoryVariableFilesEndTheRunNamingTheVariable) {
  struct Case {
    sample::Polli polli;
    sample::VersionFile version;
    const char* variable;
  };
  const Case cases[] = {
      {sample::Polli::Damaged, sample::VersionFile::Ver1, "POL2"},
      {sample::Polli::Mazovia, sample::VersionFile::Damaged, "VER1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    auto options = smallInstallation();
    options.polli = c.polli;
    options.versionFile = c.version;
    install(options);
    const std::string polli = fileBytes(dir / "polli.mem");
    const std::string wersja = fileBytes(dir / "wersja.mem");
    RunResult r = run();
    EXPECT_EQ(r.exitCode, 1) << r.errors;
    EXPECT_GE(r.screensShowing(c.variable), 1) << r.screens;
    EXPECT_EQ(fileBytes(dir / "polli.mem"), polli);
    EXPECT_EQ(fileBytes(dir / "wersja.mem"), wersja);
    EXPECT_NE(fileBytes(dir / "error.log").find(c.variable), std::string::npos);
    fs::remove_all(dir);
    fs::create_directory(dir);
  }
}

// Files copied from a DOS installation carry names in capitals: the run
// finds them and writes the version back into the same file.
TEST_F(Run, AnInstallationNamedInCapitalsRunsThrough) {
  auto options = smallInstallation();
  options.office.upperCaseNames = true;
  options.polli = sample::Polli::Converted;
  install(options);
  ASSERT_TRUE(fs::exists(dir / "WERSJA.MEM"));
  RunResult r = run();
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_FALSE(fs::exists(dir / "wersja.mem"));
  EXPECT_EQ(fileBytes(dir / "WERSJA.MEM"), textRecord("VER0", "") + textRecord("VER1", "68.04") + '\x1A');
}

}  // namespace
}  // namespace start

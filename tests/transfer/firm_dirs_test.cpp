#include "transfer/firm_dirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/failure/failure.h"
#include "platform/fs/fault.h"
#include "tests/transfer/office_fixture.h"
#include "tests/transfer/working_dir_spellings.h"
#include "text/tilde.h"

namespace transfer {
namespace {

using namespace office_testing;

// The files of the directory `dir` (not of its sub-directories) by name,
// with their bytes.
std::map<std::string, std::string> filesIn(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) out[e.path().filename().string()] = fileBytes(e.path().string());
  return out;
}

class FirmDirsTest : public OfficeTest {
 protected:
  void SetUp() override {
    OfficeTest::SetUp();
    // Every office template with contents of its own.
    for (const TemplateCopy& c : officeTemplates()) writeFile(std::string(c.source), "template " + std::string(c.source));
    makeFirms({12, 3, 7});
    makeTable("prev\\bazza", officeFields());
    makeTable("banki", officeFields());
  }

  // The firm list with its index files, firms in the given record order.
  static void makeFirms(const std::vector<double>& numbers) {
    std::vector<Record> records;
    for (double n : numbers) records.push_back({{"NR", num(n)}, {"NAZWA", txt("firma")}});
    makeTable("bazza", officeFields(), records);
    auto t = table::Table::open("bazza", table::OpenMode::Exclusive);
    t->buildIndex("nazzak", "upper(nazwa)");
    t->buildIndex("bazza", "nr");
    t->close();
  }

  // Runs the driver, recording each firm transfer with the header line it
  // was shown under.
  bool run(const std::string& tokens = "") {
    keys->pushKeys(tokens);
    return inst1biur([this](const std::string& ckat) {
      transferred.push_back(ckat);
      headers.push_back(platform::runtime::alltrim(console::rowBytes(1)));
      windows.push_back(screen::wselect());
    });
  }

  // The hidden entries of a directory (the office directory by default).
  static std::vector<std::string> hiddenEntries(const std::string& dir = ".") {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string()[0] == '.') out.push_back(e.path().filename().string());
    return out;
  }

  static bool isFilled(const std::string& dir) {
    for (const TemplateCopy& c : officeTemplates()) {
      const std::string target(c.target.empty() ? c.source : c.target);
      if (fileBytes(dir + "/" + target) != "template " + std::string(c.source)) return false;
    }
    return true;
  }

  std::vector<std::string> transferred;
  std::vector<std::string> headers;
  std::vector<int> windows;
};

TEST_F(FirmDirsTest, CreatesMissingDirectoriesAndTransfersEveryFirm) {
  fs::create_directories("dorv7");
  writeFile("dorv7/own", "kept");
  console::write(1, 0, std::string(80, '='));
  const int window = screen::wselect();

  EXPECT_TRUE(run());
  EXPECT_TRUE(isFilled("dorv3"));
  EXPECT_TRUE(isFilled("dorv12"));
  EXPECT_FALSE(fs::exists("dorv7/BAZA.DBF"));
  EXPECT_EQ(fileBytes("dorv7/own"), "kept");
  EXPECT_EQ(transferred, strings({"dorv3\\", "dorv7\\", "dorv12\\"}));
  EXPECT_EQ(headers, strings({"ZAK\x9D" "AD nr 3", "ZAK\x9D" "AD nr 7", "ZAK\x9D" "AD nr 12"}));
  EXPECT_EQ(windows, std::vector<int>(3, screen::layout().oknoNagl));
  EXPECT_EQ(console::rowBytes(1), std::string(80, '='));  // the header line as before
  EXPECT_EQ(screen::wselect(), window);
  EXPECT_FALSE(table::areaUsed(8));
  EXPECT_FALSE(table::areaUsed(61));
  EXPECT_EQ(keys->waits(), 0);
}

TEST_F(FirmDirsTest, WaitBoxesAreClosedBeforeTheTransfers) {
  std::vector<std::string> seen;
  makeFirms({3});
  EXPECT_TRUE(inst1biur([&](const std::string&) { seen.push_back(console::screenText()); }));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].find("Zak"), std::string::npos);  // "Zak~ladam podkatalogi", "Zak~ladam zak~lad 3"
  EXPECT_EQ(screen::O_LICZ(), 5);
}

TEST_F(FirmDirsTest, EmptyFirmList) {
  makeFirms({});
  EXPECT_TRUE(run());
  EXPECT_TRUE(transferred.empty());
  for (const auto& e : fs::directory_iterator("."))
    EXPECT_NE(e.path().filename().string().rfind("dorv", 0), 0u) << e.path();
}

TEST_F(FirmDirsTest, AFileNamedLikeTheDirectoryCountsAsTheDirectory) {
  writeFile("DORV3", "a file");
  EXPECT_TRUE(run());
  EXPECT_EQ(fileBytes("DORV3"), "a file");
  EXPECT_EQ(transferred, strings({"dorv3\\", "dorv7\\", "dorv12\\"}));
}

// A directory that cannot be made: a dangling link of its name is there,
// which is neither a file nor a directory.
class RefusedDirectoryTest : public FirmDirsTest {
 protected:
  void SetUp() override {
    FirmDirsTest::SetUp();
    fs::create_symlink("nowhere/at/all", "dorv7");
    question = text::polek("Nie mog~e za~lo~zy~c katalogu");
  }
  std::string question;
};

TEST_F(RefusedDirectoryTest, NextGoesOnWithTheOtherFirms) {
  EXPECT_TRUE(run("Enter"));
  EXPECT_EQ(shown(question), 1);
  EXPECT_EQ(shown("dorv7"), 1);  // the name on the question's second line
  EXPECT_TRUE(isFilled("dorv3"));
  EXPECT_TRUE(isFilled("dorv12"));
  EXPECT_EQ(hiddenEntries(), strings({}));  // nothing filled for dorv7 is left
  EXPECT_EQ(transferred, strings({"dorv3\\", "dorv7\\", "dorv12\\"}));
}

TEST_F(RefusedDirectoryTest, ExitOrEscGivesUpWithoutAMessage) {
  for (const char* answer : {"Right Enter", "Esc"}) {
    SCOPED_TRACE(answer);
    screens.clear();
    fs::remove_all("dorv3");
    EXPECT_FALSE(run(answer));
    EXPECT_TRUE(isFilled("dorv3"));
    EXPECT_FALSE(fs::exists("dorv12"));
    EXPECT_TRUE(transferred.empty());
    EXPECT_EQ(keys->scripted(), 0u);
    EXPECT_EQ(keys->waits(), 0);  // no message after the question
    EXPECT_FALSE(table::areaUsed(8));
    EXPECT_EQ(screen::O_LICZ(), 5);
  }
}

TEST_F(RefusedDirectoryTest, HelpShowsTopic9006AndAsksAgain) {
  screen::layout().nrHelpu = 42;
  std::vector<int> topics;
  onWait = [&] { topics.push_back(screen::layout().nrHelpu); };
  // Help ("P"), the help window's own message (no help table here), then Next.
  EXPECT_TRUE(run("p Enter n"));
  EXPECT_EQ(topics, (std::vector<int>{42, 9006, 42}));
  EXPECT_EQ(shown(question), 2);
  EXPECT_EQ(screen::layout().nrHelpu, 42);
  EXPECT_EQ(transferred.size(), 3u);
}

// A firm directory, new or old, that is another directory the transfer
// writes or reads (a symbolic link, here), or a new one that is a
// directory it must not write, is not the firm's own: that firm is not
// carried, a box names both directories, its failure message follows, and
// the other firms go on. Both firms of a shared directory are refused.
// Each transfer here writes into the firm directory, so a link's target
// keeps every byte unless its firm is carried.
TEST_F(FirmDirsTest, AFirmWhoseDirectoryIsAnothersIsNotCarried) {
  const std::string office = fs::current_path().string();
  const test_support::ScratchDir elsewhere("firm_elsewhere", test_support::ScratchDir::kStayOutside);
  const std::string installation = text::polek("B~l~ad w instalacji programu.");
  const std::string previous = text::polek("B~l~ad w poprzedniej wersji programu.");
  constexpr const char* kSame = "to ten sam katalog co";
  constexpr const char* kInside = "le~zy w katalogu";
  struct Refused {
    const char* dir;
    std::string other;
    const std::string& message;
    const char* relation = kSame;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> links;  // link, what it leads to (from the office)
    std::vector<std::string> carried;
    std::vector<Refused> refused;
  };
  const Case cases[] = {
      {"two new firms in one directory", {{"dorv7", "dorv3"}}, {"dorv12\\"},
       {{"dorv3", "dorv7", installation}, {"dorv7", "dorv3", installation}}},
      {"a new firm in the office directory", {{"dorv7", "."}}, {"dorv3\\", "dorv12\\"},
       {{"dorv7", office, installation}}},
      {"two old firms read from one directory", {{"prev/dorv7", "prev/dorv3"}}, {"dorv12\\"},
       {{"prev\\dorv3", "prev\\dorv7", previous}, {"prev\\dorv7", "prev\\dorv3", previous}}},
      {"an old firm read from the previous office directory", {{"prev/dorv7", "prev"}}, {"dorv3\\", "dorv12\\"},
       {{"prev\\dorv7", "prev\\", previous}}},
      {"an old firm read from the new office directory", {{"prev/dorv7", "."}}, {"dorv3\\", "dorv12\\"},
       {{"prev\\dorv7", office, previous}}},
      {"a new firm written into another's old directory", {{"dorv7", "prev/dorv3"}}, {"dorv12\\"},
       {{"prev\\dorv3", "dorv7", previous}, {"dorv7", "prev\\dorv3", installation}}},
      {"a new firm written into its own old directory", {{"dorv7", "prev/dorv7"}}, {"dorv3\\", "dorv12\\"},
       {{"dorv7", "prev\\dorv7", previous}}},
      {"a new firm in the previous office directory", {{"dorv7", "prev"}}, {"dorv3\\", "dorv12\\"},
       {{"dorv7", "prev\\", installation}}},
      {"a new firm in a deleted firm's old directory", {{"dorv7", "prev/dorv9"}}, {"dorv3\\", "dorv12\\"},
       {{"dorv7", "prev\\dorv9", installation}}},
      {"a new firm in an office directory no firm names", {{"dorv7", "DORV5"}}, {"dorv3\\", "dorv12\\"},
       {{"dorv7", "DORV5", installation}}},
      {"a new firm below the previous office directory", {{"dorv7", "prev/archiwum/2006"}}, {"dorv3\\", "dorv12\\"},
       {{"dorv7", "prev\\", installation, kInside}}},
      {"a new firm below an old firm directory", {{"dorv7", "prev/dorv3/HOMEBANK"}}, {"dorv3\\", "dorv12\\"},
       {{"dorv7", "prev\\", installation, kInside}}},
      {"a new firm on another disk", {{"dorv7", elsewhere.str()}}, {"dorv3\\", "dorv7\\", "dorv12\\"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* d : {"dorv3", "dorv7", "dorv12", "prev/dorv3", "prev/dorv7"}) fs::remove_all(d);
    for (const char* d : {"dorv3", "prev/dorv3", "prev/dorv7", "prev/dorv9", "DORV5", "prev/archiwum/2006",
                          "prev/dorv3/HOMEBANK"})
      writeFile(std::string(d) + "/BAZA.DBF", d);
    writeFile(elsewhere.str() + "/BAZA.DBF", "elsewhere");
    std::map<std::string, std::map<std::string, std::string>> before;  // each link's target
    for (const auto& [link, to] : c.links) {
      fs::remove_all(link);
      fs::create_directory_symlink(fs::absolute(to), link);
      before[link] = filesIn(to);
    }
    screens.clear();
    transferred.clear();

    EXPECT_TRUE(inst1biur([&](const std::string& ckat) {
      transferred.push_back(ckat);
      writeFile(ckat.substr(0, ckat.size() - 1) + "/BAZA.DBF", "carried");
    }));
    EXPECT_EQ(transferred, c.carried);
    // Each refused firm: the box naming both directories, then its message.
    size_t at = 0;
    for (const Refused& r : c.refused) {
      const std::string box = text::polek("Katalog ") + r.dir;
      while (at < screens.size() && screens[at].find(box) == std::string::npos) ++at;
      if (at + 1 >= screens.size()) {
        ADD_FAILURE() << "no box for " << r.dir;
        break;
      }
      EXPECT_NE(screens[at].find(text::polek(r.relation)), std::string::npos);
      EXPECT_NE(screens[at].find(r.other), std::string::npos) << r.other;
      EXPECT_NE(screens[at + 1].find(r.message), std::string::npos);
    }
    EXPECT_EQ(screens.size(), 2 * c.refused.size());
    for (const auto& [link, to] : c.links) {
      const bool carried = std::find(c.carried.begin(), c.carried.end(), std::string(link) + "\\") != c.carried.end();
      if (carried) {
        EXPECT_EQ(fileBytes(std::string(link) + "/BAZA.DBF"), "carried") << link;
      } else {
        EXPECT_EQ(filesIn(to), before[link]) << link << " -> " << to;
      }
    }
    EXPECT_FALSE(table::areaUsed(8));
  }
}

TEST_F(FirmDirsTest, FirmListsMissing) {
  // Previous installation first: -3, the wait box closed before the message.
  fs::remove("prev/bazza.dbf");
  keys->pushKeys("Enter");
  EXPECT_FALSE(inst1biur([&](const std::string&) { transferred.push_back("?"); }));
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_NE(screens[0].find(text::polek("B~l~ad w poprzedniej wersji programu.")), std::string::npos);
  EXPECT_EQ(screens[0].find(text::polek("Zak~ladam podkatalogi")), std::string::npos);
  EXPECT_FALSE(fs::exists("dorv3"));

  makeTable("prev\\bazza", officeFields());
  fs::remove("bazza.dbf");
  screens.clear();
  keys->pushKeys("Enter");
  EXPECT_FALSE(inst1biur([&](const std::string&) { transferred.push_back("?"); }));
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_NE(screens[0].find(text::polek("B~l~ad w instalacji programu.")), std::string::npos);
  EXPECT_TRUE(transferred.empty());
  EXPECT_EQ(screen::O_LICZ(), 5);
}

TEST_F(FirmDirsTest, PreviousInstallationIsTheWorkingDirectory) {
  // No firm is transferred from itself, and no directory is made.
  for (const spellings::Spelling& s : spellings::workingDirectorySpellings(dir)) {
    SCOPED_TRACE(s.what);
    memvar::setPublic("KATBAZ1", memvar::Value::text(s.katbaz1));
    screens.clear();
    keys->pushKeys("Enter");
    EXPECT_FALSE(run());
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_NE(screens[0].find(text::polek("B~l~ad w poprzedniej wersji programu.")), std::string::npos);
    EXPECT_TRUE(transferred.empty());
    EXPECT_EQ(screen::O_LICZ(), 5);
    EXPECT_FALSE(table::areaUsed(8));
    for (const char* d : {"dorv3", "dorv7", "dorv12"}) EXPECT_FALSE(fs::exists(d)) << d;
  }
}

TEST_F(FirmDirsTest, ExitWhileTheFirmListIsHeld) {
  auto holder = table::Table::open("bazza", table::OpenMode::Exclusive);
  table::selectArea(61);
  table::useArea("banki", "", table::OpenMode::Shared);
  keys->pushKeys("Right Enter");
  EXPECT_FALSE(run());
  holder->close();
  EXPECT_EQ(screens.size(), 2u);  // the question's two keys, no message after it
  EXPECT_FALSE(table::areaUsed(61));  // the banks are closed too
  EXPECT_FALSE(fs::exists("dorv3"));
}

// A directory left half filled by an earlier run holds what was copied
// then: the next run empties it before filling it, so a template removed or
// changed since does not reach the new firm directory.
TEST_F(FirmDirsTest, AHalfFilledDirectoryIsFilledFromTheTemplatesOfNow) {
  fs::create_directories(".dorv3.new");
  writeFile(".dorv3.new/IFT1.dbf", "an earlier template");
  writeFile(".dorv3.new/BAZA.DBF", "an earlier template");
  fs::remove("IFT1.dbf");
  EXPECT_TRUE(run());
  EXPECT_FALSE(fs::exists("dorv3/IFT1.dbf"));
  EXPECT_EQ(fileBytes("dorv3/BAZA.DBF"), fileBytes("dorv12/BAZA.DBF"));
  EXPECT_FALSE(fs::exists(".dorv3.new"));
}

// A link under the hidden name of a directory being filled was not made by
// a run: it loses the name, and the directory it leads to (the previous
// installation's firm directory, here) keeps every file.
TEST_F(FirmDirsTest, ALinkUnderTheHiddenNameIsNeverEmptied) {
  writeFile("prev/dorv3/BAZA.DBF", "the old firm's table");
  fs::create_directory_symlink(fs::absolute("prev/dorv3"), ".dorv3.new");
  EXPECT_TRUE(run());
  EXPECT_EQ(filesIn("prev/dorv3"), (std::map<std::string, std::string>{{"BAZA.DBF", "the old firm's table"}}));
  EXPECT_FALSE(fs::is_symlink("dorv3"));
  EXPECT_TRUE(isFilled("dorv3"));
  EXPECT_EQ(hiddenEntries(), strings({}));
}

TEST_F(FirmDirsTest, TemplatesGoWhereTheyAreNamed) {
  fs::remove("IFT1.dbf");
  fs::create_directories("target");
  bazybiur("", "target\\");
  int copied = 0;
  for (const auto& e : fs::directory_iterator("target")) {
    (void)e;
    ++copied;
  }
  EXPECT_EQ(copied, 60);  // 61 copies, one missing, "temzlec.dbf" twice under two names
  EXPECT_EQ(fileBytes("target/temdziel.dbf"), "template temzlec.dbf");
  EXPECT_EQ(fileBytes("target/WZUMdzie.DBF"), "template WZUMdzie.DBF");
  EXPECT_FALSE(fs::exists("target/IFT1.dbf"));

  std::set<std::string> sources;
  for (const TemplateCopy& c : officeTemplates()) sources.insert(std::string(c.source));
  EXPECT_EQ(officeTemplates().size(), 61u);
  EXPECT_EQ(sources.size(), 60u);
  EXPECT_EQ(officeTemplates()[44].source, "temzlec.dbf");
  EXPECT_EQ(officeTemplates()[44].target, "temdziel.dbf");
}

// A template copy that fails for another reason than a missing template (a
// full disk) is asked about in the failure box with Retry; the directory
// takes its name only when whole. After Quit the next run makes it whole.
TEST_F(FirmDirsTest, AFailedTemplateCopyIsAskedAboutNeverPassedOver) {
  using platform::fs::testing::Call;
  using platform::fs::testing::Faults;
  makeFirms({3});
  std::vector<platform::Failure> told;
  auto previous = platform::setFailureHandler([&](const platform::Failure& f, platform::FailureOptions o) {
    told.push_back(f);
    EXPECT_TRUE(o.retry);
    EXPECT_FALSE(fs::exists("dorv3"));
    return platform::FailureAnswer::Retry;  // after making room on the disk
  });
  {
    Faults fullDisk({{.call = Call::Write, .nth = 20}});
    EXPECT_TRUE(run());
    EXPECT_EQ(fullDisk.failed(), 1);
  }
  platform::setFailureHandler(previous);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].what.find("nie mo~zna skopiowa~c"), std::string::npos) << told[0].what;
  EXPECT_TRUE(isFilled("dorv3"));
  EXPECT_EQ(hiddenEntries(), strings({}));

  // Quit (the failure leaves the run): no firm directory of that name, no
  // firm transferred; the next run makes it whole.
  fs::remove_all("dorv3");
  {
    Faults fullDisk({{.call = Call::Write, .nth = 20}});
    EXPECT_THROW(run(), platform::FailureError);
  }
  table::closeAll();
  EXPECT_FALSE(fs::exists("dorv3"));
  EXPECT_TRUE(transferred.size() == 1u);  // only the run with Retry transferred
  EXPECT_TRUE(run());
  EXPECT_TRUE(isFilled("dorv3"));
  EXPECT_EQ(hiddenEntries(), strings({}));
  EXPECT_EQ(transferred, strings({"dorv3\\", "dorv3\\"}));
}

// A run ended abruptly at any file operation while it makes a firm
// directory leaves either no directory of that name or a whole one, and
// the next run ends with every directory whole and nothing hidden left.
TEST_F(FirmDirsTest, EndedAtAnyFileOperationTheNextRunMakesEveryDirectoryWhole) {
  using platform::fs::testing::Call;
  using platform::fs::testing::Faults;
  makeFirms({3, 7});
  // The calls that change the disk (reads change nothing: ending the run
  // before one is ending it after the call before), counted over one run.
  auto changes = [](Call c) { return c != Call::Read; };
  int total = 0;
  {
    Faults count({}, [&](Call c, int) { total += changes(c); });
    ASSERT_TRUE(run());
  }
  ASSERT_GT(total, 2 * 61 * 3);
  // Every point takes minutes under the sanitizers: by default every 7th,
  // the first ones and the last (MODYFIKATOR_EVERY_POINT set: every one).
  std::vector<int> points;
  const int step = std::getenv("MODYFIKATOR_EVERY_POINT") ? 1 : 7;
  for (int n = 1; n <= total; n += (n < 8 ? 1 : step)) points.push_back(n);
  if (points.back() != total) points.push_back(total);
  for (int n : points) {
    SCOPED_TRACE("ended before the change " + std::to_string(n));
    for (const char* d : {"dorv3", "dorv7", ".dorv3.new", ".dorv7.new"}) fs::remove_all(d);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      int seen = 0;
      Faults end({}, [&](Call c, int) {
        if (changes(c) && ++seen == n) ::_exit(77);
      });
      try {
        run();
      } catch (...) {
        ::_exit(3);
      }
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 77) << status;
    for (const char* d : {"dorv3", "dorv7"}) EXPECT_TRUE(!fs::exists(d) || isFilled(d)) << d << " half made";
    transferred.clear();
    ASSERT_TRUE(run());
    EXPECT_TRUE(isFilled("dorv3"));
    EXPECT_TRUE(isFilled("dorv7"));
    for (const char* d : {".", "dorv3", "dorv7"}) EXPECT_EQ(hiddenEntries(d), strings({})) << d;
    EXPECT_EQ(transferred, strings({"dorv3\\", "dorv7\\"}));
    if (HasFailure()) break;
  }
}

TEST_F(FirmDirsTest, DirectoryNamesHoldOnlyTheNumber) {
  EXPECT_EQ(firmDirectory(12), "dorv12");
  EXPECT_EQ(firmDirectory(7.0), "dorv7");
  EXPECT_EQ(firmDirectory(0), "dorv0");
  EXPECT_EQ(firmDirectory(-3), "dorv-3");
  for (double n : {1e20, -1e30, 12.75}) {
    const std::string name = firmDirectory(n);
    EXPECT_EQ(name.find_first_of("/\\. "), std::string::npos) << name;
  }
}

// With the firm table transfer itself: a firm whose directory is a file has
// no tables, which that transfer reports for this firm alone.
TEST_F(FirmDirsTest, FirmWithoutTablesIsReportedByItsTransfer) {
  makeFirms({3});
  writeFile("DORV3", "a file");
  keys->pushKeys("Enter Enter Enter");
  EXPECT_TRUE(inst1biur());
  EXPECT_GE(shown(text::polek("B~l~ad w instalacji programu.")), 1);
  EXPECT_FALSE(table::areaUsed(8));
}

}  // namespace
}  // namespace transfer

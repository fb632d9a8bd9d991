// The maintenance routines on a whole generated installation, as a person
// would run them: the reindexing of the office with every firm, the copy,
// move, archive and deletion of the installation's tree, and the firm list
// browsed over every column. Every index file written is checked as a tree
// against its key text, and every table read back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "convert/driver_names.h"
#include "maintenance/backup.h"
#include "maintenance/firm_list.h"
#include "maintenance/indeks.h"
#include "platform/console/clock.h"
#include "platform/console/console.h"
#include "platform/fs/fault.h"
#include "platform/fs/path.h"
#include "platform/memvar/store.h"
#include "platform/runtime/strings.h"
#include "platform/table/dbf.h"
#include "platform/table/settings.h"
#include "platform/table/workarea.h"
#include "screen/kolory.h"
#include "screen/layout.h"
#include "screen/window.h"
#include "tests/support/headless_test.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/table_files.h"
#include "text/key_functions.h"
#include "text/teksty.h"
#include "tools/sample/sample.h"

namespace maintenance {
namespace {

namespace stdfs = std::filesystem;
namespace console = platform::console;
namespace memvar = platform::memvar;
namespace table = platform::table;

sample::InstallOptions smallInstallation() {
  sample::InstallOptions o;
  o.office.firms = 2;
  o.office.months = 3;
  o.office.records = 5;
  return o;
}

using test_support::fileBytes;

// Every regular file below `root`, by its path relative to it, with its bytes.
std::map<std::string, std::string> treeFiles(const stdfs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : stdfs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[stdfs::relative(e.path(), root).generic_string()] = fileBytes(e.path().string());
  return out;
}

class InstallationMaintenanceTest : public test_support::HeadlessTest {
 protected:
  void SetUp() override {
    openConsole(Keep::Text, 1000);
    screen::oknaIni();
    screen::KOLORY() = screen::Kolory{};
    text::registerKeyFunctions();
    table::settings() = table::Settings{};
    for (const char* v : {"POL1", "POL2", "NPOLLIT"}) memvar::setPublic(v, memvar::Value::integer(1));
    stdfs::create_directories("nowa");
    plan_ = sample::makeInstallation("nowa", smallInstallation());
  }
  void TearDown() override {
    table::closeAll();
    memvar::releaseAll();
    screen::layout().katbaz.clear();
    console::close();
  }

  // The program's spelling of a path below the scratch directory.
  std::string p(const std::string& rel) const {
    std::string s = dir_.str() + "/" + rel;
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  }

  test_support::ScratchDir dir_{"maintenance_e2e"};  // the working directory
  sample::OfficePlan plan_;
  console::ManualClock clock_{1};
};

TEST_F(InstallationMaintenanceTest, ReindexesTheWholeOfficeWithEveryFirm) {
  stdfs::current_path("nowa");
  std::vector<const sample::FirmPlan*> firms;
  for (const sample::FirmPlan& f : plan_.firms)
    if (!f.deleted) firms.push_back(&f);
  for (const sample::FirmPlan* f : firms) {
    screen::layout().katbaz = convert::firmPrefix(f->number);
    EXPECT_EQ(indeks(), 1) << screen::layout().katbaz;
  }
  EXPECT_EQ(shown("Brak zbioru"), 0);
  stdfs::current_path("..");

  int indexFiles = 0;
  auto check = [&](const std::string& tableName, const std::string& prefix, const std::string& month,
                   const CatalogueStep& s) {
    SCOPED_TRACE(tableName);
    // Packed: only the live records are left.
    auto t = table::Table::open("nowa/" + tableName, table::OpenMode::ReadOnly);
    uint32_t visible = 0;
    for (t->goTop(); !t->eof(); t->skip()) ++visible;
    EXPECT_EQ(t->recordCount(), visible);
    if (const sample::TablePlan* planned = plan_.find(tableName)) {
      EXPECT_EQ(visible, sample::liveRecordCount(*planned));
    }
    t->close();
    std::vector<sample::TablePlan::Index> indexes;
    for (const IndexFile& x : s.indexes) indexes.push_back({prefix + std::string(x.name) + month, std::string(x.key)});
    indexFiles += static_cast<int>(indexes.size());
    auto problems = sample::expectIndexFiles("nowa", tableName, indexes);
    EXPECT_TRUE(problems.empty()) << sample::describe(problems);
  };
  for (const sample::FirmPlan* f : firms) {
    const std::string prefix = convert::firmPrefix(f->number);
    for (const CatalogueStep& s : indexCatalogue()) {
      if (s.where == Where::Office) {
        if (f == firms.front()) check(std::string(s.table), "", "", s);
      } else if (s.where == Where::Firm) {
        check(prefix + std::string(s.table), prefix, "", s);
      } else {
        for (const std::string& month : f->months) {
          const std::string name = prefix + std::string(s.table) + month;
          if (platform::fs::isFile("nowa/" + name + ".dbf")) check(name, prefix, month, s);
          else EXPECT_EQ(s.ifMissing, IfMissing::Optional) << name;
        }
      }
    }
    // The deleted month's tables are left as they are.
    const sample::TablePlan& lum = *plan_.find(prefix + "lum" + f->deletedMonth);
    EXPECT_EQ(table::Table::open("nowa/" + lum.name, table::OpenMode::ReadOnly)->recordCount(), lum.records);

    // A few values read back: the employees' names, as generated.
    const std::string baza = prefix + "baza";
    EXPECT_EQ(test_support::column("nowa/" + baza, "NAZWISKO", table::OpenMode::ReadOnly).size(),
              sample::liveStoredValues(*plan_.find(baza), "NAZWISKO").size());
    std::vector<std::string> want;
    for (const std::string& v : sample::liveStoredValues(*plan_.find(baza), "NAZWISKO")) want.push_back(platform::runtime::rtrim(v));
    EXPECT_EQ(test_support::column("nowa/" + baza, "NAZWISKO", table::OpenMode::ReadOnly), want);
  }
  EXPECT_GT(indexFiles, 200);
  std::vector<std::string> numbers = test_support::column("nowa/bazza", "NR", table::OpenMode::ReadOnly);
  EXPECT_EQ(numbers.size(), firms.size());
}

TEST_F(InstallationMaintenanceTest, BrowsesTheFirmListOverEveryColumn) {
  stdfs::current_path("nowa");
  {
    auto t = table::Table::open("bazza", table::OpenMode::Exclusive);
    t->buildIndex("bazza", "nr");
    t->close();
  }
  table::selectArea(8);
  ASSERT_EQ(table::useArea("bazza", "", table::OpenMode::Shared), table::OpenStatus::Open);
  table::current().attachIndex("bazza");

  // The live firms in number order, with what each column must show.
  const sample::TablePlan& bazza = *plan_.find("bazza");
  struct Firm {
    int nr;
    std::string name, address;
  };
  std::vector<Firm> firms;
  sample::RecordPlan rec;
  for (uint32_t i = 0; i < bazza.records; ++i) {
    sample::makeRecord(bazza, i, rec);
    if (rec.deleted) continue;
    std::map<std::string, std::string> v;
    for (size_t k = 0; k < bazza.fields.size(); ++k) v[bazza.fields[k].field.name] = rec.values[k].stored;
    firms.push_back({bazza.firmNumbers[i], v["NAZWA"],
                     adresK(v["MIEZAM"], v["ULIC"], v["DOM"], v["MIESZK"], v["POCZTA"], v["KOD"])});
  }
  std::sort(firms.begin(), firms.end(), [](const Firm& a, const Firm& b) { return a.nr < b.nr; });
  ASSERT_EQ(firms.size(), 2u);

  auto cell = [](std::string value, int width, bool right) {
    if (static_cast<int>(value.size()) > width) value.resize(static_cast<size_t>(width));
    std::string pad(static_cast<size_t>(width) - value.size(), ' ');
    return right ? pad + value : value + pad;
  };
  for (int layout : {1, 2, 0}) {
    SCOPED_TRACE("layout " + std::to_string(layout));
    console::Browse b = tbBiuro(1, 0, 23, 79, layout);
    b.goTop();
    for (int c = 1; c <= b.columnCount(); ++c) {
      while (b.visibleColumns().empty() || b.visibleColumns().back() < c) b.right();
      b.display();
      const console::BrowseColumn& col = b.column(c - 1);
      for (size_t i = 0; i < firms.size(); ++i) {
        std::string want = col.heading == "Nr firmy"    ? cell(std::to_string(firms[i].nr), 8, true)
                           : col.heading == "Nazwa firmy" ? cell(firms[i].name, 56, false)
                                                          : cell(firms[i].address, 56, false);
        EXPECT_NE(console::rowBytes(3 + static_cast<int>(i)).find(want), std::string::npos)
            << col.heading << " of firm " << firms[i].nr << ": " << want;
      }
    }
  }
}

TEST_F(InstallationMaintenanceTest, CopiesMovesArchivesAndDeletesTheTree) {
  const std::map<std::string, std::string> original = treeFiles("nowa");
  ASSERT_GT(original.size(), 300u);

  // The whole tree copied, byte for byte.
  EXPECT_TRUE(backup(p("nowa"), p("kopia")));
  EXPECT_EQ(treeFiles("kopia"), original);

  // One firm directory, on its own, into another tree.
  platform::fs::DirEntry firm;
  firm.name = "dorv2";
  firm.attributes = "D";
  EXPECT_TRUE(kopiuj(firm, p("nowa"), p("firma"), {".*"}));
  std::map<std::string, std::string> firmFiles;
  for (const auto& [name, bytes] : original)
    if (name.rfind("dorv2/", 0) == 0) firmFiles[name] = bytes;
  EXPECT_EQ(treeFiles("firma"), firmFiles);

  // The copy moved on: its files leave it, its directories stay.
  EXPECT_TRUE(backup(p("kopia"), p("przeniesiona"), std::nullopt, true));
  EXPECT_EQ(treeFiles("przeniesiona"), original);
  EXPECT_TRUE(treeFiles("kopia").empty());
  EXPECT_TRUE(stdfs::is_directory("kopia/dorv1"));

  // Deleted, and nothing beside them.
  for (const char* tree : {"kopia", "przeniesiona", "firma"}) {
    dirdel(p(tree));
    EXPECT_FALSE(stdfs::exists(tree)) << tree;
  }
  EXPECT_EQ(treeFiles("nowa"), original);

  // Archived by a stand-in archiver, which writes the archive and its
  // arguments; the old archive is replaced.
  stdfs::create_directories("prog");
  {
    std::ofstream s("prog/RAR.EXE", std::ios::binary);
    s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$4.rar\"\nexit 0\n";
  }
  ::chmod("prog/RAR.EXE", 0755);
  memvar::setPublic("CKATGLOWNY", memvar::Value::text(p("prog") + "\\"));
  stdfs::create_directories("arch");
  std::ofstream("arch/KOPIA.rar", std::ios::binary) << "old";
  EXPECT_TRUE(backup(p("nowa"), p("arch\\KOPIA"), std::nullopt, false, false, true));
  const std::string root = dir_.str();
  EXPECT_EQ(fileBytes("arch/KOPIA.rar"), "a\n-v1200\n-r\n" + root + "/arch/KOPIA\n" + root + "/nowa/*.*\n");
  EXPECT_EQ(treeFiles("nowa"), original);
}

// The reindexing of a firm killed at its writes and renames, in an
// installation whose files are all hard links of a snapshot: after every
// kill each table and index file is the old one or the new one whole, the
// snapshot is untouched, and a rerun gives what one uninterrupted run gives.
TEST_F(InstallationMaintenanceTest, AKilledReindexingLeavesEveryFileOldOrNew) {
  using platform::fs::testing::Call;
  using platform::fs::testing::Faults;
  test_support::linkTree("nowa", "migawka");
  const std::map<std::string, std::string> before = treeFiles("migawka");
  const std::string firm = convert::firmPrefix(plan_.firms.front().number);
  auto reindex = [&] {
    stdfs::current_path("nowa");
    screen::layout().katbaz = firm;
    const int result = indeks();
    stdfs::current_path("..");
    return result;
  };
  auto fresh = [&] {
    stdfs::remove_all("nowa");
    test_support::linkTree("migawka", "nowa");
  };

  // One uninterrupted run, counting its calls.
  int writes = 0, renames = 0;
  {
    Faults counter({});
    ASSERT_EQ(reindex(), 1);
    writes = counter.calls(Call::Write);
    renames = counter.calls(Call::Rename);
  }
  const std::map<std::string, std::string> after = treeFiles("nowa");
  ASSERT_GT(renames, 20);
  EXPECT_EQ(treeFiles("migawka"), before);

  // Some ten writes and six renames spread over the run; every one of them
  // when MODYFIKATOR_EVERY_POINT is set.
  const bool everyPoint = std::getenv("MODYFIKATOR_EVERY_POINT") != nullptr;
  std::vector<std::pair<Call, int>> kills;
  for (int k = 1; k <= writes; k += everyPoint ? 1 : std::max(1, writes / 9)) kills.push_back({Call::Write, k});
  for (int k = 1; k <= renames; k += everyPoint ? 1 : std::max(1, renames / 5)) kills.push_back({Call::Rename, k});
  std::printf("%d writes and %d renames, %zu of them tried\n", writes, renames, kills.size() + 1);
  kills.push_back({Call::Rename, renames});
  for (size_t n = 0; n < kills.size(); ++n) {
    const auto [call, nth] = kills[n];
    SCOPED_TRACE((call == Call::Write ? "write " : "rename ") + std::to_string(nth));
    fresh();
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Faults killer({}, [&](Call c, int count) {
        if (c == call && count == nth) ::_exit(3);
      });
      ::_exit(reindex() == 1 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    for (const auto& [name, bytes] : treeFiles("nowa")) {
      if (stdfs::path(name).filename().string().front() == '.') continue;  // a file being written beside
      auto old = before.find(name);
      auto made = after.find(name);
      EXPECT_TRUE((old != before.end() && old->second == bytes) || (made != after.end() && made->second == bytes))
          << name << " is neither the old file nor the new one";
    }
    if (n % 5 == 0) {  // the rerun finishes it
      ASSERT_EQ(reindex(), 1);
      std::vector<std::string> hidden, differing;
      for (const auto& [name, bytes] : treeFiles("nowa")) {
        if (stdfs::path(name).filename().string().front() == '.') hidden.push_back(name);
        auto made = after.find(name);
        if (made == after.end()) continue;
        std::string x = bytes, y = made->second;
        if (stdfs::path(name).extension() == ".ntx" && x.size() > 4 && y.size() > 4) x[2] = y[2], x[3] = y[3];  // the version counter
        if (x != y) differing.push_back(name);
      }
      EXPECT_EQ(hidden, std::vector<std::string>{});
      EXPECT_EQ(differing, std::vector<std::string>{});
    }
  }
  EXPECT_EQ(treeFiles("migawka"), before);
}

}  // namespace
}  // namespace maintenance

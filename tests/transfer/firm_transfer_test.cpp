#include "transfer/firm_transfer.h"

#include "platform/failure/failure.h"
#include "platform/runtime/number.h"
#include "screen/window.h"
#include "tests/support/bind_mount.h"
#include "tests/support/table_files.h"
#include "tests/support/tree_compare.h"
#include "tests/transfer/transfer_fixture.h"
#include "tests/transfer/working_dir_spellings.h"
#include "transfer/przenfir.h"

namespace transfer::testing {
namespace {

constexpr char kCkat[] = "dorv12\\";
constexpr char kFirmLog[] =
    "pit4r\r\npit8a\r\npit8ar\r\nzusirb\r\npit40\r\npit8b\r\npit8c\r\nrp7\r\ndatyrp7\r\nsklrp7\r\n";

Record print(int stacja, int wydruk) { return {{"STACJA", num(stacja)}, {"WYDRUK", num(wydruk)}}; }

std::vector<std::string> pairs(const std::string& name) {
  auto st = column(name, "STACJA");
  auto wy = column(name, "WYDRUK");
  std::vector<std::string> out;
  for (size_t i = 0; i < st.size(); ++i) out.push_back(st[i] + "/" + wy[i]);
  return out;
}

// Every record of `name` is reached through the index file `index` by
// seeking its own key.
void expectIndexFollowsTable(const std::string& name, const std::string& index) {
  auto t = table::Table::open(name, table::OpenMode::Exclusive);
  std::vector<std::string> keys;
  for (t->goTop(); !t->eof(); t->skip())
    keys.push_back(platform::runtime::str(t->number("STACJA"), 3) + platform::runtime::str(t->number("WYDRUK"), 3));
  t->attachIndex(index);
  int walked = 0;
  for (t->goTop(); !t->eof(); t->skip()) ++walked;
  EXPECT_EQ(walked, static_cast<int>(keys.size())) << index;
  for (const std::string& k : keys) EXPECT_TRUE(t->seek(k)) << index << " " << k;
  t->close();
}

TEST_F(TransferTest, FullTransferRefillsEveryTableBuildsEveryIndexAndRunsTheOwnSteps) {
  makeNewInstallation();
  makeOldFirm();
  makeTable("k_wydruk", firmFields("k_wydruk"), {print(1, 10), print(1, 11)});
  makeTable("prev\\dorv12\\k_wydruk", firmFields("k_wydruk"), {print(1, 10)});
  makeTable("prev\\dorv12\\p_liczby", firmFields("p_liczby"), {{{"NR", num(33)}}, {{"NR", num(35)}}});
  makeTable("prev\\dorv12\\miesiace", firmFields("miesiace"),
            {{{"MIESIAC", txt("0702")}}, {{"MIESIAC", txt("0701")}, {"WSKLAFP", txt("N")}}});
  makeTable("skladpla", firmFields("skladpla"), {{{"RODZAJ", txt("u01")}}, {{"RODZAJ", txt("z08")}, {"NAZWA", txt("szkola")}}});
  makeTable("prev\\dorv12\\skladpla", firmFields("skladpla"), {{{"RODZAJ", txt("u01")}, {"NAZWA", txt("stara")}}});
  makeTable("prev\\dorv12\\WypZlec", firmFields("WypZlec"),
            {{{"IDUMOWY", num(1)}}, {{"IDUMOWY", num(0)}}, {{"IDUMOWY", num(9)}}, {{"IDUMOWY", num(1)}}}, {4});
  makeTable("dorv12\\baza", firmFields("baza"), {{{"NAZWISKO", txt("Nowy")}}});

  table::selectArea(7);
  przenfir(kCkat);

  EXPECT_TRUE(screens.empty()) << screens.front();
  EXPECT_EQ(screen::O_LICZ(), 1);
  EXPECT_EQ(table::currentArea(), 7);

  // Every table holds the old records and every index file its key text.
  for (const FirmStep& s : firmSteps()) {
    if (s.table.empty()) continue;
    const std::string name = kCkat + std::string(s.table);
    SCOPED_TRACE(name);
    if (s.extra == Extra::None) {
      EXPECT_EQ(column(name, "NAZWISKO"), std::vector<std::string>{"Stary"});
    }
    auto t = table::Table::open(name, table::OpenMode::Exclusive);
    int records = 0;
    for (t->goTop(); !t->eof(); t->skip()) ++records;
    for (const IndexFile& i : s.indexes) {
      t->closeIndexes();
      t->attachIndex(kCkat + std::string(i.name));
      EXPECT_EQ(t->indexKeyText(1), i.keyText);
      int listed = 0;
      for (t->goTop(); !t->eof(); t->skip()) ++listed;
      EXPECT_EQ(listed, records) << i.name;
    }
    t->close();
  }

  EXPECT_EQ(pairs("dorv12\\k_wydruk"), (std::vector<std::string>{"1/10", "1/11"}));
  expectIndexFollowsTable("dorv12\\k_wydruk", "dorv12\\k_wydruk");
  EXPECT_TRUE(fs::exists("zro.ntx"));
  EXPECT_EQ(column("dorv12\\miesiace", "WSKLAFP"), (std::vector<std::string>{"T", "N"}));
  EXPECT_EQ(column("dorv12\\skladpla", "RODZAJ"), (std::vector<std::string>{"u01", "z08"}));
  EXPECT_EQ(column("dorv12\\skladpla", "NAZWA"), (std::vector<std::string>{"stara", "szkola"}));
  EXPECT_EQ(column("dorv12\\p_liczby", "NR"), (std::vector<std::string>{"33", "35", "34", "36"}));
  // The zero-contract payout deleted, the one without a contract removed,
  // the table packed.
  EXPECT_EQ(column("dorv12\\WypZlec", "IDUMOWY"), std::vector<std::string>{"1"});
  EXPECT_EQ(table::Table::open("dorv12\\WypZlec", table::OpenMode::Exclusive)->recordCount(), 1u);
  EXPECT_EQ(fileBytes("zmiany.log"), kFirmLog);
  EXPECT_EQ(std::string(kFirmLog).size(), 73u);

  // A second transfer starts the log anew.
  przenfir(kCkat);
  EXPECT_EQ(fileBytes("zmiany.log"), kFirmLog);
}

TEST_F(TransferTest, WithoutOldCopiesTheNewTablesStayAndOnlyTheReindexedOnesGetIndexes) {
  makeNewInstallation();
  for (const char* t : {"miesiace", "wskaznik", "baza", "wypzwol", "zwolnien"})
    makeTable("prev\\dorv12\\" + std::string(t), firmFields(t));
  // An old "wzswiad" without its memo file does not count.
  makeTable("prev\\dorv12\\wzswiad", firmFields("wzswiad"), {{{"NAZWISKO", txt("Stary")}}});
  fs::remove("prev/dorv12/wzswiad.dbt");
  for (const char* t : {"wzswiad", "pit40", "grs_slow"})
    makeTable("dorv12\\" + std::string(t), firmFields(t), {{{"NAZWISKO", txt("Nowy")}}});
  makeTable("k_wydruk", firmFields("k_wydruk"), {print(1, 40), print(1, 41)});
  makeTable("dorv12\\k_wydruk", firmFields("k_wydruk"), {print(1, 40)});

  przenfir(kCkat);

  EXPECT_TRUE(screens.empty());
  EXPECT_EQ(column("dorv12\\wzswiad", "NAZWISKO"), std::vector<std::string>{"Nowy"});
  EXPECT_EQ(column("dorv12\\grs_slow", "NAZWISKO"), std::vector<std::string>{"Nowy"});
  EXPECT_FALSE(fs::exists("dorv12/grs_slow.ntx"));
  EXPECT_EQ(column("dorv12\\pit40", "NAZWISKO"), std::vector<std::string>{"Nowy"});
  auto pit40 = table::Table::open("dorv12\\pit40", table::OpenMode::Exclusive);
  pit40->attachIndex("dorv12\\pit40");
  EXPECT_EQ(pit40->indexKeyText(1), "miesiac");
  pit40->close();
  // The merge still runs; the firm's own index file is made for it.
  EXPECT_EQ(pairs("dorv12\\k_wydruk"), (std::vector<std::string>{"1/40", "1/41"}));
  expectIndexFollowsTable("dorv12\\k_wydruk", "dorv12\\k_wydruk");
  EXPECT_EQ(fileBytes("zmiany.log"), kFirmLog);
}

TEST_F(TransferTest, LogThatCannotBeCreatedIsGivenUpSilently) {
  makeNewInstallation();
  makeOldFirm();
  fs::create_directory("zmiany.log");
  przenfir(kCkat);
  EXPECT_TRUE(screens.empty());
  EXPECT_EQ(column("dorv12\\ift1", "NAZWISKO"), std::vector<std::string>{"Stary"});
}

TEST_F(TransferTest, MissingOldMonthListEndsTheFirmWithMinus3AfterThePrintMerge) {
  makeNewInstallation();
  makeOldFirm();
  fs::remove("prev/dorv12/miesiace.dbf");
  makeTable("k_wydruk", firmFields("k_wydruk"), {print(1, 10), print(1, 11)});
  fs::remove("prev/dorv12/k_wydruk.dbf");

  przenfir(kCkat);

  EXPECT_EQ(shown("poprzedniej wersji"), 1);
  EXPECT_EQ(pairs("dorv12\\k_wydruk"), (std::vector<std::string>{"1/10", "1/11"}));
  EXPECT_TRUE(column("dorv12\\baza", "NAZWISKO").empty());  // later steps not done
  EXPECT_TRUE(fs::exists("zmiany.log"));
  EXPECT_EQ(fileBytes("zmiany.log"), "");
  EXPECT_EQ(screen::O_LICZ(), 1);
  for (int area = 1; area <= 75; ++area) EXPECT_FALSE(table::areaUsed(area)) << area;
}

TEST_F(TransferTest, MissingNewCopyEndsWithMinus2AndNoWaitBoxIsLeftOnScreen) {
  makeNewInstallation();
  makeOldFirm();
  fs::remove("dorv12/wskaznik.dbf");  // step 13, which runs without a wait box

  przenfir(kCkat);

  ASSERT_EQ(shown("instalacji"), 1);
  EXPECT_EQ(shown("stanowiska"), 0);  // the box of step 12 was closed before
  EXPECT_EQ(column("dorv12\\sta_slow", "NAZWISKO"), std::vector<std::string>{"Stary"});
  EXPECT_TRUE(column("dorv12\\baza", "NAZWISKO").empty());
  EXPECT_EQ(screen::O_LICZ(), 1);
}

// A table with memo fields is there only with its memo file. A missing one
// ends the firm's transfer with the code of a missing table (-2 for the new
// copy, -3 for an old copy that cannot be carried over whole, after a box
// naming the missing file) before the step writes anything; the steps
// before it are done, the later ones not.
TEST_F(TransferTest, TableWithoutItsMemoFileEndsTheFirmAsAMissingTableDoes) {
  struct Case {
    const char* what;
    const char* removed;
    const char* message;
    const char* untouched;  // the table file of the step, byte for byte as it was
    const char* box;        // shown before the message, or nullptr
  };
  const Case cases[] = {
      {"new copy", "dorv12/wzumpra.dbt", "instalacji", "dorv12/wzumpra.dbf", nullptr},
      {"new copy of a reindexed table", "dorv12/SwiadPrc.dbt", "instalacji", "dorv12/SwiadPrc.dbf", nullptr},
      {"old copy", "prev/dorv12/SwiadPrc.dbt", "poprzedniej wersji", "dorv12/SwiadPrc.dbf",
       "Brak zbioru prev\\dorv12\\SwiadPrc.dbt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeNewInstallation();
    makeOldFirm();
    std::vector<Field> withMemo = firmFields("SwiadPrc");
    withMemo.push_back({"TRESC", 'M', 10, 0});
    makeTable("prev\\dorv12\\SwiadPrc", withMemo, {{{"NAZWISKO", txt("Stary")}}});
    makeTable("dorv12\\SwiadPrc", withMemo, {{{"NAZWISKO", txt("Nowy")}}});
    makeTable("dorv12\\wzumpra", firmFields("wzumpra"), {{{"NAZWISKO", txt("Nowy")}}});
    fs::remove(c.removed);
    const std::string before = fileBytes(c.untouched);
    screens.clear();
    keys->pushKeys(c.box ? "Enter Enter" : "Enter");

    przenfir(kCkat);

    ASSERT_EQ(screens.size(), c.box ? 2u : 1u);
    if (c.box) {
      EXPECT_NE(screens[0].find(c.box), std::string::npos) << screens[0];
    }
    EXPECT_NE(screens.back().find(c.message), std::string::npos);
    EXPECT_EQ(fileBytes(c.untouched), before);
    EXPECT_EQ(column("dorv12\\wzswiad", "NAZWISKO"), std::vector<std::string>{"Stary"});
    EXPECT_TRUE(column("dorv12\\ift1", "NAZWISKO").empty());
    EXPECT_EQ(screen::O_LICZ(), 1);
    for (int area = 1; area <= 75; ++area) EXPECT_FALSE(table::areaUsed(area)) << area;
  }
}

// An old copy whose memo file ends inside a memo, before its 0x1A, was cut:
// its memos are not carried over cut, nor is the new copy emptied for them.
// The refill stops at the Damaged failure naming the old memo file, and the
// new copy's files are as they were.
TEST_F(TransferTest, OldMemoFileCutInsideAMemoLeavesTheNewCopyAsItWas) {
  struct Case {
    const char* what;
    std::vector<std::string> memos;  // of the old copy's records
    size_t cut;                      // the old memo file's length
  };
  const Case cases[] = {
      {"cut inside the only memo", {"stara notatka o pracy"}, 512 + 5},
      {"cut right before the end mark", {"stara notatka o pracy"}, 512 + 21},
      {"last memo cut, the first whole", {"pierwsza", "druga notatka"}, 1024 + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeNewInstallation();
    makeOldFirm();
    std::vector<Field> withMemo = firmFields("SwiadPrc");
    withMemo.push_back({"TRESC", 'M', 10, 0});
    std::vector<Record> old;
    for (const std::string& m : c.memos) old.push_back({{"NAZWISKO", txt("Stary")}, {"TRESC", txt(m)}});
    makeTable("prev\\dorv12\\SwiadPrc", withMemo, old);
    makeTable("dorv12\\SwiadPrc", withMemo, {{{"NAZWISKO", txt("Nowy")}, {"TRESC", txt("nowa notatka")}}});
    fs::resize_file("prev/dorv12/SwiadPrc.dbt", c.cut);
    const std::string table = fileBytes("dorv12/SwiadPrc.dbf"), memo = fileBytes("dorv12/SwiadPrc.dbt");
    try {
      przenfir(kCkat);
      ADD_FAILURE() << "the cut memo was carried over";
    } catch (const platform::FailureError& e) {
      EXPECT_EQ(e.failure().kind, platform::FailureKind::Damaged);
      EXPECT_NE(e.failure().file.find("prev/dorv12/SwiadPrc.dbt"), std::string::npos) << e.failure().file;
    }
    EXPECT_EQ(fileBytes("dorv12/SwiadPrc.dbf"), table);
    EXPECT_EQ(fileBytes("dorv12/SwiadPrc.dbt"), memo);
    table::closeAll();
  }
}

TEST_F(TransferTest, MissingOldAbsencesEndWithMinus3BeforeTheNewOnesAreEmptied) {
  makeNewInstallation();
  makeOldFirm();
  fs::remove("prev/dorv12/zwolnien.dbf");
  makeTable("dorv12\\zwolnien", firmFields("zwolnien"), {{{"NAZWISKO", txt("Nowy")}}});

  przenfir(kCkat);

  EXPECT_EQ(shown("poprzedniej wersji"), 1);
  EXPECT_EQ(column("dorv12\\zwolnien", "NAZWISKO"), std::vector<std::string>{"Nowy"});
  EXPECT_EQ(column("dorv12\\wypzwol", "NAZWISKO"), std::vector<std::string>{"Stary"});
}

TEST_F(TransferTest, ExitWhileOpeningTheEmployeesEndsWithMinus3) {
  makeNewInstallation();
  makeOldFirm();
  auto holder = table::Table::open("dorv12\\baza", table::OpenMode::Exclusive);
  keys->pushKeys("w");  // Exit in the Retry/Exit question

  przenfir(kCkat);
  holder->close();

  EXPECT_EQ(shown("Brak dost"), 1);
  EXPECT_EQ(shown("poprzedniej wersji"), 1);
  EXPECT_EQ(column("dorv12\\sta_slow", "NAZWISKO"), std::vector<std::string>{"Stary"});
  EXPECT_TRUE(column("dorv12\\zlecone", "NAZWISKO").empty());
  EXPECT_EQ(screen::O_LICZ(), 1);
}

TEST_F(TransferTest, PrintMergeAppendsEachMissingDefinitionOnceAndOnlyForNewerNumbers) {
  struct Case {
    const char* what;
    std::vector<Record> office, firm;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"largest equal: nothing, even what is missing below", {print(1, 30), print(1, 40)}, {print(1, 40)}, {"1/40"}},
      {"one newer pair", {print(1, 40), print(1, 41)}, {print(1, 40)}, {"1/40", "1/41"}},
      {"a number missing for one workstation only",
       {print(1, 41), print(2, 41), print(2, 42), print(1, 41)},
       {print(1, 40), print(2, 41)},
       {"1/40", "2/41", "1/41", "2/42"}},
      {"empty firm table", {print(3, 1)}, {}, {"3/1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeTable("k_wydruk", firmFields("k_wydruk"), c.office);
    makeTable("dorv12\\k_wydruk", firmFields("k_wydruk"), c.firm);
    fs::remove("dorv12/k_wydruk.ntx");
    table::selectArea(2);
    dodnewrec("k_wydruk", "dorv12\\k_wydruk");
    EXPECT_EQ(table::currentArea(), 2);
    EXPECT_FALSE(table::areaUsed(2));
    EXPECT_FALSE(table::areaUsed(14));
    EXPECT_EQ(pairs("dorv12\\k_wydruk"), c.after);
    expectIndexFollowsTable("dorv12\\k_wydruk", "dorv12\\k_wydruk");
  }
}

TEST_F(TransferTest, PrintMergeRefusedOpenIsToldInTheAlertBoxAndChangesNothing) {
  makeTable("k_wydruk", firmFields("k_wydruk"), {print(1, 41)});
  makeTable("dorv12\\k_wydruk", firmFields("k_wydruk"), {print(1, 40)});
  auto holder = table::Table::open("dorv12\\k_wydruk", table::OpenMode::Exclusive);
  keys->pushKeys("w Enter");  // Exit, then Ok in the alert box
  table::selectArea(2);
  dodnewrec("k_wydruk", "dorv12\\k_wydruk");
  holder->close();
  EXPECT_EQ(shown("dorv12\\k_wydruk"), 1);
  EXPECT_EQ(table::currentArea(), 2);
  EXPECT_EQ(pairs("dorv12\\k_wydruk"), std::vector<std::string>{"1/40"});
}

TEST_F(TransferTest, ExportDirectoriesAreCopiedByNameWithTheirPlainFilesOnly) {
  makeNewInstallation();
  makeOldFirm();
  test_support::writeFile("prev/dorv12/HOMEBANK/przelewy.txt", "abc");
  test_support::writeFile("prev/dorv12/HOMEBANK/stare/ukryte.txt", "x");
  test_support::writeFile("prev/dorv12/ZUS2007/deklaracja.xml", "z");
  test_support::writeFile("prev/dorv12/nfz/plik.txt", "n");
  test_support::writeFile("prev/dorv12/EXCEL/lista.xls", "nowe");
  test_support::writeFile("dorv12/EXCEL/lista.xls", "stare dane");

  przenfir(kCkat);

  EXPECT_EQ(fileBytes("dorv12/HOMEBANK/przelewy.txt"), "abc");
  EXPECT_FALSE(fs::exists("dorv12/HOMEBANK/stare"));
  EXPECT_TRUE(fs::is_directory("dorv12/ZUS"));
  EXPECT_TRUE(fs::is_empty("dorv12/ZUS"));
  EXPECT_FALSE(fs::exists("dorv12/NFZ"));
  EXPECT_FALSE(fs::exists("dorv12/nfz"));
  EXPECT_EQ(fileBytes("dorv12/EXCEL/lista.xls"), "nowe");
}

// Only plain directories are export directories of the old firm: a link
// there is passed over. An export directory of the new firm that leads
// into the previous installation (its own old one, a deleted firm's) is
// never written: a box names it, and the other directories go on.
TEST_F(TransferTest, ExportDirectoriesThatAreLinks) {
  makeNewInstallation();
  makeOldFirm();
  const test_support::ScratchDir elsewhere("export_elsewhere", test_support::ScratchDir::kStayOutside);
  test_support::writeFile(elsewhere.str() + "/NFZ/plik.txt", "elsewhere");
  fs::create_directory_symlink(elsewhere.str() + "/NFZ", "prev/dorv12/NFZ");
  test_support::writeFile("prev/dorv12/ZUS/dekl.xml", "old zus");
  fs::create_directory_symlink(dir + "/prev/dorv12/ZUS", "dorv12/ZUS");
  test_support::writeFile("prev/dorv12/EXCEL/lista.xls", "new list");
  test_support::writeFile("prev/dorv9/EXCEL/lista.xls", "a deleted firm's list");
  fs::create_directory_symlink(dir + "/prev/dorv9/EXCEL", "dorv12/EXCEL");
  test_support::writeFile("prev/dorv12/HOMEBANK/przelewy.txt", "abc");
  keys->pushKeys("Enter Enter");

  przenfir(kCkat);

  EXPECT_FALSE(fs::exists("dorv12/NFZ"));
  EXPECT_EQ(fileBytes("prev/dorv12/ZUS/dekl.xml"), "old zus");
  EXPECT_EQ(fileBytes("prev/dorv9/EXCEL/lista.xls"), "a deleted firm's list");
  EXPECT_EQ(fileBytes("dorv12/HOMEBANK/przelewy.txt"), "abc");
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_NE(screens[0].find("Katalog dorv12\\ZUS"), std::string::npos);
  EXPECT_NE(screens[1].find("Katalog dorv12\\EXCEL"), std::string::npos);
  for (const std::string& box : screens) EXPECT_NE(box.find("prev\\"), std::string::npos);
  EXPECT_EQ(keys->scripted(), 0u);
}

// An export directory of the firm directory that is another directory (a
// link sideways or upwards, a mount point) is never written: a box names
// it, the other export directories go on, and every file outside the firm
// directory keeps its bytes, whatever directory it leads to.
TEST_F(TransferTest, ExportDirectoriesThatAreOtherDirectories) {
  makeNewInstallation();
  makeOldFirm();
  test_support::writeFile("prev/dorv12/ZUS/kedu.xml", "firm 12's declaration");
  test_support::writeFile("prev/dorv12/HOMEBANK/przelewy.txt", "abc");
  test_support::writeFile("dorv1/ZUS/kedu.xml", "firm 1's carried declaration");
  test_support::writeFile("prev/dorv1/ZUS/kedu.xml", "firm 1's old declaration");
  struct Case {
    const char* what;
    const char* to;  // from the office directory
    bool mount;      // a bind mount, else a symbolic link
  };
  const Case cases[] = {
      {"linked to another firm's export directory", "dorv1/ZUS", false},
      {"linked to another firm's directory", "dorv1", false},
      {"linked to the office directory", ".", false},
      {"another firm's old export directory mounted there", "prev/dorv1/ZUS", true},
      {"another firm's export directory mounted there", "dorv1/ZUS", true},
  };
  bool mountsRefused = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("dorv12/HOMEBANK");
    fs::remove_all("dorv12/ZUS");
    std::unique_ptr<test_support::BindMount> mounted;
    if (c.mount) {
      fs::create_directories("dorv12/ZUS");
      mounted = std::make_unique<test_support::BindMount>(dir + "/" + c.to, "dorv12/ZUS");
      if (!mounted->mounted()) {
        mountsRefused = true;
        continue;
      }
    } else {
      fs::create_directory_symlink(dir + "/" + c.to, "dorv12/ZUS");
    }
    auto outsideTheFirm = [&] {
      std::map<std::string, std::string> files = test_support::readTree(dir);
      std::erase_if(files, [](const auto& f) {
        return f.first.starts_with("dorv12/") || f.first == "zmiany.log" || f.first == "zro.ntx";
      });
      return files;
    };
    const std::map<std::string, std::string> before = outsideTheFirm();
    screens.clear();

    przenfir(kCkat);

    const std::map<std::string, std::string> after = outsideTheFirm();
    for (const auto& [name, bytes] : before) {
      auto it = after.find(name);
      EXPECT_TRUE(it != after.end() && it->second == bytes) << name << " changed or gone";
    }
    for (const auto& [name, bytes] : after) EXPECT_TRUE(before.contains(name)) << name << " written";
    EXPECT_EQ(shown("Katalog dorv12\\ZUS"), 1);
    EXPECT_EQ(screens.size(), 1u);
    EXPECT_EQ(fileBytes("dorv12/HOMEBANK/przelewy.txt"), "abc");
    if (!c.mount) fs::remove("dorv12/ZUS");
  }
  if (mountsRefused) GTEST_SKIP() << "bind mounts are refused here: their cases were not run";
}

TEST_F(TransferTest, ExportFileThatCannotBeCopiedGoesToTheFailureBoxWithRetry) {
  makeNewInstallation();
  makeOldFirm();
  fs::create_directories("prev/dorv12/NFZ");
  std::ofstream("prev/dorv12/NFZ/a.txt") << "a";
  fs::create_directories("dorv12/NFZ/a.txt");  // a directory where the copy must go
  std::optional<platform::FailureOptions> offered;
  auto previousHandler = platform::setFailureHandler([&](const platform::Failure&, platform::FailureOptions o) {
    offered = o;
    fs::remove("dorv12/NFZ/a.txt");  // the operator makes room, then Retry
    return platform::FailureAnswer::Retry;
  });
  przenfir(kCkat);
  platform::setFailureHandler(previousHandler);
  ASSERT_TRUE(offered.has_value());
  EXPECT_TRUE(offered->retry);
  EXPECT_EQ(fileBytes("dorv12/NFZ/a.txt"), "a");
}

TEST_F(TransferTest, PreviousInstallationThatIsThisOneEndsWithMinus3BeforeAnythingIsTouched) {
  makeNewInstallation();
  makeTable("dorv12\\k_wydruk", firmFields("k_wydruk"), {print(1, 10)});
  makeTable("dorv12\\baza", firmFields("baza"), {{{"NAZWISKO", txt("Nowy")}}});
  auto expectUntouched = [&] {
    EXPECT_EQ(shown("poprzedniej wersji"), 1);
    EXPECT_EQ(screen::O_LICZ(), 1);
    EXPECT_EQ(table::currentArea(), 7);
    EXPECT_FALSE(fs::exists("zmiany.log"));
    EXPECT_EQ(pairs("dorv12\\k_wydruk"), std::vector<std::string>{"1/10"});
    EXPECT_EQ(column("dorv12\\baza", "NAZWISKO"), std::vector<std::string>{"Nowy"});
  };
  for (const spellings::Spelling& sp : spellings::workingDirectorySpellings(dir)) {
    SCOPED_TRACE(sp.what);
    memvar::setPublic("KATBAZ1", memvar::Value::text(sp.katbaz1));
    screens.clear();
    keys->pushKeys("Enter");
    table::selectArea(7);
    przenfir(kCkat);
    expectUntouched();
  }

  // The previous installation elsewhere, but its firm directory is this
  // firm's directory under another name.
  SCOPED_TRACE("firm directory linked");
  memvar::setPublic("KATBAZ1", memvar::Value::text(spellings::padded("prev\\")));
  fs::remove_all("prev/dorv12");
  fs::create_directory_symlink(dir + "/dorv12", "prev/dorv12");
  screens.clear();
  keys->pushKeys("Enter");
  table::selectArea(7);
  przenfir(kCkat);
  expectUntouched();
}

TEST_F(TransferTest, OldFirmTableThatIsTheNewOneItselfEndsWithMinus3BeforeItIsEmptied) {
  makeNewInstallation();
  makeOldFirm();
  makeTable("dorv12\\baza", firmFields("baza"), {{{"NAZWISKO", txt("Nowy")}}});
  fs::remove("prev/dorv12/baza.dbf");
  fs::create_symlink(dir + "/dorv12/baza.dbf", "prev/dorv12/baza.dbf");
  keys->pushKeys("Enter");

  przenfir(kCkat);

  EXPECT_EQ(shown("poprzedniej wersji"), 1);
  EXPECT_EQ(column("dorv12\\baza", "NAZWISKO"), std::vector<std::string>{"Nowy"});
  EXPECT_EQ(column("dorv12\\sta_slow", "NAZWISKO"), std::vector<std::string>{"Stary"});  // steps before it done
}

TEST_F(TransferTest, MissingOfficeTemplateEndsTheStepWithMinus2BeforeTheFirmTableIsEmptied) {
  struct Case {
    const char* officeTemplate;
    const char* firmTable;
  };
  for (const Case& c : {Case{"k_wydruk", "k_wydruk"}, Case{"skladpla", "skladpla"}}) {
    SCOPED_TRACE(c.officeTemplate);
    makeNewInstallation();
    makeOldFirm();
    makeTable(std::string(kCkat) + c.firmTable, firmFields(c.firmTable), {{{"NAZWISKO", txt("Nowy")}}});
    fs::remove(std::string(c.officeTemplate) + ".dbf");
    screens.clear();
    keys->pushKeys("Enter");
    przenfir(kCkat);
    EXPECT_EQ(shown("instalacji"), 1);
    EXPECT_EQ(screens.size(), 1u);
    EXPECT_EQ(column(std::string(kCkat) + c.firmTable, "NAZWISKO"), std::vector<std::string>{"Nowy"});
    EXPECT_EQ(screen::O_LICZ(), 1);
  }
}

TEST_F(TransferTest, PayComponentsAreMergedByFieldName) {
  // A firm directory kept from before: its "skladpla" holds the fields in
  // another order than the office template, and in the second case one of
  // them under another kind (a number meeting a text, left blank as the
  // append leaves it) and fields that only one of them has.
  struct Case {
    const char* what;
    std::vector<Field> firm, office;
    std::vector<std::string> b;  // field B afterwards
  };
  const Case cases[] = {
      {"another order", {{"NAZWA", 'C', 20, 0}, {"B", 'C', 1, 0}, {"RODZAJ", 'C', 3, 0}},
       {{"RODZAJ", 'C', 3, 0}, {"NAZWA", 'C', 20, 0}, {"B", 'C', 1, 0}}, {"", "T"}},
      {"a number meeting a text",
       {{"B", 'N', 3, 0}, {"NAZWA", 'C', 20, 0}, {"STARE", 'C', 5, 0}, {"RODZAJ", 'C', 3, 0}},
       {{"RODZAJ", 'C', 3, 0}, {"NAZWA", 'C', 20, 0}, {"B", 'C', 1, 0}, {"NOWE", 'C', 5, 0}}, {"7", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool numeric = c.firm[0].type == 'N';
    makeNewInstallation();
    makeOldFirm();
    makeTable("dorv12\\skladpla", c.firm);
    makeTable("prev\\dorv12\\skladpla", c.firm,
              {{{"RODZAJ", txt("u01")}, {"NAZWA", txt("stara")}, {"B", numeric ? num(7) : txt("")}}});
    makeTable("skladpla", c.office,
              {{{"RODZAJ", txt("u01")}, {"NAZWA", txt("Zasadnicze")}, {"B", txt("N")}},
               {{"RODZAJ", txt("z08")}, {"NAZWA", txt("Dod:start szkoly")}, {"B", txt("T")}}});
    screens.clear();

    przenfir(kCkat);

    EXPECT_TRUE(screens.empty()) << screens.front();
    EXPECT_EQ(column("dorv12\\skladpla", "RODZAJ"), (std::vector<std::string>{"u01", "z08"}));
    EXPECT_EQ(column("dorv12\\skladpla", "NAZWA"), (std::vector<std::string>{"stara", "Dod:start szkoly"}));
    EXPECT_EQ(column("dorv12\\skladpla", "B"), c.b);
    auto t = table::Table::open("dorv12\\skladpla", table::OpenMode::Exclusive);
    t->attachIndex("dorv12\\skladpla");
    EXPECT_TRUE(t->seek("z08"));
    t->close();
  }
}

TEST_F(TransferTest, ExportFilesWhoseNamesHoldAPathAreLeftBehindAndToldOnce) {
  makeNewInstallation();
  makeOldFirm();
  // Legal names on this file system; on the office's they are paths.
  test_support::writeFile("prev/dorv12/ZUS/x\\..\\..\\..\\escape.txt", "e");
  test_support::writeFile("prev/dorv12/ZUS/dekl.xml", "z");
  test_support::writeFile("prev/dorv12/NFZ/a\\b.txt", "b");
  test_support::writeFile("prev/dorv12/NFZ/plik..txt", "p");
  keys->pushKeys("Enter");

  przenfir(kCkat);

  EXPECT_EQ(fileBytes("dorv12/ZUS/dekl.xml"), "z");
  EXPECT_EQ(fileBytes("dorv12/NFZ/plik..txt"), "p");
  EXPECT_EQ(shown("Nie przenios"), 1);
  EXPECT_EQ(screens.size(), 1u);
  // Nothing written outside the two directories, nothing under the odd names.
  std::vector<std::string> written;
  for (const auto& e : fs::recursive_directory_iterator("dorv12"))
    if (e.is_regular_file() && e.path().parent_path() != "dorv12") written.push_back(e.path().string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"dorv12/NFZ/plik..txt", "dorv12/ZUS/dekl.xml"}));
  for (const char* escaped : {"escape.txt", "../escape.txt", "dorv12/escape.txt", "dorv12/ZUS/escape.txt"})
    EXPECT_FALSE(fs::exists(escaped)) << escaped;
}

// Files that the transfer writes, found as links where it expects files of
// its own: a symbolic link of a table, its memo or index file, a monthly
// table, an export file or the office's log, leading to another firm's
// file, the previous installation's or one outside both, and a file that
// has another name in the previous installation. The name gets a file of
// its own holding what the transfer writes there; what a link leads to,
// and the other name, keep their bytes, and so does every other file
// outside the firm directory. The firm is carried, with no box.
TEST_F(TransferTest, FilesThatAreLinksGetFilesOfTheirOwn) {
  struct Case {
    const char* what;
    const char* name;  // from the office directory
    const char* to;    // what it leads to, or its other name
    bool hard;         // a hard link, else a symbolic one
    std::function<void()> expectCarried;
  };
  const std::string log = std::string(kFirmLog) + "prev\\dorv12\\lum0701      1->     1\r\n";
  auto stary = [](const char* table) {
    return [table] { EXPECT_EQ(column(table, "NAZWISKO"), std::vector<std::string>{"Stary"}) << table; };
  };
  const Case cases[] = {
      {"a table linked to another firm's table", "dorv12/baza.dbf", "dorv1/baza.dbf", false, stary("dorv12\\baza")},
      {"a memo file linked to another firm's old one", "dorv12/wzswiad.dbt", "prev/dorv1/wzswiad.dbt", false,
       [] { EXPECT_EQ(column("dorv12\\wzswiad", "TRESC"), std::vector<std::string>{"stara tresc"}); }},
      {"a monthly table linked outside both installations", "dorv12/lum0701.dbf", "poza/lum0701.dbf", false,
       stary("dorv12\\lum0701")},
      {"an index file the print merge keeps up, linked to another firm's", "dorv12/k_wydruk.ntx",
       "dorv1/k_wydruk.ntx", false, [] { expectIndexFollowsTable("dorv12\\k_wydruk", "dorv12\\k_wydruk"); }},
      {"an export file linked to another firm's", "dorv12/ZUS/kedu.xml", "dorv1/ZUS/kedu.xml", false,
       [] { EXPECT_EQ(fileBytes("dorv12/ZUS/kedu.xml"), "firm 12's declaration"); }},
      {"the office's log linked to the previous installation's", "zmiany.log", "prev/zmiany.log", false,
       [&] { EXPECT_EQ(fileBytes("zmiany.log"), log); }},
      {"the office's log that has another name in the previous installation", "zmiany.log", "prev/zmiany.log", true,
       [&] { EXPECT_EQ(fileBytes("zmiany.log"), log); }},
      {"an export file that has another name in the previous installation", "dorv12/ZUS/kedu.xml",
       "prev/dorv12/ZUS/kedu.xml", true, [] { EXPECT_EQ(fileBytes("dorv12/ZUS/kedu.xml"), "firm 12's declaration"); }},
  };
  auto outsideTheFirm = [&] {
    std::map<std::string, std::string> files = test_support::readTree(dir);
    std::erase_if(files, [](const auto& f) {
      return f.first.starts_with("dorv12/") || f.first == "zmiany.log" || f.first == "zro.ntx";
    });
    return files;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    for (const char* d : {"dorv12/ZUS", "prev/dorv12", "dorv1", "prev/dorv1", "poza"}) fs::create_directories(d);
    makeNewInstallation();
    makeOldFirm();
    makeTable("prev\\dorv12\\wzswiad", firmFields("wzswiad"), {{{"TRESC", txt("stara tresc")}}});
    makeTable("prev\\dorv12\\lum0701", monthlyFields(), {{{"NAZWISKO", txt("Stary")}}});
    fs::remove("prev/dorv12/k_wydruk.dbf");  // the firm's k_wydruk is not refilled: only the merge writes it
    makeTable("k_wydruk", firmFields("k_wydruk"), {print(1, 10), print(1, 11)});
    makeTable("dorv12\\k_wydruk", firmFields("k_wydruk"), {print(1, 10)});
    test_support::writeFile("prev/dorv12/ZUS/kedu.xml", "firm 12's declaration");
    // Another firm's files, carried and old, the previous installation's
    // log, and a file outside both installations.
    makeTable("dorv1\\baza", firmFields("baza"), {{{"NAZWISKO", txt("Firma 1")}}});
    makeTable("dorv1\\k_wydruk", firmFields("k_wydruk"), {print(1, 10)});
    auto k = table::Table::open("dorv1\\k_wydruk", table::OpenMode::Exclusive);
    k->buildIndex("dorv1\\k_wydruk", "str(stacja,3) + str(wydruk,3)");
    k->close();
    test_support::writeFile("dorv1/ZUS/kedu.xml", "firm 1's carried declaration");
    makeTable("prev\\dorv1\\wzswiad", firmFields("wzswiad"), {{{"TRESC", txt("firm 1's old text")}}});
    test_support::writeFile("prev/zmiany.log", "the previous installation's log");
    makeTable("poza\\lum0701", monthlyFields(), {{{"NAZWISKO", txt("poza")}}});
    fs::remove(c.name);
    if (c.hard)
      fs::create_hard_link(c.to, c.name);
    else
      fs::create_symlink(dir + "/" + c.to, c.name);
    const std::map<std::string, std::string> before = outsideTheFirm();
    screens.clear();

    przenfir(kCkat);

    EXPECT_TRUE(screens.empty()) << screens.front();
    EXPECT_FALSE(fs::is_symlink(c.name));
    EXPECT_TRUE(fs::is_regular_file(c.name));
    EXPECT_FALSE(fs::equivalent(c.name, c.to));
    c.expectCarried();
    const std::map<std::string, std::string> after = outsideTheFirm();
    for (const auto& [name, bytes] : before) {
      auto it = after.find(name);
      EXPECT_TRUE(it != after.end() && it->second == bytes) << name << " changed or gone";
    }
    for (const auto& [name, bytes] : after) EXPECT_TRUE(before.contains(name)) << name << " written";
  }
}

// An old table whose header counts fewer records than follow it (none, or
// a count left behind by a writer that appended since) is carried with
// every record it holds, as the conversion reads it.
TEST_F(TransferTest, OldTablesWhoseHeaderCountsTooFewRecordsAreCarriedWhole) {
  makeNewInstallation();
  makeOldFirm();
  const std::vector<Record> three = {
      {{"NAZWISKO", txt("Adam")}}, {{"NAZWISKO", txt("Beata")}}, {{"NAZWISKO", txt("Celina")}}};
  struct Case {
    const char* table;
    char count;  // what the header counts
  };
  const Case cases[] = {{"baza", 0}, {"pit11", 1}};
  for (const Case& c : cases) {
    const std::string old = "prev/dorv12/" + std::string(c.table) + ".dbf";
    makeTable("prev\\dorv12\\" + std::string(c.table), firmFields(c.table), three);
    std::fstream f(old, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4);
    f.write(std::string{c.count, 0, 0, 0}.data(), 4);
    f.close();
    ASSERT_EQ(fileBytes(old)[4], c.count);
  }

  przenfir(kCkat);

  EXPECT_TRUE(screens.empty()) << screens.front();
  for (const Case& c : cases)
    EXPECT_EQ(column(kCkat + std::string(c.table), "NAZWISKO"), (std::vector<std::string>{"Adam", "Beata", "Celina"}))
        << c.table;
}

}  // namespace
}  // namespace transfer::testing

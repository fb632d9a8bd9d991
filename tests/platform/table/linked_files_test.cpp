// A table, memo or index file that has a second name (a snapshot made with
// "cp -al") keeps its bytes under that name whatever an exclusive user does
// through the first one; the first name gets the change.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/fault.h"
#include "platform/runtime/strings.h"
#include "platform/table/dbf.h"
#include "tests/platform/table/table_fixture.h"

namespace platform::table {
namespace {

namespace stdfs = std::filesystem;
using fs::testing::Call;
using fs::testing::Fault;
using fs::testing::Faults;

constexpr const char* kFiles[] = {"t.dbf", "t.dbt", "t.ntx"};

class LinkedFilesTest : public testing::TableDir {
 protected:
  // "t": three records with memo texts and an index on NAZWA; "snap.*" the
  // second names of its three files.
  void SetUp() override {
    Table::create(at("t"), fields());
    {
      auto t = Table::open(at("t"), OpenMode::Exclusive);
      for (const char* name : {"Adam", "Beata", "Celina"}) {
        t->appendBlank();
        t->setText("nazwa", name);
        t->setText("tekst", std::string("notatka ") + name);
      }
      t->buildIndex(at("t"), "nazwa");
      t->close();
    }
    Table::create(at("zrodlo"), fields());
    {
      auto z = Table::open(at("zrodlo"), OpenMode::Exclusive);
      z->appendBlank();
      z->setText("nazwa", "Zenon");
      z->setText("tekst", "z innego zbioru");
      z->close();
    }
    for (const char* f : kFiles) {
      stdfs::create_hard_link(at(f), at(std::string("snap") + (f + 1)));
      before_[f] = bytes(f);
    }
  }

  static std::vector<Field> fields() { return {{"nr", 'N', 4, 0}, {"nazwa", 'C', 20, 0}, {"tekst", 'M', 10, 0}}; }

  std::unique_ptr<Table> openWithIndex() {
    auto t = Table::open(at("t"), OpenMode::Exclusive);
    t->attachIndex(at("t"));
    return t;
  }

  // NAZWA of the records of "t" in index order; none: the table is empty
  // (a new table, which has no index file).
  void expectNames(const std::vector<std::string>& expected) {
    auto t = Table::open(at("t"), OpenMode::Exclusive);
    if (expected.empty()) {
      EXPECT_EQ(t->recordCount(), 0u);
      return;
    }
    t->attachIndex(at("t"));
    std::vector<std::string> names;
    for (t->goTop(); !t->eof(); t->skip()) names.push_back(runtime::rtrim(t->text("nazwa")));
    EXPECT_EQ(names, expected);
  }

  void expectSnapshotKept() {
    for (const char* f : kFiles) EXPECT_EQ(bytes(std::string("snap") + (f + 1)), before_[f]) << f;
  }

  std::map<std::string, std::string> before_;
};

TEST_F(LinkedFilesTest, EveryChangeOfAnExclusiveUserLeavesTheOtherNameAsItWas) {
  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> names;  // NAZWA of the records afterwards, in index order
    std::vector<const char*> changedFiles;
  };
  const Case cases[] = {
      {"a record appended",
       [this] {
         auto t = openWithIndex();
         t->appendBlank();
         t->setText("nazwa", "Aaron");
         t->setText("tekst", "nowa notatka");
         t->close();
       },
       {"Aaron", "Adam", "Beata", "Celina"},
       {"t.dbf", "t.dbt", "t.ntx"}},
      {"a key field changed",
       [this] {
         auto t = openWithIndex();
         t->setOrder(0);
         t->goTop();
         t->setText("nazwa", "Zofia");
         t->close();
       },
       {"Beata", "Celina", "Zofia"},
       {"t.dbf", "t.ntx"}},
      {"a memo text changed",
       [this] {
         auto t = Table::open(at("t"), OpenMode::Exclusive);
         t->setText("tekst", "inna notatka");
         t->close();
       },
       {"Adam", "Beata", "Celina"},
       {"t.dbf", "t.dbt"}},
      {"a record deleted and the table packed",
       [this] {
         auto t = openWithIndex();
         t->markDeleted();
         t->pack();
         t->close();
       },
       {"Beata", "Celina"},
       {"t.dbf", "t.ntx"}},
      {"the table emptied",
       [this] {
         auto t = openWithIndex();
         t->zap();
         t->close();
       },
       {},
       {"t.dbf", "t.dbt", "t.ntx"}},
      {"the table refilled from another",
       [this] {
         auto t = openWithIndex();
         t->refillFrom(at("zrodlo"));
         t->close();
       },
       {"Zenon"},
       {"t.dbf", "t.dbt", "t.ntx"}},
      {"the table made anew",
       [this] { Table::create(at("t"), fields()); },
       {},
       {"t.dbf", "t.dbt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    for (const auto& e : stdfs::directory_iterator(dir_)) stdfs::remove(e.path());
    SetUp();
    c.change();
    expectSnapshotKept();
    for (const char* f : c.changedFiles) {
      EXPECT_NE(bytes(f), before_[f]) << f << " not changed";
      EXPECT_EQ(stdfs::hard_link_count(at(f)), 1u) << f;
    }
    // The first name holds the change.
    expectNames(c.names);
  }
}

// Names that are symbolic links ("t.*" leading to "elsewhere/t.*"): an
// exclusive user that asked for files of its own (replaceLinks) changes a
// copy under each link's name that it writes, and what the links lead to
// keeps its bytes; a new table made over a link takes the link's name.
TEST_F(LinkedFilesTest, ALinkGetsAFileOfItsOwnForAUserThatAsks) {
  auto own = [this](bool withIndex) {
    auto t = withIndex ? openWithIndex() : Table::open(at("t"), OpenMode::Exclusive);
    t->replaceLinks();
    return t;
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> names;  // NAZWA of the records afterwards, in index order
    std::vector<const char*> owned;  // the names that are files of their own afterwards
  };
  const Case cases[] = {
      {"a record appended",
       [&] {
         auto t = own(true);
         t->appendBlank();
         t->setText("nazwa", "Aaron");
         t->setText("tekst", "nowa notatka");
         t->close();
       },
       {"Aaron", "Adam", "Beata", "Celina"},
       {"t.dbf", "t.dbt", "t.ntx"}},
      {"a key field changed",
       [&] {
         auto t = own(true);
         t->setOrder(0);
         t->goTop();
         t->setText("nazwa", "Zofia");
         t->close();
       },
       {"Beata", "Celina", "Zofia"},
       {"t.dbf", "t.dbt", "t.ntx"}},
      {"a record deleted and the table packed",
       [&] {
         auto t = own(true);
         t->markDeleted();
         t->pack();
         t->close();
       },
       {"Beata", "Celina"},
       {"t.dbf", "t.dbt", "t.ntx"}},
      {"the table refilled from another",
       [&] {
         auto t = own(true);
         t->refillFrom(at("zrodlo"));
         t->close();
       },
       {"Zenon"},
       {"t.dbf", "t.dbt", "t.ntx"}},
      {"the table made anew", [this] { Table::create(at("t"), fields()); }, {}, {"t.dbf", "t.dbt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    for (const auto& e : stdfs::directory_iterator(dir_)) stdfs::remove_all(e.path());
    SetUp();
    stdfs::create_directory(at("elsewhere"));
    for (const char* f : kFiles) {
      stdfs::remove(at(std::string("snap") + (f + 1)));
      stdfs::rename(at(f), at(std::string("elsewhere/") + f));
      stdfs::create_symlink(at(std::string("elsewhere/") + f), at(f));
    }
    c.change();
    for (const char* f : kFiles) {
      EXPECT_EQ(bytes(std::string("elsewhere/") + f), before_[f]) << f;
      EXPECT_EQ(stdfs::is_symlink(at(f)), std::find(c.owned.begin(), c.owned.end(), f) == c.owned.end()) << f;
    }
    expectNames(c.names);
  }
}

// A new table made over links that lead nowhere takes their names: no file
// is made where they lead.
TEST_F(LinkedFilesTest, ATableMadeOverLinksThatLeadNowhereMakesNothingThere) {
  for (const char* f : {"n.dbf", "n.dbt"}) stdfs::create_symlink(at(std::string("nowhere/") + f), at(f));
  stdfs::create_directory(at("nowhere"));
  Table::create(at("n"), fields());
  EXPECT_TRUE(stdfs::is_empty(at("nowhere")));
  for (const char* f : {"n.dbf", "n.dbt"}) EXPECT_FALSE(stdfs::is_symlink(at(f))) << f;
  EXPECT_EQ(Table::open(at("n"), OpenMode::Exclusive)->recordCount(), 0u);
}

// A shared user writes into the one file that other users hold open too:
// its change reaches every name.
TEST_F(LinkedFilesTest, ASharedUserWritesIntoTheFileItShares) {
  auto t = Table::open(at("t"), OpenMode::Shared);
  ASSERT_TRUE(t->lockRecord());
  t->setText("nazwa", "Zofia");
  t->close();
  EXPECT_EQ(bytes("snap.dbf"), bytes("t.dbf"));
  EXPECT_EQ(stdfs::hard_link_count(at("t.dbf")), 2u);
}

// A copy that cannot be made (a full disk) is a write failure naming the
// table, with both names as they were.
TEST_F(LinkedFilesTest, ACopyThatCannotBeMadeChangesNothing) {
  auto t = Table::open(at("t"), OpenMode::Exclusive);
  {
    Faults full({Fault{Call::Write, 1, ENOSPC, false, true}});
    const auto failure = testing::failureOf([&] { t->appendBlank(); });
    EXPECT_EQ(failure, FailureKind::Write);
  }
  t.reset();
  for (const char* f : kFiles) {
    EXPECT_EQ(bytes(f), before_[f]) << f;
    EXPECT_EQ(stdfs::hard_link_count(at(f)), 2u) << f;
  }
  EXPECT_FALSE(stdfs::exists(at(".t.dbf.new")));
}

}  // namespace
}  // namespace platform::table

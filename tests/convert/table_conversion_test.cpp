// The per-table conversion and the replacement of a table's files, on a
// small table made for each case.
#include "convert/table_conversion.h"

#include <gtest/gtest.h>

#include <fstream>

#include "convert/conversion_run.h"
#include "convert/journal.h"
#include "convert/table_state.h"
#include "platform/table/dbf.h"
#include "platform/table/ntx.h"
#include "platform/table/ntx_check.h"
#include "platform/table/rewrite.h"
#include "platform/table/workarea.h"
#include "tests/convert/convert_fixture.h"
#include "text/textcode.h"

namespace convert::testing {
namespace {

using table::Field;
using table::OpenMode;
using table::Table;

// "Łódź" and "Żółć" in Mazovia and in code page 852.
const std::string kLodzMazovia = "\x9C\xA2" "d\xA6";
const std::string kLodz852 = "\x9D\xA2" "d\xAB";
const std::string kZolcMazovia = "\xA1\xA2\x92\x8D";
const std::string kZolc852 = "\xBD\xA2\x88\x86";

std::string padded(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

constexpr ConvField kList[] = {
    {"Nazwa", false}, {"Kod", true}, {"Nr", true}, {"Brak", false}, {"Opis", false}, {"Znak", true},
};

class TableConversionTest : public ConvertTest {
 protected:
  void SetUp() override {
    ConvertTest::SetUp();
    Table::create("probe", {{"NAZWA", 'C', 12}, {"KOD", 'C', 12}, {"NR", 'N', 4}, {"UWAGI", 'C', 10},
                            {"OPIS", 'M', 10}, {"TRESC", 'M', 10}, {"ZNAK", 'M', 10}});
    auto t = Table::open("probe", OpenMode::Exclusive);
    struct Row {
      std::string nazwa, kod, opis, znak;
      int nr;
      bool deleted;
    } rows[] = {
        {" " + kLodzMazovia, text::inkodp("  " + kZolcMazovia + " Ab", 1), "\r\n " + kZolcMazovia + " ", text::inkodp(kLodzMazovia, 1), 7, false},
        {kLodzMazovia, text::inkodp(kLodzMazovia, 1), kLodzMazovia, "", 3, true},
        {"", "", "", "", 5, false},
    };
    for (const Row& r : rows) {
      t->appendBlank();
      t->setText("NAZWA", r.nazwa);
      t->setText("KOD", r.kod);
      t->setNumber("NR", r.nr);
      t->setText("UWAGI", kZolcMazovia);
      t->setText("OPIS", r.opis);
      t->setText("TRESC", kZolcMazovia);
      t->setText("ZNAK", r.znak);
      if (r.deleted) t->markDeleted();
    }
    t->close();
    oldDbt = fileBytes("probe.dbt");
    oldDbf = fileBytes("probe.dbf");
  }

  TableJob job() {
    TableJob j;
    j.name = "probe";
    j.fields = kList;
    j.indexes = {{"probe", "duzep(kod)"}, {"probenr", "nr"}};
    return j;
  }

  std::string oldDbt, oldDbf;
};

TEST_F(TableConversionTest, ConvertsListedTextOfLiveRecordsAndNothingElse) {
  table::selectArea(5);
  ConversionRun run;
  convertTable(run, job());
  EXPECT_FALSE(table::areaUsed(5));
  EXPECT_EQ(table::currentArea(), 5);

  auto t = Table::open("probe", OpenMode::ReadOnly);
  table::settings().hideDeleted = false;
  t->goTo(1);
  // Plain: trimmed (the leading blank dropped), letters moved, padded.
  EXPECT_EQ(t->text("NAZWA"), padded(kLodz852, 12));
  // Coded: decoded under Mazovia, trimmed, encoded under 852.
  EXPECT_EQ(t->text("KOD"), padded(text::inkodp(kZolc852 + " Ab", 2), 12));
  EXPECT_EQ(t->text("NR"), "   7");  // listed, but a number: left alone
  EXPECT_EQ(t->text("UWAGI"), padded(kZolcMazovia, 10));
  EXPECT_EQ(t->text("OPIS"), kZolc852);                       // memo: trimmed, no blanks added
  EXPECT_EQ(t->text("TRESC"), kZolcMazovia);                  // unlisted memo
  EXPECT_EQ(t->text("ZNAK"), text::inkodp(kLodz852, 2));     // coded memo

  t->goTo(2);  // deleted: Mazovia as it was
  EXPECT_TRUE(t->deleted());
  EXPECT_EQ(t->text("NAZWA"), padded(kLodzMazovia, 12));
  EXPECT_EQ(t->text("KOD"), padded(text::inkodp(kLodzMazovia, 1), 12));
  EXPECT_EQ(t->text("OPIS"), kLodzMazovia);

  t->goTo(3);
  EXPECT_EQ(t->text("NAZWA"), std::string(12, ' '));
  EXPECT_EQ(t->text("OPIS"), "");
  EXPECT_EQ(std::string(t->raw(t->fieldIndex("OPIS"))), std::string(10, ' '));

  // The header is the old one byte for byte; the memo file keeps every old
  // block and gains the new memos after them.
  std::string dbf = fileBytes("probe.dbf"), dbt = fileBytes("probe.dbt");
  EXPECT_EQ(dbf.substr(0, 32), oldDbf.substr(0, 32));
  EXPECT_EQ(dbf.size(), oldDbf.size());
  ASSERT_GT(dbt.size(), oldDbt.size());
  EXPECT_EQ(dbt.substr(4, oldDbt.size() - 4), oldDbt.substr(4));

  // Both index files, with their key texts, over every record.
  table::NtxCheck kod = table::checkNtx("probe.ntx");
  EXPECT_EQ(kod.problem, "");
  EXPECT_EQ(kod.keys, 3u);
  EXPECT_EQ(table::NtxIndex::open("probe.ntx", table::NtxAccess::ReadOnly)->keyText(), "duzep(kod)");
  table::NtxCheck nr = table::checkNtx("probenr.ntx");
  ASSERT_EQ(nr.items.size(), 3u);
  EXPECT_EQ(nr.items[0].second, 2u);  // 3, 5, 7
  EXPECT_EQ(nr.items[1].second, 3u);
  EXPECT_EQ(nr.items[2].second, 1u);

  EXPECT_FALSE(fs::exists("probe.dbf.new"));
  EXPECT_FALSE(fs::exists("probe.dbt.new"));
}

TEST_F(TableConversionTest, AnEmptyTableStillGetsItsIndexFiles) {
  Table::create("empty", {{"NAZWA", 'C', 20}, {"NR", 'N', 4}});
  TableJob j;
  j.name = "empty";
  j.fields = kList;
  j.indexes = {{"empty", "duzep(nazwa)"}, {"emptynr", "str(nr,4)"}};
  std::string before = fileBytes("empty.dbf");
  ConversionRun run;
  convertTable(run, j);
  EXPECT_EQ(fileBytes("empty.dbf"), before);
  EXPECT_EQ(table::checkNtx("empty.ntx").keys, 0u);
  EXPECT_EQ(table::NtxIndex::open("emptynr.ntx", table::NtxAccess::ReadOnly)->keyText(), "str(nr,4)");
}

TEST_F(TableConversionTest, AKeyTextTheTableCannotEvaluateStopsBeforeAnythingChanges) {
  TableJob j = job();
  j.indexes.push_back({"probex", "duzep(nieznane)"});
  ConversionRun run;
  EXPECT_THROW(convertTable(run, j), platform::FailureError);
  table::closeAll();
  EXPECT_EQ(fileBytes("probe.dbf"), oldDbf);
  EXPECT_EQ(fileBytes("probe.dbt"), oldDbt);
  EXPECT_FALSE(fs::exists("probe.dbf.new"));
}

// Taken over from its exclusive open, the old table stays held by the
// rewrite, and the new table file is held from its creation: at the moment
// it takes the table's name, and after it, nobody else can open the table
// until the rewrite is gone. A rewrite given up leaves no new file.
TEST_F(TableConversionTest, ATakenOverTableStaysHeldByTheRewrite) {
  auto refused = [] {
    try {
      Table::open("probe", OpenMode::Shared);
      return false;
    } catch (const table::SharingConflict&) {
      return true;
    }
  };
  auto old = Table::open("probe", OpenMode::Exclusive);
  auto rewrite = table::TableRewrite::takeOver(*old);
  old.reset();
  EXPECT_TRUE(refused());
  rewrite->pass([](char*, uint32_t, uint32_t) {});
  EXPECT_TRUE(refused());
  rewrite.reset();
  EXPECT_FALSE(refused());
  EXPECT_FALSE(fs::exists("probe.dbf.new"));
  EXPECT_FALSE(fs::exists("probe.dbt.new"));
  EXPECT_EQ(fileBytes("probe.dbf"), oldDbf);

  old = Table::open("probe", OpenMode::Exclusive);
  rewrite = table::TableRewrite::takeOver(*old);
  old.reset();
  rewrite->pass([](char*, uint32_t, uint32_t) {});
  rewrite->flush();
  rewrite->replace([&] { EXPECT_TRUE(refused()); });
  EXPECT_TRUE(refused());
  rewrite.reset();
  EXPECT_FALSE(refused());
}

TEST_F(TableConversionTest, NewFilesLeftBehindAreTakenUpOnlyOnceComplete) {
  auto old = Table::open("probe", OpenMode::Exclusive);
  RecordConverter converter(old->layout(), kList);
  auto takeOver = [&] {
    auto t = Table::open("probe", OpenMode::Exclusive);
    return table::TableRewrite::takeOver(*t);
  };
  auto convertInto = [&](table::TableRewrite& r) {
    r.pass([&](char* records, uint32_t, uint32_t n) { converter.convert(records, n, r.recordLength(), &r); });
  };

  // Not flushed: the files go with the object, as if never made.
  old.reset();
  {
    auto r = takeOver();
    convertInto(*r);
  }
  EXPECT_FALSE(fs::exists("probe.dbf.new"));
  EXPECT_FALSE(fs::exists("probe.dbt.new"));

  // Flushed and then given up: the files stay for whoever recorded them.
  {
    auto r = takeOver();
    convertInto(*r);
    r->flush();
  }
  old = Table::open("probe", OpenMode::Exclusive);
  EXPECT_TRUE(fs::exists("probe.dbf.new"));
  const std::string newDbf = fileBytes("probe.dbf.new"), newDbt = fileBytes("probe.dbt.new");

  // Half replaced (the memo file only): resumed, the table file follows.
  ASSERT_EQ(::rename("probe.dbt.new", "probe.dbt"), 0);
  auto r = table::TableRewrite::resume(*old);
  ASSERT_TRUE(r);
  uint32_t seen = 0;
  r->scan([&](char*, uint32_t, uint32_t n) { seen += n; });
  EXPECT_EQ(seen, 3u);
  r->replace();
  r.reset();
  EXPECT_EQ(fileBytes("probe.dbf"), newDbf);
  EXPECT_EQ(fileBytes("probe.dbt"), newDbt);
  EXPECT_FALSE(table::TableRewrite::resume(*old));
}

// In the driver's run a converted table is held until its group is put in
// place. A run that ends before (a failure it does not handle) forgets the
// group: the old files stay, the new ones go, nothing is recorded and the
// table is free again.
TEST_F(TableConversionTest, ARunEndedBeforeItsGroupIsPutInPlaceLeavesTheOldTable) {
  {
    ConversionRun run(Journal::open({}), dir + "/zapas");
    table::selectArea(5);
    convertTable(run, job());
    EXPECT_FALSE(table::areaUsed(5));
    EXPECT_TRUE(fs::exists("probe.dbf.new"));
    EXPECT_THROW(Table::open("probe", OpenMode::Shared), table::SharingConflict);  // held by the group
  }
  EXPECT_TRUE(fileBytes("probe.dbf") == oldDbf);
  EXPECT_TRUE(fileBytes("probe.dbt") == oldDbt);
  EXPECT_FALSE(fs::exists("probe.dbf.new"));
  EXPECT_FALSE(fs::exists("probe.dbt.new"));
  EXPECT_FALSE(fs::exists("zapas"));
  EXPECT_FALSE(Journal::open({})->intended("probe"));
  EXPECT_TRUE(Table::open("probe", OpenMode::Exclusive));
}

// The state a table is found in comes from the journal and the files beside
// it; the files it takes up for the caller are held by the rewrite it
// returns.
TEST_F(TableConversionTest, TheStateOfATableComesFromTheJournalAndTheFilesBesideIt) {
  enum class Entry { NoJournal, None, Intent, Done };
  struct Case {
    const char* what;
    Entry entry;
    bool newTable, newMemo;  // new files beside the old ones
    bool memoRenamed;        // the new memo file under the old name already
    TableState state;
  } cases[] = {
      {"outside the driver", Entry::NoJournal, true, true, false, TableState::Untouched},
      {"no entry, new files of an unfinished pass", Entry::None, true, true, false, TableState::Untouched},
      {"intent, both new files", Entry::Intent, true, true, false, TableState::IntentRecorded},
      {"intent, the memo file renamed", Entry::Intent, true, false, true, TableState::IntentRecorded},
      {"intent, both renamed", Entry::Intent, false, false, true, TableState::PutInPlace},
      {"intent, a new memo file alone", Entry::Intent, false, true, false, TableState::PutInPlace},
      {"done", Entry::Done, false, false, true, TableState::Done},
      {"done, new files beside", Entry::Done, true, true, false, TableState::Done},
  };
  const std::string newDbf = oldDbf, newDbt = oldDbt + "nowe bloki";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(std::string(kJournalFile));
    writeFile("probe.dbf", oldDbf);
    writeFile("probe.dbt", c.memoRenamed ? newDbt : oldDbt);
    fs::remove("probe.dbf.new");
    fs::remove("probe.dbt.new");
    if (c.newTable) writeFile("probe.dbf.new", newDbf);
    if (c.newMemo) writeFile("probe.dbt.new", newDbt);
    {
      std::unique_ptr<ConversionRun> run;
      if (c.entry == Entry::NoJournal) {
        run = std::make_unique<ConversionRun>();
      } else {
        auto journal = Journal::open({});
        if (c.entry == Entry::Intent) journal->recordIntent({"probe", {}});
        if (c.entry == Entry::Done) journal->recordDone("probe");
        run = std::make_unique<ConversionRun>(std::move(journal), dir + "/zapas");
      }
      auto t = Table::open("probe", OpenMode::Exclusive);
      FoundTable found = findTableState(*run, "probe", *t);
      EXPECT_EQ(found.state, c.state);
      EXPECT_EQ(found.resumed != nullptr, c.state == TableState::IntentRecorded);
      if (found.resumed) {
        EXPECT_EQ(found.resumed->recordCount(), 3u);
        found.resumed->replace();
      }
    }
    // What it took up, or a new memo file found alone, is in place now; new
    // files it has no use for are left to the conversion to write over.
    const bool taken = c.state == TableState::IntentRecorded || (c.state == TableState::PutInPlace && c.newMemo);
    EXPECT_TRUE(fileBytes("probe.dbt") == (taken || c.memoRenamed ? newDbt : oldDbt));
    EXPECT_EQ(fs::exists("probe.dbf.new"), c.newTable && !taken);
    EXPECT_EQ(fs::exists("probe.dbt.new"), c.newMemo && !taken);
  }
}

}  // namespace
}  // namespace convert::testing

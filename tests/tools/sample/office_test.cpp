#include "tools/sample/office.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "convert/firm_tables.h"
#include "convert/maz2lat.h"
#include "convert/monthly_tables.h"
#include "convert/office_tables.h"
#include "platform/memvar/memfile.h"
#include "platform/memvar/store.h"
#include "platform/table/dbf.h"
#include "platform/table/key_expr.h"
#include "tests/support/scratch_dir.h"
#include "text/key_functions.h"
#include "text/textcode.h"
#include "tools/sample/expect.h"
#include "tools/sample/polish.h"
#include "tools/sample/records.h"

namespace sample {
namespace {

namespace fs = std::filesystem;
namespace table = platform::table;

using test_support::ScratchDir;

std::string fileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::unique_ptr<table::Table> openTable(const std::string& dir, const std::string& name) {
  return table::Table::open(dir + "/" + name, table::OpenMode::ReadOnly);
}

// One office of the default options, written once for the whole suite.
class GeneratedOffice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new ScratchDir("sampleoffice", ScratchDir::kStayOutside);
    dir_ = new std::string(scratch_->str());
    plan_ = new OfficePlan(makeOffice(*dir_));
  }
  static void TearDownTestSuite() {
    delete scratch_;
    delete dir_;
    delete plan_;
  }
  static const std::string& dir() { return *dir_; }
  static const OfficePlan& plan() { return *plan_; }

  static ScratchDir* scratch_;
  static std::string* dir_;
  static OfficePlan* plan_;
};
ScratchDir* GeneratedOffice::scratch_ = nullptr;
std::string* GeneratedOffice::dir_ = nullptr;
OfficePlan* GeneratedOffice::plan_ = nullptr;

TEST_F(GeneratedOffice, ReadsBackThroughTheEngineAsPlanned) {
  auto problems = expectSource(dir(), plan());
  EXPECT_TRUE(problems.empty()) << describe(problems);
  // Before a conversion the converted expectation must not hold.
  EXPECT_FALSE(expectConverted(dir(), plan()).empty());
}

TEST_F(GeneratedOffice, FirmListHoldsNumbersOutOfOrderAndADeletedFirm) {
  auto t = openTable(dir(), "bazza");
  std::vector<std::pair<int, bool>> records;
  for (uint32_t n = 1; n <= t->recordCount(); ++n) {
    t->goTo(n);
    records.emplace_back(static_cast<int>(t->number("NR")), t->deleted());
  }
  std::vector<std::pair<int, bool>> want = {{3, false}, {1, false}, {4, true}, {2, false}};
  EXPECT_EQ(records, want);
  for (int firm = 1; firm <= 4; ++firm) EXPECT_TRUE(fs::is_directory(dir() + "/dorv" + std::to_string(firm)));
}

TEST_F(GeneratedOffice, EveryTableOfTheListsIsThere) {
  for (const convert::TableSpec& spec : convert::officeTables())
    EXPECT_TRUE(fs::is_regular_file(dir() + "/" + std::string(spec.name) + ".dbf")) << spec.name;
  for (int firm = 1; firm <= 4; ++firm) {
    const std::string fdir = dir() + "/dorv" + std::to_string(firm);
    for (const convert::TableSpec& spec : convert::firmTables()) {
      auto t = openTable(fdir, std::string(spec.name));
      EXPECT_EQ(t->fieldCount(), static_cast<int>(plan().find("dorv" + std::to_string(firm) + "\\" +
                                                              std::string(spec.name))->fields.size()));
    }
    EXPECT_TRUE(fs::is_regular_file(fdir + "/wzumzle.dbf"));
  }
}

TEST_F(GeneratedOffice, MonthlyTablesFollowTheMonthListWithoutEveryFamilyEveryMonth) {
  const std::string fdir = dir() + "/dorv2";
  auto months = openTable(fdir, "miesiace");
  std::vector<std::string> live, deleted;
  for (uint32_t n = 1; n <= months->recordCount(); ++n) {
    months->goTo(n);
    (months->deleted() ? deleted : live).push_back(months->text("MIESIAC"));
  }
  EXPECT_EQ(live, (std::vector<std::string>{"0703", "0701", "0702"}));  // not in month order
  EXPECT_EQ(deleted, (std::vector<std::string>{"0612"}));

  auto families = convert::monthlyFamilies();
  int present = 0;
  for (const std::string& m : live) {
    for (const convert::MonthlyFamily& f : families) {
      bool exists = fs::is_regular_file(fdir + "/" + std::string(f.prefix) + m + ".dbf");
      present += exists;
      if (m == "0701") {
        EXPECT_TRUE(exists) << f.prefix;  // the first month has them all
      }
    }
  }
  EXPECT_GT(present, static_cast<int>(families.size()));
  EXPECT_LT(present, static_cast<int>(families.size() * live.size()));
  // The deleted month's tables exist too; a run passes them over.
  EXPECT_TRUE(fs::is_regular_file(fdir + "/lum0612.dbf"));
}

TEST_F(GeneratedOffice, HoldsMemoTextsCodedNamesLeadingBlanksDeletedRecordsAndAnEmptyTable) {
  // The first record of every table shows all 18 letters; coded fields
  // hold the Mazovia text in the text code.
  const std::string pangram = polish(kPangram).mazovia;
  auto baza = openTable(dir() + "/dorv1", "baza");
  baza->goTo(1);
  std::string coded = baza->text("NAZWISKO");
  EXPECT_NE(coded.substr(0, pangram.size()), pangram);
  EXPECT_EQ(text::outkodp(coded, 1).substr(0, pangram.size()), pangram);

  // Memo fields: Polish text in Mazovia with CR LF line ends.
  auto wz = openTable(dir() + "/dorv1", "wzswiad");
  wz->goTo(1);
  std::string memo = wz->text("TRESC");
  EXPECT_NE(memo.find("\r\n"), std::string::npos);
  EXPECT_NE(memo.find(polish(kPangramUpper).mazovia), std::string::npos);

  // Over the whole office: deleted records, plain texts with leading
  // blanks, memo texts beginning with a line end or blanks.
  int deleted = 0, leadingBlank = 0, memoLead = 0;
  RecordPlan rec;
  for (const TablePlan& t : plan().tables) {
    for (uint32_t i = 0; i < t.records; ++i) {
      makeRecord(t, i, rec);
      deleted += rec.deleted;
      for (size_t k = 0; k < t.fields.size(); ++k) {
        const std::string& s = rec.values[k].stored;
        if (!t.fields[k].listed || s.empty()) continue;
        if (t.fields[k].field.type == 'M') memoLead += s[0] == '\r' || s[0] == ' ';
        else leadingBlank += s[0] == ' ' && s.find_first_not_of(' ') != std::string::npos;
      }
    }
  }
  EXPECT_GT(deleted, 100);
  EXPECT_GT(leadingBlank, 100);
  EXPECT_GT(memoLead, 3);

  EXPECT_EQ(openTable(dir(), "zestaw")->recordCount(), 0u);
  EXPECT_EQ(openTable(dir() + "/dorv1", "temdziel")->recordCount(), 0u);
}

TEST_F(GeneratedOffice, PolliMemIsTheEightyOneByteFileWithPol1AndPol2One) {
  std::string b = fileBytes(dir() + "/polli.mem");
  ASSERT_EQ(b.size(), 81u);
  for (int r = 0; r < 2; ++r) {
    const char* h = b.data() + r * 40;
    EXPECT_EQ(std::string(h, 11), std::string(r == 0 ? "POL1" : "POL2") + std::string(7, '\0'));
    EXPECT_EQ(static_cast<unsigned char>(h[11]), 0xCE);
    EXPECT_EQ(h[16], 10);
    EXPECT_EQ(h[17], 0);
    double v;
    std::memcpy(&v, h + 32, 8);
    EXPECT_EQ(v, 1.0);
  }
  EXPECT_EQ(b[80], '\x1A');
}

// The text-code routines under the names that key texts call, as the
// start-up registers them.
struct KeyFunctions {
  KeyFunctions() {
    text::registerKeyFunctions();
  }
  ~KeyFunctions() {
    table::setKeyFunction("duzep", nullptr);
    table::setKeyFunction("outkodp", nullptr);
  }
};

// Converts a copy of the office as the conversion's rule says, with the
// converter's own letter table and the text code, and checks that the
// generator's expectation (made from its source texts) agrees.
TEST(SampleOffice, ExpectationAgreesWithTheConversionRuleAndFindsADifference) {
  Options o;
  o.firms = 2;
  o.months = 2;
  o.records = 6;
  const ScratchDir scratch("sampleconv", ScratchDir::kStayOutside);
  const std::string copy = scratch.str();
  const OfficePlan office = makeOffice(copy, o);
  auto plan = [&]() -> const OfficePlan& { return office; };
  for (const TablePlan& t : plan().tables) {
    if (!t.convertedByRun) continue;
    auto tab = table::Table::open(copy + "/" + t.name, table::OpenMode::Exclusive);
    for (uint32_t n = 1; n <= tab->recordCount(); ++n) {
      tab->goTo(n);
      if (tab->deleted()) continue;
      for (size_t k = 0; k < t.fields.size(); ++k) {
        if (!t.fields[k].listed) continue;
        int i = static_cast<int>(k);
        std::string v = tab->text(i);
        tab->setText(i, t.fields[k].coded ? text::inkodp(convert::maz2lat(text::outkodp(v, 1)), 2)
                                          : convert::maz2lat(v));
      }
    }
    tab->close();
  }
  auto problems = expectConverted(copy, plan());
  EXPECT_TRUE(problems.empty()) << describe(problems);

  // Index files: missing at first, then built as the conversion builds
  // them, then one built from another key text.
  KeyFunctions keyFunctions;
  EXPECT_FALSE(expectIndexes(copy, plan()).empty());
  for (const TablePlan& t : plan().tables)
    for (const TablePlan::Index& ix : t.indexes) buildIndex(copy + "/" + t.name, copy + "/" + ix.name, ix.key);
  problems = expectIndexes(copy, plan());
  EXPECT_TRUE(problems.empty()) << describe(problems);
  buildIndex(copy + "/dorv1\\baza", copy + "/dorv1\\dorv3", "str(nrdorv,3)+duzep(nazwisko)");
  problems = expectIndexes(copy, plan());
  ASSERT_EQ(problems.size(), 1u) << describe(problems);
  EXPECT_EQ(problems[0].table, "dorv1\\dorv3.ntx");
  EXPECT_EQ(problems[0].field, "key text");

  // One plain byte changed in one live record is reported, and only that.
  {
    auto tab = table::Table::open(copy + "/dorv2/struktur", table::OpenMode::Exclusive);
    tab->goTo(3);
    ASSERT_FALSE(tab->deleted());
    tab->setText("NOTATKA", "zmieniony tekst");
    tab->close();
  }
  problems = expectConverted(copy, plan());
  ASSERT_EQ(problems.size(), 1u) << describe(problems);
  EXPECT_EQ(problems[0].table, "dorv2\\struktur");
  EXPECT_EQ(problems[0].record, 3u);
  EXPECT_EQ(problems[0].field, "NOTATKA");
}

// Every file of two offices made with the same options is the same byte
// for byte, apart from the date of the last update in a table header.
TEST(SampleOffice, SameOptionsGiveTheSameBytes) {
  Options o;
  o.firms = 2;
  o.months = 2;
  o.records = 4;
  o.seed = 7;
  const ScratchDir dirA("samplea", ScratchDir::kStayOutside), dirB("sampleb", ScratchDir::kStayOutside),
      dirC("samplec", ScratchDir::kStayOutside);
  const std::string a = dirA.str(), b = dirB.str(), c = dirC.str();
  makeOffice(a, o);
  makeOffice(b, o);
  Options other = o;
  other.seed = 8;
  makeOffice(c, other);
  int files = 0, differ = 0;
  for (const auto& e : fs::recursive_directory_iterator(a)) {
    if (!e.is_regular_file()) continue;
    fs::path rel = fs::relative(e.path(), a);
    std::string x = fileBytes(e.path()), y = fileBytes(fs::path(b) / rel), z = fileBytes(fs::path(c) / rel);
    if (rel.extension() == ".dbf") {
      ASSERT_GE(x.size(), 4u);
      for (std::string* s : {&x, &y, &z})
        if (s->size() >= 4) std::memset(s->data() + 1, 0, 3);
    }
    EXPECT_EQ(x, y) << rel;
    differ += x != z;
    ++files;
  }
  EXPECT_GT(files, 150);
  EXPECT_GT(differ, files / 2);  // another seed, other texts
}

TEST(SampleOffice, UpperCaseNamesAreFoundWithoutRegardToCase) {
  Options o;
  o.firms = 1;
  o.months = 1;
  o.records = 3;
  o.upperCaseNames = true;
  const ScratchDir scratch("sampleupper", ScratchDir::kStayOutside);
  const std::string d = scratch.str();
  OfficePlan plan = makeOffice(d, o);
  EXPECT_TRUE(fs::is_regular_file(d + "/DORV1/LUM0701.DBF"));
  EXPECT_TRUE(fs::is_regular_file(d + "/BAZWOJEW.DBF"));
  EXPECT_TRUE(fs::is_regular_file(d + "/POLLI.MEM"));
  auto problems = expectSource(d, plan);
  EXPECT_TRUE(problems.empty()) << describe(problems);
}

}  // namespace
}  // namespace sample

// The whole transfer, run as a person would run it: a generated previous
// installation ("stara", KATBAZ1 "..\stara\") beside a generated new one
// ("nowa", the working directory), the office-wide transfer and then the
// firm directories with every firm's tables, through the real routines.
// Every index file written is checked as a tree against its key text, and
// every table read back; then the result is reindexed firm by firm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "convert/driver_names.h"
#include "maintenance/indeks.h"
#include "platform/console/clock.h"
#include "platform/console/console.h"
#include "platform/fs/path.h"
#include "platform/memvar/store.h"
#include "platform/runtime/strings.h"
#include "platform/table/dbf.h"
#include "platform/table/workarea.h"
#include "screen/layout.h"
#include "tests/support/headless_test.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/table_files.h"
#include "tests/support/tree_compare.h"
#include "tests/transfer/layout_fixture.h"
#include "text/textcode.h"
#include "tools/sample/sample.h"
#include "transfer/firm_dirs.h"
#include "transfer/firm_transfer.h"
#include "transfer/monthly_transfer.h"
#include "transfer/office_transfer.h"

namespace transfer {
namespace {

namespace fs = std::filesystem;
namespace console = platform::console;
namespace memvar = platform::memvar;
namespace table = platform::table;

// The index files that the office-wide transfer builds, with their key
// texts.
struct OfficeIndexes {
  const char* table;
  std::vector<sample::TablePlan::Index> indexes;
};
const OfficeIndexes kOfficeIndexes[] = {
    {"bazza", {{"bazza", "nr"}, {"nazzak", "upper(nazwa)"}}},
    {"banki", {{"kbanki", "duzep(konto)"}, {"banki", "duzep(nazwa)"}}},
    {"ster_dru", {{"ster_dru", "upper(nazwa)"}}},
    {"bazskarb", {{"nskarb", "wskaznik"}, {"bazskarb", "duzep(nazwa)"}}},
    {"BazWojew", {{"BazWojew", "Upper(Wojew)"}}},
    {"BazGmin", {{"BazGmin", "Upper(Gmina)"}}},
    {"Prawa", {{"Prawa", "DuzeP(Nazwisko)+DuzeP(Imie)"}}},
    {"PZdarzen", {{"PZdNazwa", "Nazwa"}, {"PZdId", "IdZdarz"}}},
    {"RodzUmow", {{"RodzUmId", "IdRodzUm"}, {"RodzUmNz", "DuzeP(Nazwa)"}}},
    {"bazzus", {{"bazzus", "kod"}}},
    {"zestaw", {{"zestaw", "duzep(nazwa)"}}},
    {"warz", {{"warz", "str(zestaw,4) + str(wskaznik,4)"}}},
    {"polaz", {{"polaz", "str(zestaw,4) + str(wskaznik,4)"}}},
    {"warunki", {{"warunki", "wskaznik"}, {"warunkin", "upper(nazwa)"}}},
    {"pola", {{"pola", "wskaznik"}, {"polan", "upper(nazwa)"}}},
    {"dokum", {{"dokum", "duzep(nazwa)"}}},
    {"kasych", {{"wkasych", "wskaznik"}, {"kasych", "duzep(nazwa)"}}},
    {"zawody", {{"wzawody", "wskaznik"}, {"zawody", "duzep(nazwa)"}}},
    {"praszcze", {{"wpraszcz", "wskaznik"}, {"praszcze", "duzep(nazwa)"}}},
    {"tytub", {{"wtytub", "wskaznik"}, {"tytub", "outkodp(kod)"}}},
    {"niezdol", {{"wniezdol", "wskaznik"}, {"niezdol", "duzep(nazwa)"}}},
};

// Office tables that the office-wide transfer refills from the previous
// installation, as they are and with nothing added.
const char* const kRefilledOfficeTables[] = {
    "banki",   "konf",  "port",   "ster_dru", "wskaz0", "w_druk", "bazskarb", "BazWojew", "Prawa",
    "RodzUmow", "bazzus", "zestaw", "warz",    "polaz",  "dokum",  "kasych",   "zawody",   "praszcze",
    "niezdol",
};

// The stored values of one field over the live records of a planned table,
// without the blanks that pad them.
std::vector<std::string> liveValues(const sample::TablePlan& t, std::string_view field) {
  std::vector<std::string> out = sample::liveStoredValues(t, field);
  for (std::string& v : out) v = platform::runtime::rtrim(v);
  return out;
}

const sample::TablePlan& planned(const sample::OfficePlan& plan, const std::string& name) {
  const sample::TablePlan* t = plan.find(name);
  if (!t) throw std::logic_error("not planned: " + name);
  return *t;
}

// The records a walk in record order sees (deleted ones hidden).
uint32_t visibleRecords(const std::string& name) {
  auto t = table::Table::open(name, table::OpenMode::ReadOnly);
  uint32_t n = 0;
  for (t->goTop(); !t->eof(); t->skip()) ++n;
  t->close();
  return n;
}

// The trimmed texts, or numbers as text, of one field over the visible
// records.
std::vector<std::string> column(const std::string& name, const std::string& field) {
  return test_support::column(name, field, table::OpenMode::ReadOnly);
}

std::string numberText(const std::string& stored) {
  std::ostringstream s;
  s << std::strtod(stored.c_str(), nullptr);
  return s.str();
}

std::set<std::string> asSet(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

class InstallationTransferTest : public test_support::HeadlessTest {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new test_support::ScratchDir("transfer_e2e", test_support::ScratchDir::kStayOutside);
    const std::string root = scratch_->str();
    newPlan_ = new sample::OfficePlan(sample::makeInstallation(root + "/nowa", installOptions()));
    oldPlan_ = new sample::OfficePlan(sample::makePreviousInstallation(root + "/stara", installOptions()));
    fs::copy(root + "/nowa", root + "/nowa-pristine", fs::copy_options::recursive);  // before any transfer
  }
  static void TearDownTestSuite() {
    delete newPlan_;
    delete oldPlan_;
    delete scratch_;
  }
  static sample::InstallOptions installOptions() {
    sample::InstallOptions o;
    o.office.firms = 2;
    o.office.months = 2;
    o.office.records = 5;
    return o;
  }

  void SetUp() override {
    previousDir_ = fs::current_path();
    fs::current_path(scratch_->path() / "nowa");
    openConsole(Keep::Text, 1000);
    layout_testing::prepareTransfer(1);  // the generated texts are in Mazovia
    memvar::setPublic("KATBAZ1", memvar::Value::text("..\\stara\\" + std::string(40, ' ')));
  }
  void TearDown() override {
    table::closeAll();
    memvar::releaseAll();
    console::close();
    fs::current_path(previousDir_);
  }

  const sample::OfficePlan& newPlan() const { return *newPlan_; }
  const sample::OfficePlan& oldPlan() const { return *oldPlan_; }

  static test_support::ScratchDir* scratch_;
  static sample::OfficePlan* newPlan_;
  static sample::OfficePlan* oldPlan_;
  fs::path previousDir_;
  console::ManualClock clock{1};
};
test_support::ScratchDir* InstallationTransferTest::scratch_ = nullptr;
sample::OfficePlan* InstallationTransferTest::newPlan_ = nullptr;
sample::OfficePlan* InstallationTransferTest::oldPlan_ = nullptr;


TEST_F(InstallationTransferTest, CarriesTheOfficeAndEveryFirmOverWithSoundIndexFiles) {
  const std::string madeFromTemplates = convert::firmPrefix(oldPlan().options.firms);
  ASSERT_FALSE(platform::fs::exists(madeFromTemplates));
  ASSERT_TRUE(instwsp());
  ASSERT_TRUE(inst1biur());
  EXPECT_TRUE(platform::fs::isDirectory(madeFromTemplates));
  for (const char* message : {"d w instalacji", "d w poprzedniej", "d w zbiorach", "Brak zbioru", "Nie mog"})
    EXPECT_EQ(shown(message), 0) << message;

  // The office: the previous installation's firms, with the settings the
  // new version wants.
  const sample::TablePlan& oldFirms = planned(oldPlan(), "bazza");
  EXPECT_EQ(visibleRecords("bazza"), sample::liveRecordCount(oldFirms));
  std::vector<std::string> numbers = column("bazza", "NR");
  std::vector<std::string> wantNumbers;
  for (const std::string& n : liveValues(oldFirms, "NR")) wantNumbers.push_back(numberText(n));
  EXPECT_EQ(asSet(numbers), asSet(wantNumbers));
  EXPECT_EQ(asSet(column("bazza", "ULGAPOD")), std::set<std::string>{"2"});
  EXPECT_EQ(asSet(column("bazza", "PITBRUTTO")), std::set<std::string>{"N"});
  std::vector<std::string> wnrdow = column("bazza", "WNRDOW"), typ = column("bazza", "WTYPDOKTOZ");
  ASSERT_EQ(wnrdow.size(), typ.size());
  for (size_t i = 0; i < typ.size(); ++i) EXPECT_EQ(typ[i], wnrdow[i].empty() ? "0" : "1") << i;
  EXPECT_EQ(column("bazza", "NAZWA"), liveValues(oldFirms, "NAZWA"));

  for (const char* name : kRefilledOfficeTables) {
    if (const sample::TablePlan* t = oldPlan().find(name)) {
      EXPECT_EQ(visibleRecords(name), sample::liveRecordCount(*t)) << name;
    }
  }
  for (const char* name : {"warunki", "pola"})  // packed, not refilled
    EXPECT_EQ(visibleRecords(name), sample::liveRecordCount(planned(newPlan(), name))) << name;
  std::set<std::string> parameters = asSet(column("p_liczby", "NR"));
  for (const char* nr : {"33", "34", "35", "36"}) EXPECT_TRUE(parameters.count(nr)) << nr;
  EXPECT_EQ(visibleRecords("p_liczby"), sample::liveRecordCount(planned(newPlan(), "p_liczby")) + 4);
  EXPECT_EQ(visibleRecords("PZdarzen"), sample::liveRecordCount(planned(oldPlan(), "PZdarzen")) + 3);
  std::set<std::string> events = asSet(column("PZdarzen", "IDZDARZ"));
  for (const char* id : {"-1", "-2", "-3"}) EXPECT_TRUE(events.count(id)) << id;

  // Insurance titles: the sixteen new codes, each stored coded.
  std::set<std::string> codes;
  for (const std::string& c : column("tytub", "KOD")) codes.insert(text::outkodp(c, 1));
  std::set<std::string> oldCodes;
  for (const std::string& c : liveValues(planned(oldPlan(), "tytub"), "KOD")) oldCodes.insert(text::outkodp(c, 1));
  uint32_t added = 0;
  for (const char* code : {"0125", "0126", "0426", "0427", "0428", "0429", "0112", "0941", "2501", "2511", "0561",
                           "0570", "0512", "0562", "0563", "0572"}) {
    EXPECT_TRUE(codes.count(code)) << code;
    added += !oldCodes.count(code);
  }
  EXPECT_EQ(visibleRecords("tytub"), sample::liveRecordCount(planned(oldPlan(), "tytub")) + added);
  std::set<std::string> communes = asSet(column("BazGmin", "KOD"));
  for (const char* kod : {"1431058", "1431068", "1431078", "1431088", "1431098", "1431108", "1431118"})
    EXPECT_TRUE(communes.count(kod)) << kod;

  for (const OfficeIndexes& o : kOfficeIndexes) {
    auto problems = sample::expectIndexFiles(".", o.table, o.indexes);
    EXPECT_TRUE(problems.empty()) << sample::describe(problems);
  }

  // Every live firm of the previous installation, the last one in a
  // directory made from the office templates.
  for (const sample::FirmPlan& firm : oldPlan().firms) {
    if (firm.deleted) continue;
    SCOPED_TRACE("firm " + std::to_string(firm.number));
    const std::string ckat = convert::firmPrefix(firm.number);
    ASSERT_TRUE(platform::fs::isDirectory(ckat));
    for (const FirmStep& step : firmSteps()) {
      if (step.table.empty()) continue;
      const std::string name = ckat + std::string(step.table);
      const sample::TablePlan& old = planned(oldPlan(), name);
      const uint32_t have = visibleRecords(name);
      if (step.table == "k_wydruk") {
        // The print definitions merged with the office template: every
        // definition of the template is there.
        EXPECT_GE(have, sample::liveRecordCount(old)) << name;
        std::set<std::pair<std::string, std::string>> pairs;
        std::vector<std::string> st = column(name, "STACJA"), wy = column(name, "WYDRUK");
        for (size_t i = 0; i < st.size(); ++i) pairs.insert({st[i], wy[i]});
        const sample::TablePlan& tpl = planned(newPlan(), "k_wydruk");
        std::vector<std::string> tst = liveValues(tpl, "STACJA"), twy = liveValues(tpl, "WYDRUK");
        for (size_t i = 0; i < tst.size(); ++i)
          EXPECT_TRUE(pairs.count({numberText(tst[i]), numberText(twy[i])})) << tst[i] << "/" << twy[i];
      } else if (step.table == "skladpla") {
        std::set<std::string> want = asSet(liveValues(old, "RODZAJ"));
        for (const std::string& r : liveValues(planned(newPlan(), "skladpla"), "RODZAJ")) want.insert(r);
        EXPECT_EQ(have, want.size()) << name;
        EXPECT_EQ(asSet(column(name, "RODZAJ")), want) << name;
      } else if (step.table == "p_liczby") {
        EXPECT_EQ(have, sample::liveRecordCount(old) + 4) << name;
      } else if (step.table == "WypZlec" || step.table == "WypDziel") {
        // Payouts of no contract, or of one that does not exist, are gone.
        const sample::TablePlan& contracts = planned(oldPlan(), ckat + (step.table == "WypZlec" ? "zlecone" : "dziela"));
        std::set<std::string> ids;
        for (const std::string& id : liveValues(contracts, "IDUMOWY")) ids.insert(numberText(id));
        uint32_t want = 0;
        for (const std::string& id : liveValues(old, "IDUMOWY")) want += numberText(id) != "0" && ids.count(numberText(id));
        EXPECT_EQ(have, want) << name;
        for (const std::string& id : column(name, "IDUMOWY")) EXPECT_TRUE(ids.count(id)) << name << " " << id;
        EXPECT_EQ(table::Table::open(name, table::OpenMode::ReadOnly)->recordCount(), want) << name << " packed";
      } else {
        EXPECT_EQ(have, sample::liveRecordCount(old)) << name;
      }
      std::vector<sample::TablePlan::Index> indexes;
      for (const IndexFile& x : step.indexes) indexes.push_back({ckat + std::string(x.name), std::string(x.keyText)});
      auto problems = sample::expectIndexFiles(".", name, indexes);
      EXPECT_TRUE(problems.empty()) << sample::describe(problems);
    }
    EXPECT_EQ(asSet(column(ckat + "miesiace", "WSKLAFP")), std::set<std::string>{"T"});

    // Monthly tables of every month of the previous installation.
    for (const std::string& month : firm.months)
      for (const MonthlyFamily& fam : monthlyFamilies()) {
        const std::string name = ckat + std::string(fam.prefix) + month;
        const sample::TablePlan* old = oldPlan().find(name);
        if (!old) continue;
        uint32_t want = sample::liveRecordCount(*old);
        if (fam.prefix == "skpl") {
          std::set<std::string> codes = asSet(liveValues(*old, "RODZAJ"));
          for (const std::string& r : liveValues(planned(newPlan(), "skladpla"), "RODZAJ")) codes.insert(r);
          want = static_cast<uint32_t>(codes.size());
        }
        EXPECT_EQ(visibleRecords(name), want) << name;
        std::vector<sample::TablePlan::Index> indexes;
        for (const IndexFile& x : fam.indexes)
          indexes.push_back({ckat + std::string(x.name) + month, std::string(x.keyText)});
        auto problems = sample::expectIndexFiles(".", name, indexes);
        EXPECT_TRUE(problems.empty()) << sample::describe(problems);
      }

    // The export directories, without their sub-directories.
    for (const sample::ExportFile& e : sample::kExportFiles)
      EXPECT_TRUE(platform::fs::isFile(ckat + std::string(e.directory) + "\\" + std::string(e.file))) << e.directory;
    EXPECT_FALSE(platform::fs::exists(ckat + "HOMEBANK\\archiwum"));
  }
  EXPECT_TRUE(platform::fs::isFile("zmiany.log"));

  // The transferred installation reindexes, firm by firm.
  for (const sample::FirmPlan& firm : oldPlan().firms) {
    if (firm.deleted) continue;
    screen::layout().katbaz = convert::firmPrefix(firm.number);
    EXPECT_EQ(maintenance::indeks(), 1) << screen::layout().katbaz;
  }
  screen::layout().katbaz.clear();
  EXPECT_EQ(shown("Brak zbioru"), 0);
}

// Two firms in one directory, a firm in the office directory, in a firm
// directory no firm of the list names or anywhere in the previous
// installation, through links made by the operator: the firms refused are
// not carried and not a byte of theirs, of the office, of the directory
// linked to or of the previous installation changes; the other firms are
// carried. A firm linked to a directory outside both installations is
// carried there.
TEST_F(InstallationTransferTest, FirmsSharingADirectoryAreNotCarriedAndKeepEveryByte) {
  std::vector<int> live;
  std::vector<std::string> liveDirs;
  int deleted = 0;
  for (const sample::FirmPlan& f : oldPlan().firms) {
    if (f.deleted) {
      deleted = f.number;
    } else {
      live.push_back(f.number);
      liveDirs.push_back(firmDirectory(f.number));
    }
  }
  ASSERT_GE(live.size(), 3u);
  ASSERT_NE(deleted, 0);
  ASSERT_TRUE(fs::is_directory(scratch_->path() / "stara" / firmDirectory(deleted)));
  const std::string a = firmDirectory(live[0]), b = firmDirectory(live[1]);
  const std::string carried = firmDirectory(live.back());
  const std::string unnamed = "dorv90";  // a firm directory of the office, left by a firm no longer listed
  struct Case {
    const char* what;
    std::string link, to;  // below the scratch directory
    int refused;           // b, and a as well when 2
    bool moved = false;    // b's directory moved to `to` before the link is made
  };
  const Case cases[] = {
      {"two new firms in one directory", "nowa/" + b, "nowa/" + a, 2},
      {"a new firm in the office directory", "nowa/" + b, "nowa", 1},
      {"two old firms read from one directory", "stara/" + b, "stara/" + a, 2},
      {"a new firm in the previous installation's deleted firm's directory", "nowa/" + b,
       "stara/" + firmDirectory(deleted), 1},
      {"a new firm in an office firm directory no firm names", "nowa/" + b, "nowa/" + unnamed, 1},
      {"a new firm below the previous installation", "nowa/" + b, "stara/" + a + "/HOMEBANK", 1},
      {"a new firm on another disk", "nowa/" + b, "elsewhere/" + b, 0, true},
  };
  const fs::path root = scratch_->path() / "shared";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::current_path(previousDir_);
    fs::remove_all(root);
    fs::create_directories(root);
    fs::copy(scratch_->path() / "nowa-pristine", root / "nowa", fs::copy_options::recursive);
    fs::copy(scratch_->path() / "stara", root / "stara", fs::copy_options::recursive);
    fs::copy(root / "nowa" / a, root / "nowa" / unnamed, fs::copy_options::recursive);
    if (c.moved) {
      fs::create_directories(root / c.to);
      fs::copy(root / "nowa" / b, root / c.to, fs::copy_options::recursive);
    }
    fs::remove_all(root / c.link);
    fs::create_directory_symlink(root / c.to, root / c.link);
    fs::current_path(root / "nowa");
    ASSERT_TRUE(instwsp());
    table::closeAll();
    for (const char* d : {"nowa", "stara"})
      fs::copy(root / d, root / (std::string(d) + "-before"), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    screens.clear();

    EXPECT_TRUE(inst1biur());

    EXPECT_EQ(shown("Katalog "), c.refused);
    EXPECT_TRUE(test_support::compareTrees((root / "stara").string(), (root / "stara-before").string()).empty());
    // In the office, only the firms carried and the files of their
    // transfer changed.
    for (const std::string& d : test_support::compareTrees((root / "nowa").string(), (root / "nowa-before").string())) {
      const std::string top = d.substr(0, d.find('/'));
      const bool ofARefusedFirm = top == b || (c.refused == 2 && top == a);
      const bool ofACarriedFirm = !ofARefusedFirm && d.find('/') != std::string::npos &&
                                  std::find(liveDirs.begin(), liveDirs.end(), top) != liveDirs.end();
      EXPECT_TRUE(ofACarriedFirm || d.rfind("zmiany.log", 0) == 0 || d.rfind("zro.ntx", 0) == 0) << d;
    }
    EXPECT_EQ(visibleRecords(carried + "\\baza"), sample::liveRecordCount(planned(oldPlan(), carried + "\\baza")));
    if (c.refused == 0) {
      EXPECT_EQ(visibleRecords(b + "\\baza"), sample::liveRecordCount(planned(oldPlan(), b + "\\baza")));
    }
    fs::current_path(previousDir_);
  }
}

}  // namespace
}  // namespace transfer

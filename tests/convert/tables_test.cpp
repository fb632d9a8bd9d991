// Sanity checks on the conversion's table data. They do not restate the
// rows: they check what every row must satisfy (names that fit the files,
// key texts that parse, no name twice in one directory), and facts known
// independently of the rows (counts, the areas in use, the flags that
// differ between tables, the key texts the payroll program relies on).
#include "convert/firm_tables.h"
#include "convert/monthly_tables.h"
#include "convert/office_tables.h"
#include "screen/work_areas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace {

using convert::ConvField;
using convert::IndexSpec;
using convert::MonthlyFamily;
using convert::TableSpec;

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& ch : r) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return r;
}

// A name the table engine and a DOS file system both take.
bool isName(std::string_view s, std::size_t maxLen) {
  if (s.empty() || s.size() > maxLen) return false;
  if (!std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [](char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_';
  });
}

const TableSpec& table(std::span<const TableSpec> list, std::string_view name) {
  for (const TableSpec& t : list) {
    if (t.name == name) return t;
  }
  ADD_FAILURE() << "no table " << name;
  static const TableSpec none{};
  return none;
}

const MonthlyFamily& family(std::string_view prefix) {
  for (const MonthlyFamily& f : convert::monthlyFamilies()) {
    if (f.prefix == prefix) return f;
  }
  ADD_FAILURE() << "no family " << prefix;
  static const MonthlyFamily none{};
  return none;
}

const ConvField* field(std::span<const ConvField> list, std::string_view name) {
  for (const ConvField& f : list) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// ---- Key texts -------------------------------------------------------------

// Parses a key text as the payroll program's expressions that keys use:
// terms joined by "+", a term being a field name, a number, a call
// name(arg, ...) or a parenthesised expression, blanks allowed between
// tokens. Collects the names of the functions called.
class KeyParser {
 public:
  explicit KeyParser(std::string_view s) : s_(s) {}

  bool parse(std::set<std::string>* calls) {
    calls_ = calls;
    return expr() && (skip(), pos_ == s_.size());
  }

 private:
  void skip() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }
  bool eat(char ch) {
    skip();
    if (pos_ < s_.size() && s_[pos_] == ch) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool expr() {
    if (!term()) return false;
    while (eat('+')) {
      if (!term()) return false;
    }
    return true;
  }
  bool term() {
    if (eat('(')) return expr() && eat(')');
    skip();
    const std::size_t start = pos_;
    if (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
      while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      return true;
    }
    while (pos_ < s_.size() &&
           (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) {
      ++pos_;
    }
    if (pos_ == start || !isName(s_.substr(start, pos_ - start), 10)) return false;
    const std::string_view name = s_.substr(start, pos_ - start);
    if (!eat('(')) return true;  // a field
    calls_->insert(lower(name));
    if (!expr()) return false;
    while (eat(',')) {
      if (!expr()) return false;
    }
    return eat(')');
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  std::set<std::string>* calls_ = nullptr;
};

std::vector<IndexSpec> allIndexes() {
  std::vector<IndexSpec> all;
  for (const TableSpec& t : convert::officeTables()) all.insert(all.end(), t.indexes.begin(), t.indexes.end());
  for (const TableSpec& t : convert::firmTables()) all.insert(all.end(), t.indexes.begin(), t.indexes.end());
  for (const MonthlyFamily& f : convert::monthlyFamilies()) all.insert(all.end(), f.indexes.begin(), f.indexes.end());
  return all;
}

TEST(KeyTexts, ParseAndCallOnlyTheFunctionsTheEvaluatorKnows) {
  std::set<std::string> calls;
  for (const IndexSpec& ix : allIndexes()) {
    EXPECT_TRUE(KeyParser(ix.key).parse(&calls)) << ix.file << ": " << ix.key;
    EXPECT_FALSE(ix.key.empty());
    EXPECT_NE(ix.key.front(), ' ') << ix.file;
    EXPECT_NE(ix.key.back(), ' ') << ix.file;
    EXPECT_LE(ix.key.size(), 256u) << ix.file;  // the index header's room
  }
  // Every function a key calls; the key evaluator must know each of them,
  // in any letter case.
  const std::set<std::string> known = {"dtoc", "dtos", "duzep", "left",
                                       "outkodp", "str", "upper"};
  EXPECT_EQ(calls, known);
}

TEST(KeyTexts, ParserRejectsBrokenTexts) {
  std::set<std::string> calls;
  for (std::string_view bad : {"", "duzep(nazwa", "str(osoba,6) +", "a b", "(nr))", "f(,1)"}) {
    EXPECT_FALSE(KeyParser(bad).parse(&calls)) << bad;
  }
}

// ---- Shape of every list -----------------------------------------------------

void checkConversionList(std::string_view table, std::span<const ConvField> fields) {
  EXPECT_FALSE(fields.empty()) << table;
  std::set<std::string> seen;
  for (const ConvField& f : fields) {
    EXPECT_TRUE(isName(f.name, 10)) << table << ": " << f.name;
    EXPECT_TRUE(seen.insert(lower(f.name)).second) << table << ": twice " << f.name;
  }
}

// Table and index file names are unique within one directory (file names
// ignore letter case there), and fit a DOS file name.
void checkScope(std::span<const TableSpec> list) {
  std::set<std::string> tables, indexes;
  for (const TableSpec& t : list) {
    EXPECT_TRUE(isName(t.name, 8)) << t.name;
    EXPECT_TRUE(tables.insert(lower(t.name)).second) << "table twice: " << t.name;
    checkConversionList(t.name, t.fields);
    for (const IndexSpec& ix : t.indexes) {
      EXPECT_TRUE(isName(ix.file, 8)) << ix.file;
      EXPECT_TRUE(indexes.insert(lower(ix.file)).second) << "index twice: " << ix.file;
    }
  }
}

TEST(OfficeTables, EighteenWellFormedTables) {
  ASSERT_EQ(convert::officeTables().size(), 18u);
  checkScope(convert::officeTables());
  EXPECT_EQ(table(convert::officeTables(), "bazza").fields.size(), 24u);
}

TEST(OfficeTables, WorkAreasLocksAndFailureCodes) {
  auto list = convert::officeTables();
  // The first table cannot take the area "left current by the one before".
  EXPECT_NE(list[0].area, convert::kSameArea);
  // The area that is current at each table: own or inherited ("same (n)").
  const int current[] = {8, 61, 61, 3, 4, 4, 4, 4, 4, 4, 15, 15, 15, 15, 15, 15, 15, 15};
  int area = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].area != convert::kSameArea) area = list[i].area;
    EXPECT_EQ(area, current[i]) << list[i].name;
  }
  // Only the firm list and the banks are locked; every refused open is Exit.
  std::set<std::string_view> locked;
  for (const TableSpec& t : list) {
    if (t.lock) locked.insert(t.name);
    EXPECT_EQ(t.refusedOpen, 0) << t.name;
    EXPECT_FALSE(t.mustExist) << t.name;
    EXPECT_EQ(t.aliasOrName(), t.name);
  }
  EXPECT_EQ(locked, (std::set<std::string_view>{"bazza", "banki"}));
}

TEST(FirmTables, ThirtyFiveWellFormedTables) {
  auto list = convert::firmTables();
  ASSERT_EQ(list.size(), 35u);
  checkScope(list);
  EXPECT_EQ(table(list, "baza").fields.size(), 37u);
  EXPECT_EQ(table(list, "UmowyPrc").fields.size(), 35u);
  // How many index files each table has, in table order.
  const std::size_t indexCount[35] = {1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 10, 1, 1, 1, 7, 1, 7, 3,
                                      3, 0, 1, 1, 1, 1, 1, 1, 3, 3, 1, 3, 1, 1, 1, 2, 3};
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].indexes.size(), indexCount[i]) << list[i].name;
  }
}

TEST(FirmTables, WorkAreasFailureCodesAliasAndExistenceTest) {
  std::set<int> areas;
  std::set<std::string_view> exitIsPreviousVersion, mustExist;
  for (const TableSpec& t : convert::firmTables()) {
    areas.insert(t.area);
    EXPECT_FALSE(t.lock) << t.name;  // the exclusive open stands for the lock
    EXPECT_TRUE(t.refusedOpen == 0 || t.refusedOpen == -3) << t.name;
    if (t.refusedOpen == -3) exitIsPreviousVersion.insert(t.name);
    if (t.mustExist) mustExist.insert(t.name);
    EXPECT_EQ(t.aliasOrName(), t.name == "pit40" ? "nast" : t.name);
  }
  EXPECT_EQ(areas, (std::set<int>{1, 2, 5, 6, 9, 11, 14, 16, 17, 19, 60}));
  EXPECT_EQ(areas.count(screen::kMonthlyArea), 0u);
  EXPECT_EQ(table(convert::firmTables(), "miesiace").area, screen::kMonthListArea);
  EXPECT_EQ(exitIsPreviousVersion,
            (std::set<std::string_view>{"baza", "zlecone", "dziela", "wypzus", "ldodat",
                                        "wyroby", "operacje", "zwolnien", "UmowyPrc",
                                        "SwiadPrc", "Kontrole", "SysPracy", "GodzPrac"}));
  EXPECT_EQ(mustExist, (std::set<std::string_view>{"wzumzle"}));
  // The recovery closes the areas the firm tables may leave open; the month
  // list's area is among them.
  auto recovery = convert::firmRecoveryAreas();
  EXPECT_NE(std::find(recovery.begin(), recovery.end(), screen::kMonthListArea), recovery.end());
  EXPECT_EQ(std::find(recovery.begin(), recovery.end(), 8), recovery.end());
}

TEST(FirmTables, KnownFlagsAndKeyTexts) {
  auto list = convert::firmTables();
  auto coded = [&](std::string_view t, std::string_view f) {
    const ConvField* cf = field(table(list, t).fields, f);
    EXPECT_NE(cf, nullptr) << t << "." << f;
    return cf != nullptr && cf->coded;
  };
  EXPECT_TRUE(coded("skladpla", "Nazwa"));
  EXPECT_FALSE(coded("struktur", "Nazwa"));
  for (std::string_view f : {"Miejsc", "Pracod", "AdrPracod", "Tresc", "Sad"}) {
    EXPECT_FALSE(coded("wzswiad", f)) << f;
    EXPECT_TRUE(coded("SwiadPrc", f)) << f;
  }
  for (std::string_view f : {"Upow", "Warunki", "Pouczenie"}) {
    EXPECT_FALSE(coded("wzumpra", f)) << f;
    EXPECT_TRUE(coded("UmowyPrc", f)) << f;
  }
  // The two contract tables share their seven key texts, in order.
  auto zl = table(list, "zlecone").indexes;
  auto dz = table(list, "dziela").indexes;
  ASSERT_EQ(zl.size(), 7u);
  ASSERT_EQ(dz.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(zl[i].key, dz[i].key) << i;
  // Every indexed table's first index file is named after it, except two.
  for (const TableSpec& t : list) {
    if (t.indexes.empty()) continue;
    const bool named = std::any_of(t.indexes.begin(), t.indexes.end(),
                                   [&](const IndexSpec& ix) { return ix.file == t.name; });
    if (t.name == "SysPracy" || t.name == "GodzPrac") {
      EXPECT_FALSE(named) << t.name;
    } else {
      EXPECT_EQ(t.indexes[0].file, t.name);
    }
  }
  // Key texts kept exactly, parentheses, blanks and capitals included.
  EXPECT_EQ(table(list, "rodziny").indexes[0].key, "(str(osoba,6) + dtos(dataur))");
  EXPECT_EQ(table(list, "ParKonZl").indexes[0].key, "duzep(Tytul)");
  // The employee index files of a firm.
  std::set<std::string_view> baza;
  for (const IndexSpec& ix : table(list, "baza").indexes) baza.insert(ix.file);
  for (std::string_view f : {"dorv1", "dorv2", "dorv3", "dorvakt"}) EXPECT_EQ(baza.count(f), 1u) << f;
  // Tables kept with a memo file are firm tables.
  for (std::string_view t : {"wzswiad", "wzumpra", "ParKonZl", "ParKonDz", "UmowyPrc", "SwiadPrc", "Kontrole"}) {
    table(list, t);
  }
}

TEST(MonthlyFamilies, FourteenWellFormedFamilies) {
  auto list = convert::monthlyFamilies();
  ASSERT_EQ(list.size(), 14u);
  std::set<std::string> prefixes, indexPrefixes;
  for (const MonthlyFamily& f : list) {
    // Prefix + four-character month code must fit a DOS file name.
    EXPECT_TRUE(isName(f.prefix, 4)) << f.prefix;
    EXPECT_TRUE(prefixes.insert(lower(f.prefix)).second) << f.prefix;
    checkConversionList(f.prefix, f.fields);
    ASSERT_FALSE(f.indexes.empty()) << f.prefix;
    EXPECT_EQ(f.indexes[0].file, f.prefix);
    for (const IndexSpec& ix : f.indexes) {
      EXPECT_TRUE(isName(ix.file, 4)) << ix.file;
      EXPECT_TRUE(indexPrefixes.insert(lower(ix.file)).second) << ix.file;
    }
  }
  EXPECT_EQ(family("lum").indexes.size(), 5u);
  EXPECT_EQ(family("skpl").indexes.size(), 1u);
  // A firm index file never takes the name of a month's index file.
  for (const TableSpec& t : convert::firmTables()) {
    for (const IndexSpec& ix : t.indexes) {
      const std::string name = lower(ix.file);
      if (name.size() > 4 && std::all_of(name.end() - 4, name.end(),
                                          [](char ch) { return ch >= '0' && ch <= '9'; })) {
        EXPECT_EQ(indexPrefixes.count(name.substr(0, name.size() - 4)), 0u) << name;
      }
    }
  }
}

TEST(MonthlyFamilies, KnownFlagsAndKeyTexts) {
  EXPECT_FALSE(family("skpl").fields[0].coded);
  EXPECT_FALSE(family("stru").fields[0].coded);
  EXPECT_EQ(field(family("zal").fields, "Imie2"), nullptr);
  for (const IndexSpec& ix : family("dwd").indexes) {
    if (ix.file == "wdwd") continue;
    EXPECT_NE(ix.key.find("DuzeP("), std::string_view::npos) << ix.file;
    EXPECT_NE(ix.key.find("DToC("), std::string_view::npos) << ix.file;
    EXPECT_EQ(ix.key.find("duzep("), std::string_view::npos) << ix.file;
  }
  for (const IndexSpec& ix : family("eldo").indexes) {
    if (ix.file == "wd") continue;
    EXPECT_TRUE(ix.key.starts_with("str(wskaznik,3) + ")) << ix.file;
  }
}

}  // namespace

// The index files the real program writes in a generated installation:
// each one lists every record in the order of its key text (as the key
// functions the program registers evaluate it), and a few keys of the
// coded and duzep indexes are written out here by hand, in the text code
// spelt from its definition, so that a key function that is wrong in the
// program and in the checker alike still shows.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/memvar/store.h"
#include "platform/table/dbf.h"
#include "platform/table/ntx_check.h"
#include "tests/start/run_fixture.h"
#include "text/key_functions.h"
#include "tools/sample/expect.h"
#include "tools/sample/office.h"

namespace start::testing {
namespace {

namespace table = platform::table;

// The text code by hand: the digits 0x21-0x2A, the 35 upper-case letters
// in Polish alphabetical order 0x2B-0x4D, the blank for itself. Only the
// characters of upper-cased keys are spelt.
std::string coded(std::string_view text, size_t width) {
  static const std::string_view kLetters[] = {"A", "Ą", "B", "C", "Ć", "D", "E", "Ę", "F", "G", "H", "I",
                                              "J", "K", "L", "Ł", "M", "N", "Ń", "O", "Ó", "P", "Q", "R",
                                              "S", "Ś", "T", "U", "V", "W", "X", "Y", "Z", "Ź", "Ż"};
  std::string out;
  while (!text.empty()) {
    if (text[0] == ' ' || (text[0] >= '0' && text[0] <= '9')) {
      out += text[0] == ' ' ? ' ' : static_cast<char>(0x21 + (text[0] - '0'));
      text.remove_prefix(1);
      continue;
    }
    size_t i = 0;
    while (i < std::size(kLetters) && !text.starts_with(kLetters[i])) ++i;
    if (i == std::size(kLetters)) {
      ADD_FAILURE() << "no code spelt for " << text;
      return out;
    }
    out += static_cast<char>(0x2B + i);
    text.remove_prefix(kLetters[i].size());
  }
  out.resize(width, ' ');
  return out;
}

struct HandKey {
  const char* index;  // program name without ".ntx"
  uint32_t record;
  std::string key;
};

constexpr std::string_view kPangram = "ZAŻÓŁĆ GĘŚLĄ JAŹŃ";

// The installation's first and third records (the second is deleted and
// keeps its unconverted bytes; its key is checked with the rest below).
const std::vector<HandKey>& handKeys() {
  static const std::vector<HandKey> keys = {
      {"dokum", 1, coded(kPangram, 40)},
      {"dokum", 3, coded("DODATEK ZA ROZŁĄKĘ", 40)},
      {"kbanki", 1, coded("96424636181137051787315762", 26)},
      {"Prawa", 1, coded(kPangram, 30) + coded("ZAŻÓŁĆ GĘŚLĄ JA", 15)},
      {"Prawa", 3, coded("ŻYWIEC", 30) + coded("JÓZEF", 15)},
      {"dorv1\\baza", 1, coded(kPangram, 30) + coded(kPangram, 25) + "03.01.1968"},
      {"dorv1\\baza", 3, coded("WÓJCIK", 30) + coded("ŁUCJA", 25) + "03.08.1955"},
      {"dorv1\\dorv1", 3, "3" + coded("WÓJCIK", 30) + coded("ŁUCJA", 25) + "03.08.1955"},
      {"dorv1\\sta_slow", 3, "     2" + coded("ŹLE NALICZONA SKŁADKA", 40)},
      {"dorv1\\SysPrNzw", 3, coded("SZKOLENIE BHP", 40)},
      {"dorv1\\GodzPrNz", 3, coded("", 30) + coded("GRAŻYNA", 25) + "0708"},
      {"dorv1\\lum0701", 3, coded("STĘPIEŃ", 30) + coded("ELŻBIETA", 25) + "04.03.1952"},
      // The record added below: "outkodp(kod)" decodes under Mazovia, the
      // selector the conversion runs under, so the coded Ł is 0x9C.
      {"tytub", 4, "\x9C" "1  "},
  };
  return keys;
}

class IndexKeys : public RunTest {};

TEST_F(IndexKeys, EveryIndexFileListsItsKeysAsTheKeyTextSays) {
  const sample::OfficePlan plan = install(smallInstallation());
  // An insurance title whose code holds a Polish letter (coded "Ł1"):
  // outkodp gives another byte for it under each code page.
  {
    auto tytub = table::Table::open((dir / "tytub.dbf").string(), table::OpenMode::Exclusive);
    tytub->appendBlank();
    tytub->setText("KOD", std::string(1, static_cast<char>(0x2B + 15)) + static_cast<char>(0x22));
    tytub->close();
  }
  RunResult r = run();
  ASSERT_EQ(r.exitCode, 0) << r.errors;

  for (const HandKey& h : handKeys()) {
    SCOPED_TRACE(std::string(h.index) + " record " + std::to_string(h.record));
    const table::NtxCheck check = table::checkNtx(sample::pathIn(dir.string(), plan.options, std::string(h.index) + ".ntx"));
    ASSERT_EQ(check.problem, "");
    bool found = false;
    for (const auto& [key, record] : check.items) {
      if (record != h.record) continue;
      found = true;
      EXPECT_EQ(key, h.key);
    }
    EXPECT_TRUE(found);
  }

  // Every index file of every converted table, in the order its key text
  // gives under the conversion's selector.
  text::registerKeyFunctions();
  platform::memvar::setPublic("NPOLLIT", platform::memvar::Value::integer(1));
  const auto problems = sample::expectIndexes(dir.string(), plan);
  platform::memvar::releaseAll();
  EXPECT_TRUE(problems.empty()) << sample::describe(problems);
}

}  // namespace
}  // namespace start::testing

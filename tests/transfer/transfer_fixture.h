// A new installation (the working directory, with its office templates and
// the firm directory dorv12) and a previous one ("prev\", with prev\dorv12)
// in a scratch directory, a headless console and the run's settings, for
// tests of the firm table transfer.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/console/clock.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/memvar/store.h"
#include "platform/runtime/strings.h"
#include "platform/table/dbf.h"
#include "platform/table/key_expr.h"
#include "platform/table/settings.h"
#include "platform/table/workarea.h"
#include "screen/kolory.h"
#include "screen/window.h"
#include "tests/support/headless_test.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/table_files.h"
#include "text/key_functions.h"
#include "transfer/firm_transfer.h"

namespace transfer::testing {

namespace fs = std::filesystem;
namespace console = platform::console;
namespace memvar = platform::memvar;
namespace table = platform::table;
using table::Field;
using table::Value;

using test_support::fileBytes;
using test_support::makeTable;
using test_support::num;
using test_support::Record;
using text::registerKeyFunctions;
using test_support::txt;

inline Value day(int y, int m, int d) { return Value(table::Date{y, m, d}); }

// The fields every firm table of the fixture has: all that any key text of
// the firm tables names. "Rok" is a number where a key takes str(rok,4) and
// a text elsewhere.
inline std::vector<Field> firmFields(std::string_view tableName) {
  bool numericYear = false;
  for (const FirmStep& s : firmSteps())
    if (s.table == tableName)
      for (const IndexFile& i : s.indexes)
        numericYear |= platform::runtime::upper(i.keyText).find("STR(ROK") != std::string::npos;
  std::vector<Field> f = {
      {"NR", 'N', 4, 0},       {"STACJA", 'N', 3, 0},   {"WYDRUK", 'N', 3, 0},     {"MIESIAC", 'C', 4, 0},
      {"WSKLAFP", 'C', 1, 0},  {"RODZAJ", 'C', 3, 0},   {"NAZWA", 'C', 20, 0},     {"GRUPA", 'N', 6, 0},
      {"WSKAZNIK", 'N', 3, 0}, {"NAZWISKO", 'C', 20, 0}, {"IMIONA", 'C', 15, 0},   {"DATAUR", 'D', 8, 0},
      {"NRDORV", 'N', 3, 0},   {"NRAKT", 'C', 10, 0},   {"ZATRUD", 'N', 1, 0},     {"TYTUL", 'C', 20, 0},
      {"ZADANIE1", 'C', 20, 0}, {"DATAUM", 'D', 8, 0},  {"ROK", numericYear ? 'N' : 'C', 4, 0},
      {"NUMER", 'N', 6, 0},    {"DATAWYP", 'D', 8, 0},  {"OSOBA", 'N', 6, 0},      {"DATAPOCZ", 'D', 8, 0},
      {"IDUMOWY", 'N', 6, 0},  {"DATA", 'D', 8, 0},     {"KOD", 'C', 2, 0},        {"OD", 'D', 8, 0},
      {"WYROB", 'N', 6, 0},    {"DATAOD", 'D', 8, 0},   {"IDPRAC", 'N', 6, 0},     {"IDZDARZ", 'N', 6, 0},
      {"IDSYSPRAC", 'N', 6, 0}, {"OKRES", 'C', 6, 0},   {"BRUTTO", 'N', 10, 2},    {"IDZLEC", 'N', 6, 0},
      {"IDDZIELA", 'N', 6, 0},  {"SUMAWYPLBR", 'N', 10, 2},
  };
  if (tableName == "wzswiad" || tableName == "wzumpra") f.push_back({"TRESC", 'M', 10, 0});
  return f;
}

// The fields of the monthly tables and their office templates.
inline std::vector<Field> monthlyFields() {
  return {
      {"OSOBA", 'N', 6, 0},  {"NAZWISKO", 'C', 20, 0}, {"IMIONA", 'C', 15, 0}, {"DATAUR", 'D', 8, 0},
      {"NRDORV", 'N', 3, 0}, {"WSKAZNIK", 'N', 3, 0},  {"RODZAJ", 'C', 3, 0},  {"NAZWA", 'C', 16, 0},
      {"NR", 'N', 4, 0},     {"SKLAFP", 'C', 1, 0},    {"B", 'C', 1, 0},
  };
}

// Every visible record's value of `field`, trimmed text or number as text;
// the table must have been closed.
inline std::vector<std::string> column(const std::string& name, const std::string& field) {
  return test_support::column(name, field, table::OpenMode::Exclusive);
}

class TransferTest : public test_support::HeadlessTest {
 protected:
  void SetUp() override {
    openConsole(Keep::Text, 1000);
    screen::oknaIni();
    screen::KOLORY() = screen::Kolory{};
    registerKeyFunctions();
    table::settings() = table::Settings{};
    for (const char* v : {"POL1", "POL2", "NPOLLIT"}) memvar::setPublic(v, memvar::Value::integer(2));
    // Kept padded, as the start-up keeps it.
    memvar::setPublic("KATBAZ1", memvar::Value::text("prev\\" + std::string(51, ' ')));
    fs::create_directories("dorv12");
    fs::create_directories("prev/dorv12");
  }

  void TearDown() override {
    table::closeAll();
    memvar::releaseAll();
    console::close();
  }

  // The new installation: every firm table of dorv12 (empty) and the office
  // templates (empty unless a test fills them).
  void makeNewInstallation() {
    for (const FirmStep& s : firmSteps())
      if (!s.table.empty()) makeTable("dorv12\\" + std::string(s.table), firmFields(s.table));
    makeTable("k_wydruk", firmFields("k_wydruk"));
    makeTable("skladpla", firmFields("skladpla"));
    for (const char* t : {"struktur", "lisp", "zal", "RadyNad", "eldo", "wsp", "akos", "akop", "lzas"})
      makeTable(t, monthlyFields());
  }

  // The previous installation: every firm table of prev\dorv12 with one
  // record, and a month list of one month, 0701 (no monthly tables).
  void makeOldFirm() {
    for (const FirmStep& s : firmSteps()) {
      if (s.table.empty()) continue;
      makeTable("prev\\dorv12\\" + std::string(s.table), firmFields(s.table),
                {{{"NAZWISKO", txt("Stary")}, {"IDUMOWY", num(1)}, {"NR", num(1)}}});
    }
    makeTable("prev\\dorv12\\miesiace", firmFields("miesiace"), {{{"MIESIAC", txt("0701")}}});
  }

  test_support::ScratchDir scratch{"transfer_test"};  // the working directory
  std::string dir = scratch.str();
  console::ManualClock clock{1};  // retry periods pass without real time
};

}  // namespace transfer::testing

// A new installation (the working directory, with its office templates and
// the firm directory dorv12) and a previous one ("prev\", with prev\dorv12)
// in a scratch directory, a headless console and the run's settings, for
// tests of the firm table transfer.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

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
#include "text/textcode.h"
#include "transfer/firm_transfer.h"

namespace transfer::testing {

namespace fs = std::filesystem;
namespace console = platform::console;
namespace memvar = platform::memvar;
namespace table = platform::table;
using table::Field;
using table::Value;

// Field name and value pairs of one record.
using Record = std::vector<std::pair<std::string, Value>>;

inline Value num(double n) { return Value(n); }
inline Value txt(std::string s) { return Value(std::move(s)); }
inline Value day(int y, int m, int d) { return Value(table::Date{y, m, d}); }

// Creates `name` with `fields` and appends `records`; the records whose
// numbers (from 1) are in `deleted` are marked deleted.
inline void makeTable(const std::string& name, const std::vector<Field>& fields, const std::vector<Record>& records = {},
                      const std::vector<uint32_t>& deleted = {}) {
  table::Table::create(name, fields);
  auto t = table::Table::open(name, table::OpenMode::Exclusive);
  for (const Record& r : records) {
    t->appendBlank();
    for (const auto& [field, value] : r) t->set(field, value);
  }
  for (uint32_t n : deleted) {
    t->goTo(n);
    t->markDeleted();
  }
  t->close();
}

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

// Every visible record's value of `field`, trimmed text or number as text.
inline std::vector<std::string> column(const std::string& name, const std::string& field) {
  auto t = table::Table::open(name, table::OpenMode::Exclusive);
  std::vector<std::string> out;
  const int i = t->fieldIndex(field);
  for (t->goTop(); !t->eof(); t->skip()) {
    Value v = t->get(i);
    if (auto* n = std::get_if<double>(&v)) {
      std::ostringstream s;
      s << *n;
      out.push_back(s.str());
    } else if (auto* s = std::get_if<std::string>(&v)) {
      out.push_back(platform::runtime::rtrim(*s));
    } else {
      out.push_back("?");
    }
  }
  t->close();
  return out;
}

inline std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void registerKeyFunctions() {
  table::setKeyFunction("duzep", [](std::string_view in, char* out) { text::duzeh(in, out); });
  table::setKeyFunction("outkodp", [](std::string_view in, char* out) {
    text::outkodh(in, text::defaultSelector(), out);
  });
}

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/transfer_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    previous = fs::current_path();
    fs::current_path(dir);

    console::HeadlessOptions options;
    options.escapesBeforeNoAnswer = 1000;
    options.onWait = [this] { screens.push_back(console::screenText()); };
    keys = &console::openHeadless(options);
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
    fs::current_path(previous);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // How many of the screens seen at a wait show `fragment`.
  int shown(std::string_view fragment) const {
    int n = 0;
    for (const std::string& s : screens) n += s.find(fragment) != std::string::npos;
    return n;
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

  std::string dir;
  fs::path previous;
  console::HeadlessBackend* keys = nullptr;
  console::ManualClock clock{1};  // retry periods pass without real time
  std::vector<std::string> screens;  // the screen at every wait for a key
};

}  // namespace transfer::testing

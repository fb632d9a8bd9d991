// An office directory of a new installation (the working directory) and a
// previous installation in its sub-directory "prev\" (KATBAZ1), both in a
// scratch directory, with a headless console, the standard screen layout
// and the run's settings, for tests of the office-wide transfer, the
// dictionary additions and the firm directories.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/console/clock.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/memvar/memfile.h"
#include "platform/memvar/store.h"
#include "platform/runtime/strings.h"
#include "platform/table/dbf.h"
#include "platform/table/key_expr.h"
#include "platform/table/settings.h"
#include "platform/table/workarea.h"
#include "screen/kolory.h"
#include "screen/layout.h"
#include "screen/window.h"
#include "text/teksty.h"
#include "text/tekstyp.h"
#include "text/textcode.h"
#include "tests/transfer/layout_fixture.h"

namespace transfer::office_testing {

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

// Every field that a key text or a routine of the office tables names, so
// that one structure serves every office table; "tytub" has the widths the
// dictionary additions rely on.
inline std::vector<Field> officeFields(std::string_view name = "") {
  const bool titles = name == "tytub";
  return {
      {"NR", 'N', 4, 0},        {"WSKAZNIK", 'N', 4, 0},  {"NAZWA", 'C', static_cast<uint16_t>(titles ? 72 : 30), 0},
      {"KONTO", 'C', 26, 0},    {"STACJA", 'N', 3, 0},    {"WOJEW", 'C', 20, 0},
      {"GMINA", 'C', 30, 0},    {"KOD", 'C', static_cast<uint16_t>(titles ? 4 : 7), 0},
      {"NAZWISKO", 'C', 20, 0}, {"IMIE", 'C', 15, 0},     {"IDZDARZ", 'N', 4, 0},
      {"IDRODZUM", 'N', 4, 0},  {"ZESTAW", 'N', 4, 0},    {"TYTUB", 'N', 6, 0},
      {"WNRDOW", 'C', 10, 0},   {"ULGAPOD", 'N', 1, 0},   {"PITBRUTTO", 'C', 1, 0},
      {"WTYPDOKTOZ", 'N', 1, 0},
  };
}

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

// Every visible record's value of `field` in record order: trimmed text,
// or the number as text.
inline std::vector<std::string> column(const std::string& name, const std::string& field) {
  auto t = table::Table::open(name, table::OpenMode::ReadOnly);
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

inline std::vector<std::string> strings(std::initializer_list<const char*> list) {
  return std::vector<std::string>(list.begin(), list.end());
}

// The key text stored in an index file's header.
inline std::string keyTextOf(const std::string& table, const std::string& index) {
  auto t = table::Table::open(table, table::OpenMode::ReadOnly);
  t->attachIndex(index);
  std::string key = t->indexKeyText(1);
  t->close();
  return key;
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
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

class OfficeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/office_transfer_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    previous = fs::current_path();
    fs::current_path(dir);
    fs::create_directories("prev");

    console::HeadlessOptions options;
    options.escapesBeforeNoAnswer = 1000;
    options.onWait = [this] {
      screens.push_back(screenBytes());
      if (onWait) onWait();
    };
    keys = &console::openHeadless(options);
    layout_testing::setKolory();
    layout_testing::setPol(2);
    screen::oknaIni();
    screen::bnIni();
    text::tekstyp();
    registerKeyFunctions();
    table::settings() = table::Settings{};
    // Kept padded, as the start-up keeps it.
    memvar::setPublic("KATBAZ1", memvar::Value::text("prev\\" + std::string(51, ' ')));
  }

  void TearDown() override {
    table::closeAll();
    memvar::releaseAll();
    console::close();
    fs::current_path(previous);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  static std::string screenBytes() {
    std::string all;
    for (int r = 0; r < console::kRows; ++r) all += console::rowBytes(r) + "\n";
    return all;
  }

  // How many of the screens seen at a wait show `fragment` (screen bytes).
  int shown(std::string_view fragment) const {
    int n = 0;
    for (const std::string& s : screens) n += s.find(fragment) != std::string::npos;
    return n;
  }

  std::string dir;
  fs::path previous;
  console::HeadlessBackend* keys = nullptr;
  console::ManualClock clock{1};     // retry periods pass without real time
  std::vector<std::string> screens;  // the screen at every wait for a key
  std::function<void()> onWait;
};

}  // namespace transfer::office_testing

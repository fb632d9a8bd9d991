// An office directory of a new installation (the working directory) and a
// previous installation in its sub-directory "prev\" (KATBAZ1), both in a
// scratch directory, with a headless console, the standard screen layout
// and the run's settings, for tests of the office-wide transfer, the
// dictionary additions and the firm directories.
#pragma once

#include <gtest/gtest.h>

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
#include "platform/table/workarea.h"
#include "screen/kolory.h"
#include "screen/layout.h"
#include "screen/window.h"
#include "tests/support/headless_test.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/table_files.h"
#include "text/teksty.h"
#include "text/textcode.h"
#include "tests/transfer/layout_fixture.h"

namespace transfer::office_testing {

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
using test_support::txt;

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

// Every visible record's value of `field` in record order: trimmed text,
// or the number as text.
inline std::vector<std::string> column(const std::string& name, const std::string& field) {
  return test_support::column(name, field, table::OpenMode::ReadOnly);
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

using test_support::writeFile;

class OfficeTest : public test_support::HeadlessTest {
 protected:
  void SetUp() override {
    fs::create_directories("prev");

    openConsole(Keep::Bytes, 1000);
    layout_testing::prepareTransfer(2);
    // Kept padded, as the start-up keeps it.
    memvar::setPublic("KATBAZ1", memvar::Value::text("prev\\" + std::string(51, ' ')));
  }

  void TearDown() override {
    table::closeAll();
    memvar::releaseAll();
    console::close();
  }

  test_support::ScratchDir scratch{"office_transfer_test"};  // the working directory
  std::string dir = scratch.str();
  console::ManualClock clock{1};  // retry periods pass without real time
};

}  // namespace transfer::office_testing

// A scratch working directory and a fresh headless console for the start-up
// routines, which work in the current directory and share the run's globals.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/failure/failure.h"
#include "platform/memvar/store.h"
#include "platform/table/dbf.h"
#include "platform/table/key_expr.h"
#include "platform/table/workarea.h"
#include "screen/kolory.h"
#include "screen/window.h"
#include "tests/support/headless_test.h"
#include "tests/support/scratch_dir.h"
#include "text/key_functions.h"

namespace start::testing {

namespace console = platform::console;
namespace table = platform::table;

// Start-up routines share the run's globals, so SetUp resets public variables, the failure
// handler, key functions, the windows and the colour table before each test.
class StartTest : public test_support::HeadlessTest {
 protected:
  void SetUp() override {
    // Released first, so values such as KATBAZ1 from an earlier test never leak into this one.
    platform::memvar::releaseAll();
    platform::setFailureHandler({});
    text::registerKeyFunctions();
    openConsole(Keep::Text);
    screen::oknaIni();
    // The colour table goes back to a default-constructed one, so entries set by an earlier test
    // do not carry over.
    screen::KOLORY() = screen::Kolory{};
  }

  void TearDown() override {
    // Tables are closed before the console and before the variables are released, so no table
    // stays open in the scratch directory.
    table::closeAll();
    console::close();
    platform::memvar::releaseAll();
  }

  // Reads the whole file byte for byte; a file that cannot be opened gives an empty string.
  static std::string bytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Truncates, so the file holds exactly data afterwards; the tests use this to place fake
  // executables ("MZ") and to rewrite index files.
  static void writeBytes(const std::string& name, const std::string& data) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << data;
  }
  static bool exists(const std::string& name) { return std::filesystem::exists(name); }

  test_support::ScratchDir scratch{"starttest"};  // the working directory
  // Initialised from scratch, which must stay declared above it for the path to exist when this
  // runs.
  std::filesystem::path dir = scratch.path();
};

// The three configuration tables: "konf" (workstation -> palette),
// "kolory" (palette number and 24 colours), "port" (workstation and five
// printer fields). Each row is {number, second number or text index}.
inline void makeConfigTables(const std::vector<std::pair<int, int>>& konf,
                             const std::vector<int>& kolory, const std::vector<int>& port) {
  using table::Field;
  using table::OpenMode;
  using table::Table;

  // The station number and the palette number are each a 3-digit number field.
  Table::create("konf", {{"WSKAZNIK", 'N', 3, 0}, {"PALETA", 'N', 3, 0}});
  {
    auto t = Table::open("konf", OpenMode::Exclusive);
    // Rows are appended in the order given, unsorted, so any ordering comes from an index built
    // later.
    for (auto [station, palette] : konf) {
      t->appendBlank();
      t->setNumber("WSKAZNIK", station);
      t->setNumber("PALETA", palette);
    }
    t->close();
  }

  std::vector<Field> koloryFields{{"WSKAZNIK", 'N', 3, 0}};
  // The 24 colour fields K1 to K24 are each 12 characters wide.
  for (int k = 1; k <= 24; ++k) koloryFields.push_back({"K" + std::to_string(k), 'C', 12, 0});
  Table::create("kolory", koloryFields);
  {
    auto t = Table::open("kolory", OpenMode::Exclusive);
    for (int palette : kolory) {
      t->appendBlank();
      t->setNumber("WSKAZNIK", palette);
      // Colour k of palette p reads "p/(k mod 8)": palette 2 gives "2/1" in K1 and "2/0" in K24.
      for (int k = 1; k <= 24; ++k) t->setText(k, std::to_string(palette) + "/" + std::to_string(k % 8));
    }
    t->close();
  }

  std::vector<Field> portFields{{"STACJA", 'N', 3, 0}};
  for (int k = 1; k <= 5; ++k) portFields.push_back({"P" + std::to_string(k), 'C', 40, 0});
  Table::create("port", portFields);
  {
    auto t = Table::open("port", OpenMode::Exclusive);
    for (int station : port) {
      t->appendBlank();
      t->setNumber("STACJA", station);
      // Printer field k of station s reads "st<s>p<k>", so station 2 field 3 is "st2p3".
      for (int k = 1; k <= 5; ++k) t->setText(k, "st" + std::to_string(station) + "p" + std::to_string(k));
    }
    t->close();
  }
}

}  // namespace start::testing

// A headless console with the standard screen layout built and a colour
// table whose entries all differ, for tests of the transfer's screen
// routines (header line, dialog, menu bar).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/console/console.h"
#include "platform/console/entry_fields.h"
#include "platform/console/headless.h"
#include "platform/memvar/store.h"
#include "platform/table/settings.h"
#include "screen/kolory.h"
#include "screen/layout.h"
#include "screen/window.h"
#include "tests/support/headless_test.h"
#include "text/key_functions.h"
#include "text/tekstyp.h"

namespace transfer::layout_testing {

namespace console = platform::console;
namespace memvar = platform::memvar;

// KOLORY entries that the routines under test use, each with its own
// standard attribute (the comment gives it).
inline void setKolory() {
  screen::Kolory& k = screen::KOLORY();
  k = screen::Kolory{};
  k[6 - 1] = "14/1";               // 0x1E header line, key-help descriptions
  k[7 - 1] = "15/1";               // 0x1F key-help key names
  k[8 - 1] = "7/0";                // 0x07 main area
  k[9 - 1] = "8/0";                // shadows
  k[10 - 1] = "0/7,15/4,,,1/3";    // 0x70 dialog; entry fields 0x4F edited, 0x31 others
  k[13 - 1] = "15/2";              // 0x2F selected button
  k[14 - 1] = "0/3";               // 0x30 button labels
  k[15 - 1] = "14/5";              // 0x5E message line
  k[23 - 1] = "4/3";               // 0x34 hot letters
}

inline void setPol(int pol) {
  for (const char* v : {"POL1", "POL2", "NPOLLIT"}) memvar::setPublic(v, memvar::Value::integer(pol));
}

// What a transfer runs under, on the headless console: the colours above,
// the code-page selectors at `pol`, the windows and the screen layout, the
// message texts, the key functions of index key texts and the engine's
// default settings.
inline void prepareTransfer(int pol) {
  setKolory();
  setPol(pol);
  screen::oknaIni();
  screen::bnIni();
  text::tekstyp();
  text::registerKeyFunctions();
  platform::table::settings() = platform::table::Settings{};
}

class LayoutTest : public test_support::HeadlessTest {
 protected:
  void SetUp() override {
    openConsole(Keep::Nothing, 1000);
    setKolory();
    setPol(2);
    screen::oknaIni();
    screen::bnIni();
  }
  void TearDown() override {
    console::clearEntryFields();
    memvar::releaseAll();
    console::close();
  }

  // The bytes of `length` cells of a row from `col`.
  static std::string bytesAt(int row, int col, int length) { return console::rowBytes(row).substr(col, length); }
};

}  // namespace transfer::layout_testing

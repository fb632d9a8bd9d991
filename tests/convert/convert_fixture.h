// A working directory of its own, a headless console and the run's settings,
// for tests that convert tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/clock.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/memvar/store.h"
#include "platform/table/key_expr.h"
#include "platform/table/settings.h"
#include "platform/table/workarea.h"
#include "screen/kolory.h"
#include "screen/window.h"
#include "text/key_functions.h"
#include "tests/support/scratch_dir.h"

namespace convert::testing {

namespace fs = std::filesystem;
namespace console = platform::console;
namespace memvar = platform::memvar;
namespace table = platform::table;

// What the start-up does before the conversion and what the conversion
// relies on: the key functions, deleted records hidden, POL1 / POL2 /
// NPOLLIT as "polli.mem" gives them.
class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch.emplace("convert_test");
    dir = scratch->str();

    screens.clear();
    console::HeadlessOptions options;
    options.escapesBeforeNoAnswer = 1000;
    options.onWait = [this] { screens.push_back(screenText()); };
    keys = &console::openHeadless(options);
    screen::oknaIni();
    screen::KOLORY() = screen::Kolory{};

    text::registerKeyFunctions();
    table::settings() = table::Settings{};
    setPol(1);
  }

  void TearDown() override {
    table::closeAll();
    memvar::releaseAll();
    console::close();
    scratch.reset();
  }

  static void setPol(int pol) {
    memvar::setPublic("POL1", memvar::Value::integer(pol));
    memvar::setPublic("POL2", memvar::Value::integer(pol));
    memvar::setPublic("NPOLLIT", memvar::Value::integer(pol));
  }

  static std::string screenText() {
    std::string all;
    for (int r = 0; r < console::kRows; ++r) all += console::rowBytes(r) + "\n";
    return all;
  }

  // How many times `fragment` came up on the screen, as seen at the waits
  // for a key (a box that waits for several keys counts once).
  int shown(std::string_view fragment) const {
    int n = 0;
    bool before = false;
    for (const std::string& s : screens) {
      bool now = s.find(fragment) != std::string::npos;
      n += now && !before;
      before = now;
    }
    return n;
  }

  std::optional<test_support::ScratchDir> scratch;  // the working directory while a test runs
  std::string dir;
  console::HeadlessBackend* keys = nullptr;
  console::ManualClock clock{1};  // retry periods pass without real time
  std::vector<std::string> screens;  // the screen at every wait for a key
};

}  // namespace convert::testing

// A test fixture with the headless console: keys are scripted through
// `keys`, and every wait for a key can keep the screen and run a check of
// the test's own while a box is up.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/headless.h"

namespace test_support {

class HeadlessTest : public ::testing::Test {
 protected:
  // How a wait for a key keeps the screen in `screens`.
  enum class Keep { Nothing, Text, Bytes };

  // Opens the headless console (the fixture closes it in its TearDown).
  // Every wait for a key keeps the screen as `keep` says, then runs
  // `onWait`. Once the scripted keys are used up, waits answer Esc, and
  // after `escapesBeforeNoAnswer` of those the next one reports "no answer".
  void openConsole(Keep keep, int escapesBeforeNoAnswer = platform::console::HeadlessOptions{}.escapesBeforeNoAnswer) {
    platform::console::HeadlessOptions options;
    options.escapesBeforeNoAnswer = escapesBeforeNoAnswer;
    options.onWait = [this, keep] {
      if (keep == Keep::Text) screens.push_back(platform::console::screenText());
      if (keep == Keep::Bytes) screens.push_back(screenBytes());
      if (onWait) onWait();
    };
    keys = &platform::console::openHeadless(options);
  }

  // Every row's bytes, each followed by a line end.
  static std::string screenBytes() {
    std::string all;
    for (int r = 0; r < platform::console::kRows; ++r) all += platform::console::rowBytes(r) + "\n";
    return all;
  }

  // How many of the screens kept at the waits show `fragment`.
  int shown(std::string_view fragment) const {
    int n = 0;
    for (const std::string& s : screens) n += s.find(fragment) != std::string::npos;
    return n;
  }

  platform::console::HeadlessBackend* keys = nullptr;
  std::vector<std::string> screens;  // the screen at every wait, as kept
  std::function<void()> onWait;      // runs at every wait after the screen is kept
};

}  // namespace test_support

// What tests of table-opening screens need beside the headless screen: a
// scratch working directory (the routines name their tables relative to
// it) and a clock whose every pause moves it on by a fixed step, so that a
// retry period of seconds costs a few attempts and no real time.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/console/clock.h"
#include "platform/table/workarea.h"

namespace screen::testing {

// Makes a fresh directory the working directory; puts the old one back and
// removes the directory (closing every work area first) at the end.
class ScratchDir {
 public:
  ScratchDir() : previous_(std::filesystem::current_path()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "screentest.XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("no scratch directory");
    path_ = tmpl;
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    platform::table::closeAll();
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// Stands still but for pauses, each of which moves it on by `step`
// milliseconds whatever was asked; `onPause` sees the time after each.
class StepClock {
 public:
  StepClock(platform::console::Millis start, platform::console::Millis step) : time_(start), step_(step) {
    previous_ = platform::console::setClockSource({[this] { return time_; }, [this](platform::console::Millis) {
                                                     time_ += step_;
                                                     ++pauses_;
                                                     if (onPause) onPause(time_);
                                                   }});
  }
  ~StepClock() { platform::console::setClockSource(previous_); }
  StepClock(const StepClock&) = delete;
  StepClock& operator=(const StepClock&) = delete;

  platform::console::Millis time() const { return time_; }
  int pauses() const { return pauses_; }

  std::function<void(platform::console::Millis)> onPause;

 private:
  platform::console::Millis time_;
  platform::console::Millis step_;
  int pauses_ = 0;
  platform::console::ClockSource previous_;
};

}  // namespace screen::testing

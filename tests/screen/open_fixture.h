// What tests of table-opening screens need beside the headless screen: a
// scratch working directory (the routines name their tables relative to
// it) and a clock whose every pause moves it on by a fixed step, so that a
// retry period of seconds costs a few attempts and no real time.
#pragma once

#include <functional>

#include "platform/console/clock.h"
#include "platform/table/workarea.h"
#include "tests/support/scratch_dir.h"

namespace screen::testing {

// A scratch working directory whose work areas are all closed before it is
// left and removed.
class ScratchDir : public test_support::ScratchDir {
 public:
  ScratchDir() : test_support::ScratchDir("screentest") {}
  ~ScratchDir() { platform::table::closeAll(); }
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

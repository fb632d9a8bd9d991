/*
 * Sends every time reading and sleep through one process-wide clock source, using the steady clock
 * and a real sleep when a function is empty. ManualClock installs its own pair for its lifetime
 * and then puts the previous source back.
 */
#include "platform/console/clock.h"

#include <chrono>
#include <thread>
#include <utility>

namespace platform::console {

namespace {
ClockSource& installed() {
  static ClockSource source;
  return source;
}
}  // namespace

Millis now() {
  if (installed().now) return installed().now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void sleep(Millis ms) {
  if (installed().sleep) {
    installed().sleep(ms);
  } else if (ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

ClockSource setClockSource(ClockSource source) { return std::exchange(installed(), std::move(source)); }

ManualClock::ManualClock(Millis stepPerReading) : step_(stepPerReading) {
  previous_ = setClockSource(ClockSource{
      [this] {
        // The reading is taken before the step is added, so with a step of 5 the readings are 0,
        // 5, 10.
        Millis t = time_;
        time_ += step_;
        return t;
      },
      [this](Millis ms) { time_ += ms; }});
}

ManualClock::~ManualClock() { setClockSource(std::move(previous_)); }

}  // namespace platform::console

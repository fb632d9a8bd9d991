// The monotonic clock that retry periods and timed waits are measured with.
//
// Elapsed time is taken from a steady clock, so a period that crosses
// midnight or a change of the wall clock is no special case. Tests install a
// manual clock, so that a period of seconds costs no real time.
#pragma once

#include <cstdint>
#include <functional>

namespace platform::console {

using Millis = std::int64_t;

// Milliseconds since an arbitrary start; never goes back.
Millis now();
// Gives the processor away for `ms` (a manual clock just moves on).
void sleep(Millis ms);

struct ClockSource {
  std::function<Millis()> now;
  std::function<void(Millis)> sleep;
};

// Installs a clock and returns the previous one; an empty source is the
// steady clock of the system.
ClockSource setClockSource(ClockSource source);

// A clock for tests, installed for the object's lifetime. It stands still
// except that `sleep` and `advance` move it, and each reading moves it by
// `stepPerReading` (so a loop that only reads the clock still ends).
class ManualClock {
 public:
  explicit ManualClock(Millis stepPerReading = 0);
  ~ManualClock();
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  void advance(Millis ms) { time_ += ms; }
  Millis time() const { return time_; }

 private:
  Millis time_ = 0;
  Millis step_;
  ClockSource previous_;
};

}  // namespace platform::console

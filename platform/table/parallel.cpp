/*
 * Sizes the helper pool by key count and usable processors, then runs numbered parts on the caller
 * and helpers, rethrowing the first failure once all finish.
 */
#include "platform/table/parallel.h"

#include <sched.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace platform::table {

size_t helperThreads(size_t keys) {
  if (keys < kParallelFrom) return 0;
  cpu_set_t set;
  size_t cpus = ::sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<size_t>(CPU_COUNT(&set)) : 1;
  // Eight processors clamp to 4: three helpers; one, or a failed affinity query, clamps to 2: one
  // helper.
  return std::clamp<size_t>(cpus, 2, 4) - 1;
}

void runParts(size_t helpers, const std::function<void(size_t part)>& part) {
  std::mutex mutex;
  std::exception_ptr failure;
  auto run = [&](size_t i) {
    try {
      part(i);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  size_t started = 0;
  try {
    for (; started < helpers; ++started) threads.emplace_back(run, started + 1);
  } catch (const std::system_error&) {
    // No thread to be had: the parts not started run here.
  }
  run(0);
  // With helpers 3 and only one thread started, parts 2 and 3 run here.
  for (size_t i = started + 1; i <= helpers; ++i) run(i);
  for (std::thread& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace platform::table

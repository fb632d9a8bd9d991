// Large index builds spread their work over a few threads: gathering the
// keys (reading the records and evaluating the key text) and sorting them.
// Small builds, which are nearly all of them, use no thread.
#pragma once

#include <cstddef>
#include <functional>

namespace platform::table {

// Builds of at least this many keys use helper threads.
constexpr size_t kParallelFrom = 50000;

// How many helper threads a build of `keys` keys gets: none for a small
// one; otherwise one fewer than the processors this process may run on, at
// least one (so that the threaded path is the same everywhere) and at most
// three (the steps that stay on one thread keep up with about that many).
size_t helperThreads(size_t keys);

// Runs part(0) on the calling thread and part(1) .. part(helpers) on
// threads of their own, and returns when all have returned. A thread that
// cannot be started leaves its part to the caller. The first exception a
// part throws is thrown here, after every part has returned.
void runParts(size_t helpers, const std::function<void(size_t part)>& part);

}  // namespace platform::table

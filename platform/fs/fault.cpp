/*
 * Installs the Faults object in g_faults for its lifetime and decides, per io.h call, whether that
 * call fails. meet counts the call by kind under the mutex, runs the watch with the mutex
 * released, then walks the armed faults in list order. The first fault whose kind, file suffix and
 * count all match returns its errno. The query methods read the same counters under the same
 * mutex.
 */
#include "platform/fs/fault.h"

#include <unistd.h>

#include <algorithm>

namespace platform::fs::testing {

Faults* g_faults = nullptr;

Faults::Faults(std::vector<Fault> faults, std::function<void(Call, int)> watch) : watch_(std::move(watch)) {
  for (Fault& f : faults) faults_.push_back(Armed{std::move(f)});
  g_faults = this;
}

Faults::~Faults() { g_faults = nullptr; }

int Faults::calls(Call call) const {
  std::lock_guard<std::mutex> hold(mutex_);
  return counts_[static_cast<int>(call)];
}

int Faults::failed() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return failed_;
}

int Faults::counted(size_t fault) const {
  std::lock_guard<std::mutex> hold(mutex_);
  return faults_.at(fault).seen;
}

std::string Faults::firstFailedFile() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return firstFailedFile_;
}

void Faults::clear() {
  std::lock_guard<std::mutex> hold(mutex_);
  // Counts and the failure record stay; only the armed faults go, so counted() has no entries
  // left.
  faults_.clear();
}

namespace {

// The host path of the file of a call.
std::string fileOf(int fd, const char* path) {
  if (path) return path;
  char name[4096];
  // readlink does not terminate the name, so its length is used. With no path and no descriptor,
  // the name is empty.
  ssize_t len = fd < 0 ? -1 : ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, sizeof name);
  return len > 0 ? std::string(name, static_cast<size_t>(len)) : std::string();
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

int Faults::meet(Call call, int fd, const char* path, bool& partial) {
  int n;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    n = ++counts_[static_cast<int>(call)];
  }
  // Run without the mutex held; the lock is not recursive, so the watch may call calls() or
  // failed().
  if (watch_) watch_(call, n);
  std::lock_guard<std::mutex> hold(mutex_);
  std::string file;
  bool named = false;
  for (Armed& a : faults_) {
    if (a.fault.call != call) continue;
    if (!a.fault.file.empty()) {
      // The file name is looked up at most once per call, and only when some fault of this kind
      // names a file.
      if (!named) file = fileOf(fd, path), named = true;
      if (!endsWith(file, a.fault.file)) continue;
    }
    const int seen = ++a.seen;
    // Only matching calls raise seen. For nth 3, calls 1 and 2 pass and call 3 fails; with
    // lasting, calls 4 and later fail too. A fault that fires returns at once, so faults later in
    // the list do not count that call.
    if (seen != a.fault.nth && !(a.fault.lasting && seen > a.fault.nth)) continue;
    if (failed_++ == 0) firstFailedFile_ = named ? file : fileOf(fd, path);
    partial = a.fault.partial;
    return a.fault.error;
  }
  return 0;
}

}  // namespace platform::fs::testing

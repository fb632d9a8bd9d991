// Runs the real executable in a generated installation, the way an operator
// starts it: no arguments, the installation as the working directory, keys
// from a file (or /dev/null), and the screen's text read back from its
// standard output (the headless console echoes the screen at every wait and
// at the end).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tools/sample/installation.h"

namespace start::testing {

namespace fs = std::filesystem;

struct RunResult {
  int exitCode = -1;
  std::string screens;  // standard output: every screen echoed
  std::string errors;   // standard error

  // How many echoed screens show `text`.
  int screensShowing(const std::string& text) const {
    int n = 0;
    std::size_t at = 0;
    while ((at = screens.find("--- screen", at)) != std::string::npos) {
      std::size_t next = screens.find("--- screen", at + 1);
      if (screens.substr(at, next - at).find(text) != std::string::npos) ++n;
      at = next;
    }
    return n;
  }
  // The last screen echoed (the one at the end).
  std::string lastScreen() const {
    std::size_t at = screens.rfind("--- screen");
    if (at == std::string::npos) return {};
    std::size_t body = screens.find('\n', at);
    return body == std::string::npos ? std::string() : screens.substr(body + 1);
  }
};

// Every file under a directory with its bytes, by relative path.
using Snapshot = std::map<std::string, std::string>;

inline std::string fileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline Snapshot snapshot(const fs::path& dir) {
  Snapshot s;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string rel = fs::relative(e.path(), dir).string();
    s[rel] = e.is_regular_file() ? fileBytes(e.path()) : std::string("<dir>");
  }
  return s;
}

// The names whose contents differ between two snapshots, or that only one has.
inline std::string changed(const Snapshot& before, const Snapshot& after) {
  std::string out;
  for (const auto& [name, bytes] : before) {
    auto it = after.find(name);
    if (it == after.end()) out += "removed " + name + "\n";
    else if (it->second != bytes) out += "changed " + name + "\n";
  }
  for (const auto& [name, bytes] : after)
    if (!before.count(name)) out += "added " + name + "\n";
  return out;
}

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("MODYFIKATOR_BIN");
    if (!bin || !*bin) GTEST_SKIP() << "MODYFIKATOR_BIN is not set (run the tests through ctest)";
    program = bin;
    scratch.emplace("runtest", test_support::ScratchDir::kStayOutside);
    root = scratch->path();
    dir = root / "office";
    fs::create_directory(dir);
  }
  // A small installation: one firm, one month, a few records; enough for
  // every check of the start-up.
  static sample::InstallOptions smallInstallation() {
    sample::InstallOptions o;
    o.office.firms = 1;
    o.office.months = 1;
    o.office.records = 3;
    return o;
  }

  sample::OfficePlan install(const sample::InstallOptions& options) {
    return sample::makeInstallation(dir.string(), options);
  }

  // A copy of the program started and not yet waited for.
  struct Started {
    pid_t pid = -1;
    fs::path out, err;  // its standard output and error
  };

  // Starts the program in `workDir` with standard input from `input`, its
  // output into files named by `tag` beside the installation. With
  // `stopped`, the copy stops itself before the program starts (SIGCONT
  // lets it go on). `args` are its command-line arguments (an operator
  // gives none).
  Started launch(const fs::path& workDir, const std::string& input, const std::string& tag, bool stopped = false,
                 const std::vector<std::string>& args = {}) {
    Started s;
    s.out = root / ("out" + tag + ".txt");
    s.err = root / ("err" + tag + ".txt");
    const std::string work = workDir.string(), out = s.out.string(), err = s.err.string();
    std::vector<char*> argv{program.data()};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    s.pid = ::fork();
    if (s.pid == 0) {
      auto redirect = [](const std::string& path, int flags, int target) {
        int fd = ::open(path.c_str(), flags, 0644);
        if (fd < 0 || ::dup2(fd, target) < 0) ::_exit(126);
        ::close(fd);
      };
      if (::chdir(work.c_str()) != 0) ::_exit(125);
      redirect(input, O_RDONLY, 0);
      redirect(out, O_WRONLY | O_CREAT | O_TRUNC, 1);
      redirect(err, O_WRONLY | O_CREAT | O_TRUNC, 2);
      if (stopped) ::raise(SIGSTOP);
      if (beforeExec) beforeExec();
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    if (s.pid < 0) ADD_FAILURE() << "fork failed";
    if (stopped && s.pid > 0) {
      int status = 0;
      ::waitpid(s.pid, &status, WUNTRACED);
    }
    return s;
  }

  // Waits for a started copy to end.
  static RunResult finish(const Started& s) {
    RunResult result;
    if (s.pid <= 0) return result;
    int status = 0;
    ::waitpid(s.pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.screens = fileBytes(s.out);
    result.errors = fileBytes(s.err);
    return result;
  }

  // Runs the program in `dir` with `keys` (tokens of the headless input;
  // empty: standard input is /dev/null). `whileRunning` is called in this
  // process once the program has started; `args` as for launch().
  RunResult run(const std::string& keys = {}, const std::function<void()>& whileRunning = {},
                const std::vector<std::string>& args = {}) {
    const fs::path keyFile = root / "keys.txt";
    if (!keys.empty()) std::ofstream(keyFile, std::ios::trunc) << keys << '\n';
    Started s = launch(dir, keys.empty() ? std::string("/dev/null") : keyFile.string(), "", false, args);
    if (s.pid > 0 && whileRunning) whileRunning();
    return finish(s);
  }

  std::string program;
  std::function<void()> beforeExec;  // called in the started copy just before the program starts
  std::optional<test_support::ScratchDir> scratch;  // made once the program is known
  fs::path root;
  fs::path dir;  // the installation, the program's working directory
};

}  // namespace start::testing

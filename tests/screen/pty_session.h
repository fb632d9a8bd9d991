// A process on a pseudo-terminal, as an operator at a terminal would run it:
// the test reads what it draws, types keys and changes the window's size.
//
// The child is either a function of the test program (forked) or a program
// (executed). Its terminal type is `term` and its locale `locale` (LANG and
// LC_ALL); its standard input, output and error are the terminal. Waiting has time limits, so a
// process that hangs fails the test instead of stopping the suite.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace screen::testing {

class PtySession {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kPatience{10000};
  static constexpr const char* kUtf8Locale = "C.UTF-8";

  // Forks `child` on a terminal of `rows` x `cols`; its return value is the
  // exit code.
  PtySession(int rows, int cols, const char* term, const std::function<int()>& child,
             const char* locale = kUtf8Locale) {
    start(rows, cols, term, locale, [&] { ::_exit(child()); });
  }

  // Executes `program` in `dir` on a terminal of `rows` x `cols`.
  PtySession(int rows, int cols, const char* term, const std::string& program, const std::string& dir,
             const char* locale = kUtf8Locale) {
    start(rows, cols, term, locale, [&] {
      if (::chdir(dir.c_str()) != 0) ::_exit(125);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    });
  }

  ~PtySession() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      int st;
      ::waitpid(pid_, &st, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Reads the output until it holds `text` after what earlier waits found;
  // false when it did not come in time (or the process ended without it).
  bool waitFor(std::string_view text) {
    const auto deadline = Clock::now() + kPatience;
    for (;;) {
      std::size_t at = output_.find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      if (!readSome(deadline)) return false;
    }
  }

  void type(std::string_view keys) {
    while (!keys.empty()) {
      ssize_t n = ::write(master_, keys.data(), keys.size());
      if (n <= 0) return;
      keys.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Gives the terminal a new size; the kernel tells the process (SIGWINCH).
  void resize(int rows, int cols) {
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ::ioctl(master_, TIOCSWINSZ, &ws);
  }

  // The exit code, or nullopt when the process did not end in time (or was
  // ended by a signal). With `keys`, they are typed again every 100 ms until
  // the process ends: the test cannot see the moment from which a box takes
  // its answer.
  std::optional<int> exitCode(std::string_view keys = {}) {
    const auto deadline = Clock::now() + kPatience;
    auto nextKeys = Clock::now();
    while (!status_) {
      if (!keys.empty() && Clock::now() >= nextKeys) {
        type(keys);
        nextKeys = Clock::now() + std::chrono::milliseconds(100);
      }
      int st;
      pid_t r = ::waitpid(pid_, &st, WNOHANG);
      if (r == pid_) {
        status_ = st;
        break;
      }
      if (!readSome(std::min(deadline, Clock::now() + std::chrono::milliseconds(20))) &&
          Clock::now() >= deadline) {
        return std::nullopt;
      }
    }
    while (readSome(Clock::now())) {
    }
    if (!WIFEXITED(*status_)) return std::nullopt;
    return WEXITSTATUS(*status_);
  }

  const std::string& output() const { return output_; }
  // Where in output() the text found by the last successful waitFor ends.
  std::size_t seen() const { return seen_; }

 private:
  template <typename Child>
  void start(int rows, int cols, const char* term, const char* locale, const Child& child) {
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      ::setenv("TERM", term, 1);
      ::setenv("LANG", locale, 1);
      ::setenv("LC_ALL", locale, 1);
      ::unsetenv("LC_CTYPE");
      child();
      ::_exit(126);
    }
    if (pid_ < 0) ADD_FAILURE() << "forkpty failed";
  }

  // Reads what is there, waiting at most until `deadline`; false when
  // nothing more came.
  bool readSome(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    struct pollfd p {master_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) return false;
    char buf[4096];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) return false;  // the child closed the terminal (EIO)
    output_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string output_;
  std::size_t seen_ = 0;
  std::optional<int> status_;
};

}  // namespace screen::testing

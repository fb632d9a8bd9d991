/*
 * Starts a program by fork and execv, waits for it to end, and reports in a RunResult whether it
 * started and its exit code or signal; a pipe opened close-on-exec lets the parent tell a failed
 * exec from a program that ran and failed. freeMemoryKb reads the kernel's figure for available
 * memory.
 */
#include "platform/shell/shell.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/fs/path.h"

namespace platform::shell {

namespace {

// In the child: every descriptor above standard error closes at exec.
void closeOnExecAbove2() {
#ifdef SYS_close_range
  // Marking instead of closing keeps the pipe's write end open until execv, so that a failed exec
  // can still be reported through it.
  if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  long max = ::sysconf(_SC_OPEN_MAX);
  if (max < 0 || max > 65536) max = 65536;
  // Without close_range each descriptor up to the limit, capped at 65536, is marked one by one.
  for (int fd = 3; fd < max; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

RunResult run(std::string_view program, const std::vector<std::string>& args) {
  RunResult result;
  std::string path = fs::resolve(program);
  if (path.find('/') == std::string::npos) path = "./" + path;  // never the search path
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    result.error = "program not found: " + std::string(program);
    return result;
  }

  std::vector<char*> argv;
  argv.push_back(path.data());
  // execv takes non-const char pointers, so the arguments are copied, and the copies must live
  // until the exec.
  std::vector<std::string> copies(args);
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The child reports a failed exec through this pipe; a successful exec
  // closes it with nothing written.
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) {
    result.error = std::string("cannot start ") + std::string(program) + ": " + std::strerror(errno);
    return result;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    int err = errno;
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    result.error = std::string("cannot start ") + std::string(program) + ": " + std::strerror(err);
    return result;
  }
  if (pid == 0) {
    closeOnExecAbove2();
    ::execv(argv[0], argv.data());
    int err = errno;
    ssize_t ignored = ::write(pipefd[1], &err, sizeof err);
    (void)ignored;
    ::_exit(127);
  }
  ::close(pipefd[1]);
  int err = 0;
  ssize_t n;
  do {
    // read gives 0 when execv succeeded and the close-on-exec pipe closed, or sizeof err when the
    // child wrote its errno; an interrupted read is retried.
    n = ::read(pipefd[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  ::close(pipefd[0]);

  // The child is reaped even when its exec failed, so no zombie process remains.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (n == static_cast<ssize_t>(sizeof err)) {
    result.error = std::string("cannot start ") + std::string(program) + ": " + std::strerror(err);
    return result;
  }
  result.started = true;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

long freeMemoryKb() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  long value;
  std::string unit;
  while (in >> key >> value) {
    std::getline(in, unit);
    if (key == "MemAvailable:") return value;
  }
  long pages = ::sysconf(_SC_AVPHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
  if (pages < 0 || size < 0) return 0;
  // For example, 1000 available pages of 4096 bytes give 4000.
  return static_cast<long>(static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(size) / 1024);
}

}  // namespace platform::shell

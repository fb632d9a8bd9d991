#include "platform/fs/io.h"

#include "platform/failure/failure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace platform::fs::io {

namespace {
testing::WriteHook g_writeHook = nullptr;
}  // namespace

testing::WriteHook testing::setWriteHook(WriteHook hook) {
  WriteHook previous = g_writeHook;
  g_writeHook = hook;
  return previous;
}

int64_t readAt(int fd, void* buf, size_t length, int64_t offset) {
  size_t done = 0;
  char* p = static_cast<char*>(buf);
  while (done < length) {
    ssize_t n = ::pread(fd, p + done, length - done, offset + static_cast<int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool writeAt(int fd, const void* buf, size_t length, int64_t offset) {
  if (g_writeHook) g_writeHook();
  size_t done = 0;
  const char* p = static_cast<const char*>(buf);
  while (done < length) {
    ssize_t n = ::pwrite(fd, p + done, length - done, offset + static_cast<int64_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

void writeFailed(const std::string& file, const std::string& what) {
  unhandled(Failure{FailureKind::Write, what + ": " + lastError(), file}, FailureOptions{.retry = true});
}

void writeAtOrRetry(int fd, const void* buf, size_t length, int64_t offset, const std::string& file,
                    const char* what) {
  while (!writeAt(fd, buf, length, offset)) writeFailed(file, what);
}

int64_t fileSize(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

void today(uint8_t out[3]) {
  std::time_t now = std::time(nullptr);
  std::tm tm = {};
  ::localtime_r(&now, &tm);
  out[0] = static_cast<uint8_t>(tm.tm_year);  // years since 1900
  out[1] = static_cast<uint8_t>(tm.tm_mon + 1);
  out[2] = static_cast<uint8_t>(tm.tm_mday);
}

std::string lastError() { return systemErrorText(errno); }

}  // namespace platform::fs::io

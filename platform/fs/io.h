// Positioned reads and writes that finish the whole transfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::fs::io {

// Bytes read; fewer than `length` only at the end of the file; -1 on error.
int64_t readAt(int fd, void* buf, size_t length, int64_t offset);

// False when not every byte could be written (full disk included).
bool writeAt(int fd, const void* buf, size_t length, int64_t offset);

// Reports a failed write of `file` through platform::unhandled, offering
// Retry; returns when the operator chose Retry (the caller writes again).
void writeFailed(const std::string& file, const std::string& what);

// writeAt until it succeeds, asking through writeFailed after each failure.
void writeAtOrRetry(int fd, const void* buf, size_t length, int64_t offset, const std::string& file,
                    const char* what);

int64_t fileSize(int fd);  // -1 on error

// Today's date as the table header stores it: year - 1900, month, day.
void today(uint8_t out[3]);

// What the system says of the current errno, for failure texts.
std::string lastError();

}  // namespace platform::fs::io

namespace platform::fs::io::testing {

// Called before every writeAt, so that a test can end the process at a
// counted write. Only tests install one; without it a write costs one test
// of a null pointer. Returns the previous hook.
using WriteHook = void (*)();
WriteHook setWriteHook(WriteHook hook);

}  // namespace platform::fs::io::testing

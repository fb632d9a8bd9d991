// The unhandled-failure box.
//
// A failure the program does not handle is shown where it happens, in an
// alert box offering "Quit", and "Retry" and "Default" when the failing
// operation allows them. Retry and Default are returned to the operation
// (it tries again, or gives up and lets its caller go on). Quit, and Esc,
// append the failure to "error.log" in the working directory (date and
// time, what failed, on which file, and the screen's text), put the
// terminal back and end the process with exit code 1.
#pragma once

#include <string>

#include "platform/failure/failure.h"

namespace screen {

// Installs the box as the handler of platform::unhandled.
void installFailureBox();

// The handler itself.
platform::FailureAnswer failureBox(const platform::Failure& failure, platform::FailureOptions options);

// The entry the box appends to error.log for a failure and a screen text.
std::string errorLogEntry(const platform::Failure& failure, const std::string& screenText);

}  // namespace screen

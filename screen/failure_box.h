// The unhandled-failure box.
//
// A failure the program does not handle is shown where it happens, in an
// alert box in Polish: what happened (one headline per kind of failure, in
// tilde notation like every message of the system), the file as the
// operator writes it ("dorv60\baza.dbf": "\" between directories, relative
// to the working directory), and the detail the failing layer gave (in
// tilde notation too; a tilde before no Polish base letter, as in a file
// name "DANE~1.DBF", is shown as a tilde). The box
// offers "Zakończ" (Quit), and "Ponów" (Retry) and "Domyślnie" (Default)
// when the failing operation allows them, in that order. Retry and Default
// are returned to the operation (it tries again, or gives up and lets its
// caller go on). Quit, and Esc, append the failure to "error.log" in the
// working directory, put the terminal back and end the process with exit
// code 1.
//
// "error.log" is UTF-8 text, so that it reads the same in any editor
// whatever the screen's code page. An entry holds the date and time with the
// headline, the file, the detail and the screen's text, with the same words
// as the box. It is appended whole or not at all: a write that fails (a full
// disk) leaves the file as it was, or absent if it was, and the entry goes
// to standard error instead.
#pragma once

#include <string>
#include <string_view>

#include "platform/failure/failure.h"

namespace screen {

// Installs the box as the handler of platform::unhandled.
void installFailureBox();

// The handler itself.
platform::FailureAnswer failureBox(const platform::Failure& failure, platform::FailureOptions options);

// The headline of a kind of failure, in tilde notation.
std::string_view failureHeadline(platform::FailureKind kind);

// The entry the box appends to error.log for a failure and a screen text
// (UTF-8).
std::string errorLogEntry(const platform::Failure& failure, const std::string& screenText);

}  // namespace screen

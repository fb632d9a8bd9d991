// Running another program and waiting for it to end.
//
// The program is started directly with its argument vector, never through
// a command interpreter's command line: every argument reaches the program
// as one argument, byte for byte, so a blank, a quote or any character of a
// file name can neither split an argument nor act as an operator. The
// program is named by its file (a program file name, path.h); a name
// without a directory is looked up in the current directory, never in the
// search path.
//
// The child gets the caller's standard input, output and error and no other
// open file, so locks held by the caller's open tables stay the caller's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::shell {

struct RunResult {
  bool started = false;  // the program was found and began to run
  int exitCode = -1;     // its exit code, when it ended by itself
  int signal = 0;        // the signal that ended it, 0 when none
  std::string error;     // why it did not start, in plain words
  bool succeeded() const { return started && signal == 0 && exitCode == 0; }
};

// Starts `program` with `args` (not counting the program itself), waits
// for it to end and tells how it went.
RunResult run(std::string_view program, const std::vector<std::string>& args);

// The memory available for running another program, in kilobytes: the
// available physical memory divided by 1024, rounded down.
long freeMemoryKb();

}  // namespace platform::shell

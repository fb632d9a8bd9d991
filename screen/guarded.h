// Guarded sequences: the way every subsystem leaves a sequence of steps. A
// routine that fails inside one leaves it with a failure code
// (failure_codes.h), and the sequence's recovery part shows the code's
// message once.
#pragma once

namespace screen {

// What leaving a sequence carries; caught only by the sequence itself.
struct GuardedExit {
  int code;
};

[[noreturn]] void leave(int code);

// The message of `code` converted with POLEK in the message box with its
// single button; nothing for 0 (the operator chose Exit) or a code without
// a message.
void showFailure(int code);

}  // namespace screen

// Failure codes of the guarded sequences and their messages.
//
// A routine that fails inside a guarded sequence leaves it with one of
// these codes, and the sequence's recovery part shows the code's message
// once: converted from tilde notation with POLEK and shown in the message
// box with its single button. The conversion, the transfer and the
// start-up share the codes.
#pragma once

#include <span>
#include <string_view>

namespace screen {

inline constexpr int kFailExit = 0;              // operator chose Exit: no message
inline constexpr int kFailDamagedFiles = -1;     // damaged files
inline constexpr int kFailInstallation = -2;     // a file of the installation is missing
inline constexpr int kFailPreviousVersion = -3;  // data of a firm cannot be used

// The message of a code: either a slot of the interface message table
// TEKSTY or a text of its own (tilde notation), or neither (no message).
struct FailureMessage {
  int code;
  int tekstySlot;         // 0: not from TEKSTY
  std::string_view text;  // empty: no text of its own
};

std::span<const FailureMessage> failureMessages();

// The row of `code`, or nullptr for a code that has no row.
const FailureMessage* failureMessage(int code);

}  // namespace screen

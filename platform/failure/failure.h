// The unhandled-failure hook.
//
// A failure that the program does not handle itself (a missing or damaged
// table, a write that failed, a memory-variable file that cannot be opened)
// is reported where it happens, through `unhandled`. The handler that the
// screen library installs shows the failure box: Quit ends the process,
// Retry makes the failing operation try again, Default makes it give up so
// that its caller goes on. Until a handler is installed (and in tests), the
// failure is thrown as a `FailureError`.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

enum class FailureKind {
  Missing,         // a file that must exist does not
  Damaged,         // a file whose contents cannot be read as its format says
  Open,            // a file that exists but cannot be opened or created
  Write,           // a write, flush or rename that failed (full disk included)
  DataWidth,       // a number that does not fit its field
  NotExclusive,    // an operation that needs the table held exclusively
  Expression,      // a key text that cannot be evaluated
  Type,            // a routine given a value of the wrong kind
  MissingVariable, // a variable read that does not exist
  NoAnswer,        // the operator's input ended while the run still asked
  Mismatch,        // files that do not belong together (a record of work on other files)
  Other,
};

const char* failureKindName(FailureKind kind);

struct Failure {
  FailureKind kind = FailureKind::Other;
  // What failed, in a few plain Polish words in tilde notation ("~l" for
  // the letter ł), as the system's own messages are written; names, key
  // texts and system error texts stand in it as they are.
  std::string what;
  std::string file;  // the file it failed on, empty when none
};

// What the failing operation may offer besides Quit.
struct FailureOptions {
  bool retry = false;
  bool byDefault = false;  // "Default": give up the operation and go on
};

enum class FailureAnswer { Retry, Default };

// Thrown when no handler is installed, or when a handler returns an answer
// that the failure did not offer.
class FailureError : public std::runtime_error {
 public:
  explicit FailureError(Failure f);
  const Failure& failure() const { return failure_; }

 private:
  Failure failure_;
};

// The handler returns only Retry or Default, and only when offered; for Quit
// it does not return (it ends the process).
using FailureHandler = std::function<FailureAnswer(const Failure&, FailureOptions)>;

// Installs a handler and returns the previous one (empty: throw).
FailureHandler setFailureHandler(FailureHandler handler);

// Reports a failure that offers nothing but Quit: never returns.
[[noreturn]] void unhandled(const Failure& failure);

// Reports a failure that offers Retry and/or Default; returns the answer.
FailureAnswer unhandled(const Failure& failure, FailureOptions options);

// What the system says of error number `err`, for a failure's detail: the
// errors an office meets (a full disk, no rights, a read-only disk, a file
// in use) in Polish, in tilde notation like the rest of the detail; any
// other as the system words it.
std::string systemErrorText(int err);

// A host file name as the operator writes it: relative to the working
// directory when it lies below it, "\" between directories
// ("dorv3\skpl0701.dbf"). Every text that names a file shows it so.
std::string operatorPath(std::string_view file);

// One line naming the failure and its file, for messages and the log.
std::string describe(const Failure& failure);

}  // namespace platform

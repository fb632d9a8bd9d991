#include "platform/failure/failure.h"

#include <utility>

namespace platform {

namespace {
FailureHandler& handlerSlot() {
  static FailureHandler handler;
  return handler;
}
}  // namespace

const char* failureKindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::Missing: return "missing file";
    case FailureKind::Damaged: return "damaged file";
    case FailureKind::Open: return "cannot open";
    case FailureKind::Write: return "write failed";
    case FailureKind::DataWidth: return "data width";
    case FailureKind::NotExclusive: return "not exclusive";
    case FailureKind::Expression: return "expression";
    case FailureKind::Type: return "type mismatch";
    case FailureKind::MissingVariable: return "variable does not exist";
    case FailureKind::NoAnswer: return "no answer";
    case FailureKind::Other: return "failure";
  }
  return "failure";
}

std::string describe(const Failure& failure) {
  std::string s = failureKindName(failure.kind);
  if (!failure.what.empty()) s += ": " + failure.what;
  if (!failure.file.empty()) s += " (" + failure.file + ")";
  return s;
}

FailureError::FailureError(Failure f) : std::runtime_error(describe(f)), failure_(std::move(f)) {}

FailureHandler setFailureHandler(FailureHandler handler) {
  return std::exchange(handlerSlot(), std::move(handler));
}

void unhandled(const Failure& failure) {
  if (handlerSlot()) handlerSlot()(failure, FailureOptions{});
  throw FailureError(failure);
}

FailureAnswer unhandled(const Failure& failure, FailureOptions options) {
  if (!handlerSlot()) throw FailureError(failure);
  FailureAnswer answer = handlerSlot()(failure, options);
  if ((answer == FailureAnswer::Retry && !options.retry) ||
      (answer == FailureAnswer::Default && !options.byDefault)) {
    throw FailureError(failure);
  }
  return answer;
}

}  // namespace platform

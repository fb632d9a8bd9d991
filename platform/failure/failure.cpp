/*
 * Failure reporting: `unhandled` hands a Failure to one process-wide handler kept in
 * `handlerSlot`, or throws FailureError when none is installed or the handler's answer was not
 * offered. `describe` builds the one-line text from the kind's name, the detail and the file as
 * `operatorPath` writes it. `systemErrorText` gives fixed texts for common errno values.
 */
#include "platform/failure/failure.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace platform {

namespace {
// A function-local static exists on first use, whatever order statics are set up in; empty means
// failures are thrown.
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
    case FailureKind::Mismatch: return "files do not match";
    case FailureKind::Other: return "failure";
  }
  // Reached only for a value outside the listed enumerators, such as a cast integer.
  return "failure";
}

std::string operatorPath(std::string_view file) {
  namespace stdfs = std::filesystem;
  stdfs::path p{std::string(file)};
  // Made relative only when lexically below the working directory: with cwd /home/x,
  // /home/x/d/f.dbf becomes d/f.dbf, while /tmp/f stays absolute because its relative form starts
  // with "..".
  if (p.is_absolute()) {
    std::error_code ec;
    const stdfs::path here = stdfs::current_path(ec);
    if (!ec) {
      const stdfs::path rel = p.lexically_normal().lexically_relative(here);
      if (!rel.empty() && *rel.begin() != "..") p = rel;
    }
  }
  std::string s = p.string();
  for (char& c : s) {
    // Separators are always backslashes, so "d/f.dbf" is shown as "d\f.dbf".
    if (c == '/') c = '\\';
  }
  return s;
}

std::string describe(const Failure& failure) {
  std::string s = failureKindName(failure.kind);
  if (!failure.what.empty()) s += ": " + failure.what;
  if (!failure.file.empty()) s += " (" + operatorPath(failure.file) + ")";
  return s;
}

FailureError::FailureError(Failure f) : std::runtime_error(describe(f)), failure_(std::move(f)) {}

FailureHandler setFailureHandler(FailureHandler handler) {
  return std::exchange(handlerSlot(), std::move(handler));
}

void unhandled(const Failure& failure) {
  // A handler that returns for a Quit-only failure still ends in the throw.
  if (handlerSlot()) handlerSlot()(failure, FailureOptions{});
  throw FailureError(failure);
}

FailureAnswer unhandled(const Failure& failure, FailureOptions options) {
  if (!handlerSlot()) throw FailureError(failure);
  FailureAnswer answer = handlerSlot()(failure, options);
  // An answer the caller did not offer counts as no answer and is thrown.
  if ((answer == FailureAnswer::Retry && !options.retry) ||
      (answer == FailureAnswer::Default && !options.byDefault)) {
    throw FailureError(failure);
  }
  return answer;
}

namespace {

struct SystemError {
  int err;
  const char* text;
};
// EACCES and EPERM share a text, as do EMFILE and ENFILE.
constexpr SystemError kSystemErrors[] = {
    {ENOSPC, "brak miejsca na dysku"},
    {EDQUOT, "wyczerpany przydzia~l miejsca na dysku"},
    {EFBIG, "zbi~or jest za du~zy"},
    {EACCES, "brak uprawnie~n"},
    {EPERM, "brak uprawnie~n"},
    {EROFS, "dysk jest tylko do odczytu"},
    {ENOENT, "nie ma takiego zbioru ani katalogu"},
    {ENOTDIR, "cz~e~s~c ~scie~zki nie jest katalogiem"},
    {EISDIR, "to jest katalog"},
    {EEXIST, "zbi~or ju~z istnieje"},
    {ENOTEMPTY, "katalog nie jest pusty"},
    {EBUSY, "zbi~or jest zaj~ety"},
    {EAGAIN, "zbi~or jest zablokowany przez innego u~zytkownika"},
    {EIO, "b~l~ad odczytu lub zapisu dysku"},
    {EMFILE, "za du~zo otwartych zbior~ow"},
    {ENFILE, "za du~zo otwartych zbior~ow"},
    {ENAMETOOLONG, "za d~luga nazwa zbioru"},
    {EXDEV, "zbiory le~z~a na r~o~znych dyskach"},
};

}  // namespace

std::string systemErrorText(int err) {
  for (const SystemError& e : kSystemErrors)
    if (e.err == err) return e.text;
  // Any errno not in the table falls back to strerror.
  return std::strerror(err);
}

}  // namespace platform

/*
 * Pairs each failure code with where its message comes from, and finds a code's row by a linear
 * scan that stops at the first match.
 */
#include "screen/failure_codes.h"

#include "text/teksty.h"

namespace screen {
namespace {

// Code 0 has neither a slot nor a text, so it shows nothing; damaged files take their text from
// TEKSTY.
constexpr FailureMessage kMessages[] = {
    {kFailExit, 0, ""},
    {kFailDamagedFiles, text::kTekstyErrorInFiles, ""},
    {kFailInstallation, 0,
     "B~l~ad w instalacji programu.;"
     "Wykonaj ca~l~a operacj~e zgodnie z instrukcj~a od pocz~atku"},
    {kFailPreviousVersion, 0,
     "B~l~ad w poprzedniej wersji programu.;"
     "Nie da si~e przenie~s~c danych firmy"},
};

}  // namespace

std::span<const FailureMessage> failureMessages() { return kMessages; }

const FailureMessage* failureMessage(int code) {
  for (const FailureMessage& m : kMessages) {
    if (m.code == code) return &m;
  }
  return nullptr;
}

}  // namespace screen

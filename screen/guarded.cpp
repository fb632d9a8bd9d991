/*
 * Leaving a guarded sequence throws its code; showing a failure looks up the code's message and
 * shows it after conversion.
 */
#include "screen/guarded.h"

#include <string>

#include "screen/failure_codes.h"
#include "screen/alert.h"
#include "text/teksty.h"
#include "text/tilde.h"

namespace screen {

void leave(int code) { throw GuardedExit{code}; }

void showFailure(int code) {
  const FailureMessage* m = failureMessage(code);
  if (!m) return;
  std::string message = m->tekstySlot ? std::string(text::TEKSTY().text(m->tekstySlot)) : std::string(m->text);
  // An empty message, as for code 0, opens no box.
  if (message.empty()) return;
  screen::walert(text::polek(message));
}

}  // namespace screen

#include "screen/open.h"

#include <string>

#include "platform/console/clock.h"
#include "platform/failure/failure.h"
#include "platform/table/workarea.h"
#include "screen/alert.h"
#include "text/teksty.h"
#include "text/tilde.h"

namespace screen {

namespace console = platform::console;
namespace table = platform::table;

namespace {

// Between two attempts the processor is given away for this long, so that a
// wait of seconds does not keep one core busy; it is short beside the period.
constexpr console::Millis kPause = 1;

// The answer of the Retry/Exit question: true for Retry (button 1) or Esc.
bool askRetry() {
  const text::TextTable& t = text::TEKSTY();
  int choice = walert(text::polek(t.text(text::kTekstyNoAccess)),
                      {text::polek(t.text(text::kTekstyRetry)), text::polek(t.text(text::kTekstyExit))});
  return choice != 2;
}

}  // namespace

bool retryOrAsk(int seconds, const std::function<bool()>& attempt) {
  const console::Millis period = static_cast<console::Millis>(seconds) * 1000;
  for (;;) {
    if (attempt()) return true;
    const console::Millis start = console::now();
    while (console::now() - start < period) {
      console::sleep(kPause);
      if (attempt()) return true;
    }
    if (!askRetry()) return false;
  }
}

bool otworz(std::string_view file, std::string_view alias, int mode, int seconds) {
  table::OpenMode openMode;
  switch (mode) {
    case kShared: openMode = table::OpenMode::Shared; break;
    case kExclusive: openMode = table::OpenMode::Exclusive; break;
    case kSharedReadOnly: openMode = table::OpenMode::ReadOnly; break;
    default:
      platform::unhandled({platform::FailureKind::Other,
                           "tryb otwarcia " + std::to_string(mode) + " nie jest ~zadnym z 1, 2 i 3",
                           std::string(file)});
  }
  if (std::size_t slash = alias.rfind('\\'); slash != std::string_view::npos) alias.remove_prefix(slash + 1);
  return retryOrAsk(seconds, [&] {
    return table::useArea(file, alias, openMode) == table::OpenStatus::Open;
  });
}

bool blokzb(int seconds) {
  return retryOrAsk(seconds, [] { return table::current().lockTable(); });
}

void koniec() {
  table::closeAll();
  table::selectArea(1);
}

}  // namespace screen

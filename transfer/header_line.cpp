/*
 * Draws and restores the transfer screen's header row, and turns month and year codes into display
 * texts. nagl keeps the row it overwrites in the shared layout's trescNagl. A call with a text
 * followed by a call without one puts the row back as it was. tMies and rok only convert text.
 */
#include "transfer/header_line.h"

#include <array>

#include "platform/console/console.h"
#include "platform/runtime/number.h"
#include "platform/runtime/strings.h"
#include "screen/kolory.h"
#include "screen/layout.h"
#include "screen/window.h"
#include "text/tilde.h"

namespace transfer {

namespace console = platform::console;
namespace runtime = platform::runtime;

namespace {

constexpr int kHeaderRow = 1;     // the header window's only row
constexpr int kHeaderLastCol = 79;
constexpr int kHeaderColour = 6;  // KOLORY entry

// Month names in tilde notation, January first.
constexpr std::array<std::string_view, 12> kMonths = {
    "STYCZE~N", "LUTY", "MARZEC", "KWIECIE~N", "MAJ", "CZERWIEC",
    "LIPIEC", "SIERPIE~N", "WRZESIE~N", "PA~XDZIERNIK", "LISTOPAD", "GRUDZIE~N",
};

}  // namespace

std::optional<std::string> nagl(std::optional<std::string_view> text) {
  screen::Layout& layout = screen::layout();
  // The current window is remembered so the header window can be selected for drawing and the
  // caller's window made current again at the end.
  const int remembered = screen::wselect();
  screen::wselect(layout.oknoNagl);

  std::optional<std::string> result;
  std::optional<std::vector<std::uint8_t>> saved;
  if (text) {
    saved = console::saveRegion(kHeaderRow, 0, kHeaderRow, kHeaderLastCol);
    const std::string previous = console::setColour(screen::kolor(kHeaderColour));
    console::clear(kHeaderRow, 0, kHeaderRow, kHeaderLastCol);
    // INT() truncates toward zero; a text longer than the row starts off the
    // screen's left edge and is clipped there.
    const int column = (kHeaderLastCol - static_cast<int>(text->size())) / 2;
    console::write(kHeaderRow, column, *text);
    console::setColour(previous);
    result = std::string(*text);
  } else if (layout.trescNagl) {
    console::restoreRegion(kHeaderRow, 0, kHeaderRow, kHeaderLastCol, *layout.trescNagl);
  }

  screen::wselect(remembered);
  // Without a text, saved is empty, so the row is forgotten once it has been written back. A
  // second text in a row keeps the row as the first text left it, not the original row.
  layout.trescNagl = std::move(saved);
  return result;
}

std::string tMies(std::string_view month, bool forPrinter) {
  if (runtime::alltrim(month).empty()) return "";
  const double n = runtime::val(month);
  // For example, "07" gives 7 and kMonths[6], LIPIEC. A fraction such as 12.5 also passes this
  // test and is truncated to 12.
  if (!(n >= 1 && n < 13)) return "";
  const std::string_view name = kMonths[static_cast<std::size_t>(n) - 1];
  return forPrinter ? text::poldr(name) : text::polek(name);
}

std::string rok(std::string_view year) {
  if (runtime::val(year) < 50) {
    std::string digits = runtime::alltrim(year);
    // For example, " 5" trims to "5", is padded to "05" and gives "2005", and "49" gives "2049".
    // "50" or "99" take the "19" branch with the year untrimmed.
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
    return "20" + digits;
  }
  return "19" + std::string(year);
}

}  // namespace transfer

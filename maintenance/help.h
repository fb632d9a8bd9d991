// The help window and the small screen routines that come with it: the
// record lock with timed retries, the key-help line and the window title.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace maintenance {

// HELP1: shows the help text of topic NR_HELPU in a framed window at rows
// 5-19, columns 10-70, with the help table opened in `area`. The help
// table is named by the variable ZB_HELP ("help" when it has no text
// value): fields NR (index file of the same name, key "nr") and TRESC (the
// text, in tilde notation). When the variable ED_HELP is true (or holds no
// logical value) the text is edited as stored and Ctrl+W stores it back;
// otherwise it is shown converted for the screen, read-only. F1, F4 and
// Shift+F1 do nothing meanwhile. The screen, the window stack, the current
// work area, the colour, the shadow colour, the cursor and the key bindings
// are left as found; the help table is closed again.
void help1(int area = 10);

// BLOKREK: locks the current record of the current work area (releasing
// the table's other record locks); a refused lock is tried again without
// pause for `seconds`, then the Retry/Exit question decides. True when
// locked, false when the operator chose Exit.
bool blokrek(int seconds);

// One entry of the key-help line: {key name, description}.
using KeyHelp = std::vector<std::pair<std::string, std::string>>;

// OPISDOL: writes `pairs` on the key-help line (row 24: each key name in
// KOLORY entry 7, then "-" and the description in entry 6, one blank
// between pairs, from column 1; the rest of the row blank in entry 7) and
// returns the pairs shown before. Cursor, window and colour are left as
// found.
KeyHelp opisdol(const KeyHelp& pairs);

// TYTOKNA: writes `title` centred over `width` on the row above the current
// window's usable area (its top frame line), in the current colour. An
// empty title writes nothing.
void tytokna(std::string_view title, int width);

}  // namespace maintenance

// Entry fields and their reader: numbers typed into fields on the screen.
//
// Fields are first put on a pending list, each at a screen cell, bound to a
// number and with a picture; the reader then lets the operator move through
// them and type, and empties the list when it ends. The only picture is a
// run of "9"s ("9999": up to four digits); the number is shown right-aligned
// in its width, a number too wide as "*"s.
//
// Reading (keys through the reader that serves key bindings, so F1 runs its
// routine and the read goes on; clicks are ignored):
//   Enter Down Tab       next field; from the last one the read ends
//   Up Shift+Tab         previous field (the first one stays)
//   Ctrl+Home            first field
//   Esc                  ends; the field being edited keeps its old number
//   PgUp PgDn Ctrl+W     end, keeping every change
// Within a field:
//   a digit              replaces the character under the cursor and moves
//                        on; the first digit typed at the field's first
//                        position clears the field (a number is typed anew);
//                        a digit typed in the last position also leaves the
//                        field forwards
//   Left Right Home End  move within the field
//   Backspace            removes the character before the cursor
// Other keys are ignored. A field that was left keeps its new number even
// when the read later ends with Esc; a field left untouched keeps its number
// exactly (also one too wide to show).
//
// The field being edited is drawn in the enhanced colour, the others in the
// unselected colour; the cursor stands in the edited field, its shape is not
// touched.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform::console {

// Adds a pending field at (row, col) bound to `value`, which must live until
// the read ends. A picture other than a run of "9"s is a Type failure.
void addEntryField(int row, int col, double& value, std::string_view picture);

// Draws every pending field in the unselected colour.
void showEntryFields();

// Reads the pending fields (starting in the first) and empties the list.
// Returns the key that ended the read, which is also lastKey(); 0, without
// waiting, when no field is pending.
int readEntryFields();

// Discards the pending fields.
void clearEntryFields();
std::size_t pendingEntryFields();

}  // namespace platform::console

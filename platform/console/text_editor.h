// The multi-line text editor: a text shown and edited in a screen rectangle.
//
// The text is split into lines at its line ends ("\r\n", or a lone "\n" or
// "\r") and each line is wrapped at word boundaries to the rectangle's
// width: a row ends after the last blank that fits (a blank just past a
// full row is passed over), or is cut at the width when no blank fits. The
// wrap points are only how the text is shown; they are never stored. A tab
// is shown as 3 blanks and held as 3 blanks from the start, so the text
// returned after Ctrl+W has blanks in its stead.
//
// Keys (the console's reader that serves key bindings, so a bound key runs
// its routine and the edit goes on):
//   Up Down Left Right Home End PgUp PgDn  move through the text
//   Ctrl+W                                  ends; the edited text is returned
//   Esc                                     ends; the text as passed is returned
// When editable, a printable byte (32-255 but 127) is inserted before the
// cursor, Enter breaks the line ("\r\n"), Tab inserts 3 blanks and
// Backspace removes the byte (or line end) before the cursor. Read-only,
// those keys are ignored, and so is everything else.
//
// The rows are written in the standard colour; the cursor is placed on its
// position but neither shown nor hidden here.
#pragma once

#include <string>
#include <string_view>

namespace platform::console {

// Runs the editor on rows top..bottom, columns left..right (inclusive).
std::string editText(std::string_view text, int top, int left, int bottom, int right, bool editable);

}  // namespace platform::console

// Turns the bytes a terminal sends into keyboard events.
//
// The terminal is in raw mode, so control keys arrive as their control bytes
// (Ctrl+S is 19, the code of Left) and Enter as 13. Special keys arrive as
// escape sequences, which differ between terminals: CSI ("ESC [") and SS3
// ("ESC O") forms with optional modifier parameters (";2" Shift, ";5" Ctrl),
// "ESC [ [ A" on the Linux console, "ESC [ 7 ^" for Ctrl+Home on rxvt. A left
// mouse press comes as an SGR report "ESC [ < 0 ; col ; row M" (1-based) or
// the older "ESC [ M" with three bytes. Letters typed on a UTF-8 terminal
// arrive as UTF-8 and are reported as characters, for the caller to map
// through the display code page.
//
// An Esc key is a lone ESC byte: when no further byte follows within a short
// time, the reader calls `noMoreBytes()` and the decoder reports Esc. Sequences
// that name no key of ours are dropped whole.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/console/keys.h"

namespace platform::console {

struct Decoded {
  enum class Kind { Key, Click, Character };
  Kind kind = Kind::Key;
  int code = 0;        // Key: the key code; Character: the Unicode code point
  int row = 0, col = 0;  // Click: the cell, 0-based
  bool operator==(const Decoded&) const = default;
};

class KeyDecoder {
 public:
  void feed(std::uint8_t byte);
  // No further byte came in time: a pending lone ESC becomes Esc, a cut-off
  // sequence is dropped.
  void noMoreBytes();
  // True while a sequence is incomplete (the reader should wait briefly).
  bool pending() const { return !partial_.empty(); }
  bool hasEvent() const { return !out_.empty(); }
  Decoded next();
  // Forgets what was typed and not yet taken: a sequence cut short and the
  // events not read yet.
  void clear() {
    partial_.clear();
    out_.clear();
  }

 private:
  void escapeComplete();
  void csi(std::string_view body);
  void ss3(std::string_view body);
  void utf8Complete();
  void emitKey(int code) { out_.push_back(Decoded{Decoded::Kind::Key, code, 0, 0}); }

  std::string partial_;  // an escape sequence or UTF-8 character so far
  std::deque<Decoded> out_;
};

}  // namespace platform::console

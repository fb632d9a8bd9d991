#include "platform/console/key_decoder.h"

#include <vector>

namespace platform::console {

namespace {

constexpr std::uint8_t kEsc = 0x1B;

int utf8Length(std::uint8_t lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 0;  // a stray continuation byte
}

// The numeric parameters of a CSI body ("1;5" -> {1, 5}); empty ones are 0.
std::vector<int> params(std::string_view s) {
  std::vector<int> p(1, 0);
  for (char c : s) {
    if (c == ';') {
      p.push_back(0);
    } else if (c >= '0' && c <= '9') {
      p.back() = p.back() * 10 + (c - '0');
      if (p.back() > 100000) p.back() = 100000;
    }
  }
  return p;
}

// Modifier parameter: 2 Shift, 5 Ctrl (xterm counts 1 + bits).
constexpr int kShift = 2;
constexpr int kCtrl = 5;

// Keys named by a final letter, as in "ESC [ A", "ESC O P", "ESC [ 1 ; 5 H".
int letterKey(char final, int modifier) {
  switch (final) {
    case 'A': return key::Up;
    case 'B': return key::Down;
    case 'C': return key::Right;
    case 'D': return key::Left;
    case 'H': return modifier == kCtrl ? key::CtrlHome : key::Home;
    case 'F': return key::End;
    case 'Z': return key::ShiftTab;
    case 'P': return modifier == kShift ? key::ShiftF1 : key::F1;
    case 'S': return modifier == kShift ? 0 : key::F4;
    default: return 0;
  }
}

// Keys named by a number, as in "ESC [ 5 ~".
int tildeKey(int n, int modifier) {
  switch (n) {
    case 1:
    case 7: return modifier == kCtrl ? key::CtrlHome : key::Home;
    case 4:
    case 8: return key::End;
    case 5: return key::PgUp;
    case 6: return key::PgDn;
    case 11: return modifier == kShift ? key::ShiftF1 : key::F1;
    case 14: return modifier == kShift ? 0 : key::F4;
    case 25: return key::ShiftF1;  // F13: Shift+F1 on the Linux console
    default: return 0;
  }
}

}  // namespace

void KeyDecoder::feed(std::uint8_t byte) {
  if (partial_.empty()) {
    if (byte == kEsc) {
      partial_.push_back(static_cast<char>(byte));
    } else if (byte >= 0x80) {
      if (utf8Length(byte) == 0) return;
      partial_.push_back(static_cast<char>(byte));
    } else if (byte == 0x7F) {
      emitKey(key::Backspace);
    } else {
      emitKey(byte);
    }
    return;
  }

  if (static_cast<std::uint8_t>(partial_[0]) != kEsc) {  // inside a UTF-8 character
    if ((byte & 0xC0) != 0x80) {  // broken: drop it and start again
      partial_.clear();
      feed(byte);
      return;
    }
    partial_.push_back(static_cast<char>(byte));
    if (static_cast<int>(partial_.size()) == utf8Length(static_cast<std::uint8_t>(partial_[0]))) {
      utf8Complete();
    }
    return;
  }

  // Inside an escape sequence.
  if (partial_.size() == 1) {
    if (byte == '[' || byte == 'O') {
      partial_.push_back(static_cast<char>(byte));
    } else {
      // ESC followed by an ordinary key: the Esc key, then that key.
      partial_.clear();
      emitKey(key::Esc);
      feed(byte);
    }
    return;
  }
  partial_.push_back(static_cast<char>(byte));
  escapeComplete();
}

void KeyDecoder::escapeComplete() {
  std::string_view s = partial_;
  std::string_view body = s.substr(2);
  if (s[1] == 'O') {
    // SS3: optional digits, then a final letter.
    char last = body.back();
    if (last >= '0' && last <= '9' && body.size() < 8) return;
    ss3(body);
    partial_.clear();
    return;
  }
  // CSI.
  if (body == "M" || (body.size() > 1 && body[0] == 'M')) {  // old mouse report: 3 more bytes
    if (body.size() < 4) return;
    int button = static_cast<std::uint8_t>(body[1]) - 32;
    int col = static_cast<std::uint8_t>(body[2]) - 33;
    int row = static_cast<std::uint8_t>(body[3]) - 33;
    if ((button & 3) == 0 && (button & 32) == 0 && (button & 64) == 0) {
      out_.push_back(Decoded{Decoded::Kind::Click, key::LeftClick, row, col});
    }
    partial_.clear();
    return;
  }
  if (body.size() >= 1 && body[0] == '[') {  // Linux console function keys: ESC [ [ A
    if (body.size() < 2) return;
    switch (body[1]) {
      case 'A': emitKey(key::F1); break;
      case 'D': emitKey(key::F4); break;
      default: break;
    }
    partial_.clear();
    return;
  }
  std::uint8_t last = static_cast<std::uint8_t>(body.back());
  bool final = last >= 0x40 && last <= 0x7E;
  if (!final && last != '$' && last != '^') {
    if (body.size() > 32) partial_.clear();  // runaway: drop it
    return;
  }
  csi(body);
  partial_.clear();
}

void KeyDecoder::csi(std::string_view body) {
  char final = body.back();
  std::string_view paramText = body.substr(0, body.size() - 1);
  if (!paramText.empty() && paramText[0] == '<') {  // SGR mouse report
    std::vector<int> p = params(paramText.substr(1));
    if (final == 'M' && p.size() >= 3 && p[0] == 0) {
      out_.push_back(Decoded{Decoded::Kind::Click, key::LeftClick, p[2] - 1, p[1] - 1});
    }
    return;
  }
  std::vector<int> p = params(paramText);
  int modifier = p.size() >= 2 ? p[1] : 0;
  int code = 0;
  if (final == '~') {
    code = tildeKey(p[0], modifier);
  } else if (final == '^') {  // rxvt: Ctrl with a numbered key
    if (p[0] == 7 || p[0] == 1) code = key::CtrlHome;
  } else if (final == '$') {  // rxvt: Shift with a numbered key
    if (p[0] == 11) code = key::ShiftF1;
  } else {
    code = letterKey(final, modifier);
  }
  if (code != 0) emitKey(code);
}

void KeyDecoder::ss3(std::string_view body) {
  // "ESC O 2 P" is Shift+F1 on some terminals: the digits are the modifier.
  std::vector<int> p = params(body.substr(0, body.size() - 1));
  int code = letterKey(body.back(), p[0]);
  if (code != 0) emitKey(code);
}

void KeyDecoder::utf8Complete() {
  const std::string& s = partial_;
  char32_t c = static_cast<std::uint8_t>(s[0]) & (0x7F >> s.size());
  for (std::size_t i = 1; i < s.size(); ++i) c = (c << 6) | (static_cast<std::uint8_t>(s[i]) & 0x3F);
  partial_.clear();
  out_.push_back(Decoded{Decoded::Kind::Character, static_cast<int>(c), 0, 0});
}

void KeyDecoder::noMoreBytes() {
  if (partial_.size() == 1 && static_cast<std::uint8_t>(partial_[0]) == kEsc) emitKey(key::Esc);
  partial_.clear();
}

Decoded KeyDecoder::next() {
  Decoded d = out_.front();
  out_.pop_front();
  return d;
}

}  // namespace platform::console

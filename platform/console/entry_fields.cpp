#include "platform/console/entry_fields.h"

#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/failure/failure.h"
#include "platform/runtime/number.h"

namespace platform::console {

namespace {

struct EntryField {
  int row;
  int col;
  int width;
  double* value;
};

std::vector<EntryField>& pending() {
  static std::vector<EntryField> fields;
  return fields;
}

std::string shown(const EntryField& f) { return runtime::str(*f.value, f.width); }

void paint(const EntryField& f, std::string_view text, ColourSlot slot) {
  write(f.row, f.col, text, colourAttr(slot));
}

bool isDigit(int code) { return code >= '0' && code <= '9'; }

// The number a field's text stands for: its digits, blanks left out.
double numberOf(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c != ' ') digits += c;
  return digits.empty() ? 0.0 : runtime::val(digits);
}

// One field being edited.
class Editor {
 public:
  explicit Editor(const EntryField& f) : field_(f), text_(shown(f)) {}

  // Applies a key that edits or moves within the field. True when the key
  // was a digit typed in the last position: the field is then left forwards.
  bool apply(int code) {
    const int last = field_.width - 1;
    if (isDigit(code)) {
      if (!changed_ && pos_ == 0) text_.assign(field_.width, ' ');
      text_[pos_] = static_cast<char>(code);
      changed_ = true;
      if (pos_ == last) return true;
      ++pos_;
    } else if (code == key::Left) {
      if (pos_ > 0) --pos_;
    } else if (code == key::Right) {
      if (pos_ < last) ++pos_;
    } else if (code == key::Home) {
      pos_ = 0;
    } else if (code == key::End) {
      pos_ = last;
    } else if (code == key::Backspace) {
      if (pos_ > 0) {
        text_.erase(static_cast<std::size_t>(--pos_), 1);
        text_.push_back(' ');
        changed_ = true;
      }
    }
    return false;
  }

  void draw() const {
    paint(field_, text_, kEnhanced);
    setCursor(field_.row, field_.col + pos_);
  }

  // The field is left keeping the change.
  void store() {
    if (changed_) *field_.value = numberOf(text_);
  }

 private:
  const EntryField& field_;
  std::string text_;
  int pos_ = 0;
  bool changed_ = false;
};

}  // namespace

void addEntryField(int row, int col, double& value, std::string_view picture) {
  if (picture.empty() || picture.find_first_not_of('9') != std::string_view::npos) {
    unhandled({FailureKind::Type, "wzorzec pola \"" + std::string(picture) + "\" nie jest ci~agiem dziewi~atek", ""});
  }
  pending().push_back({row, col, static_cast<int>(picture.size()), &value});
}

void showEntryFields() {
  for (const EntryField& f : pending()) paint(f, shown(f), kUnselected);
}

int readEntryFields() {
  // The reader works on its own copy: a bound key's routine may add fields
  // of its own and read them.
  std::vector<EntryField> fields;
  fields.swap(pending());
  if (fields.empty()) return 0;

  const int count = static_cast<int>(fields.size());
  int current = 0;
  int ending = 0;
  while (ending == 0) {
    Editor editor(fields[current]);
    int next = -1;  // the field to go to once this one is left
    while (next < 0 && ending == 0) {
      editor.draw();
      const Event e = waitEventServingBindings();
      if (e.kind != Event::Kind::Key) continue;
      const int code = e.code;
      if (code == key::Esc) {
        ending = code;  // the edited field keeps its old number
      } else if (code == key::PgUp || code == key::PgDn || code == key::CtrlW) {
        editor.store();
        ending = code;
      } else if (code == key::Enter || code == key::Down || code == key::Tab || editor.apply(code)) {
        editor.store();
        if (current + 1 < count) {
          next = current + 1;
        } else {
          ending = code;
        }
      } else if (code == key::Up || code == key::ShiftTab) {
        editor.store();
        next = current > 0 ? current - 1 : 0;
      } else if (code == key::CtrlHome) {
        editor.store();
        next = 0;
      }
    }
    paint(fields[current], shown(fields[current]), kUnselected);
    if (next >= 0) current = next;
  }
  return ending;
}

void clearEntryFields() { pending().clear(); }

std::size_t pendingEntryFields() { return pending().size(); }

}  // namespace platform::console

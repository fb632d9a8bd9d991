#include "platform/memvar/store.h"

#include <cassert>
#include <map>
#include <utility>

#include "platform/failure/failure.h"
#include "platform/runtime/strings.h"

namespace platform::memvar {

namespace {

// One live variable and who owns it: 0 the run (public), n > 0 the routine
// at depth n.
struct Slot {
  int owner;
  Value value;
};

// Invariant: each name's slots are ordered by owner, a public first and
// then privates of ever deeper routines; the visible one is the last. Only
// the innermost routine creates privates, so a routine's slots are always
// on top of their stacks when it ends.
struct Store {
  std::map<std::string, std::vector<Slot>> vars;  // ordered: saves go by name
  std::vector<std::vector<std::string>> owned;    // names per live routine, by depth - 1
  unsigned long changes = 0;
};

Store& store() {
  static Store s;
  return s;
}

std::string key(std::string_view name) { return runtime::upper(name); }

int innermost() { return static_cast<int>(store().owned.size()); }

void createPrivate(std::string name, std::vector<Slot>& slots, Value value) {
  int depth = innermost();
  if (depth == 0) {
    slots.insert(slots.begin(), Slot{0, std::move(value)});
    return;
  }
  slots.push_back(Slot{depth, std::move(value)});
  store().owned.back().push_back(std::move(name));
}

}  // namespace

Routine::Routine() : depth_(innermost() + 1) { store().owned.emplace_back(); }

Routine::~Routine() {
  Store& s = store();
  ++s.changes;
  assert(innermost() == depth_ && "routine scopes must end in reverse order");
  for (const std::string& name : s.owned.back()) {
    auto it = s.vars.find(name);
    if (it == s.vars.end()) continue;  // released meanwhile
    std::vector<Slot>& slots = it->second;
    if (!slots.empty() && slots.back().owner == depth_) slots.pop_back();
    if (slots.empty()) s.vars.erase(it);
  }
  s.owned.pop_back();
}

void setPublic(std::string_view name, Value value) {
  ++store().changes;
  std::vector<Slot>& slots = store().vars[key(name)];
  if (!slots.empty() && slots.front().owner == 0)
    slots.front().value = std::move(value);
  else
    slots.insert(slots.begin(), Slot{0, std::move(value)});
}

void setPrivate(std::string_view name, Value value) {
  ++store().changes;
  std::string k = key(name);
  std::vector<Slot>& slots = store().vars[k];
  int depth = innermost();
  if (!slots.empty() && slots.back().owner == depth) {
    slots.back().value = std::move(value);
    return;
  }
  createPrivate(std::move(k), slots, std::move(value));
}

void assign(std::string_view name, Value value) {
  ++store().changes;
  std::string k = key(name);
  std::vector<Slot>& slots = store().vars[k];
  if (!slots.empty()) {
    slots.back().value = std::move(value);
    return;
  }
  createPrivate(std::move(k), slots, std::move(value));
}

const Value* find(std::string_view name) {
  auto it = store().vars.find(key(name));
  if (it == store().vars.end() || it->second.empty()) return nullptr;
  return &it->second.back().value;
}

bool exists(std::string_view name) { return find(name) != nullptr; }

bool holdsNumber(std::string_view name) {
  const Value* v = find(name);
  return v && v->isNumber();
}

bool holdsText(std::string_view name) {
  const Value* v = find(name);
  return v && v->isText();
}

double numberOr(std::string_view name, double otherwise) {
  const Value* v = find(name);
  return v && v->isNumber() ? v->number() : otherwise;
}

const Value& get(std::string_view name) {
  const Value* v = find(name);
  if (!v) unhandled(Failure{FailureKind::MissingVariable, "nie ma zmiennej " + key(name), ""});
  return *v;
}

std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const auto& [name, slots] : store().vars)
    if (!slots.empty()) out.push_back(name);
  return out;
}

void releaseAll() {
  ++store().changes;
  store().vars.clear();
}

unsigned long changeCount() { return store().changes; }

}  // namespace platform::memvar

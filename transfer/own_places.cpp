#include "transfer/own_places.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "platform/fs/files.h"
#include "platform/fs/place.h"
#include "platform/runtime/strings.h"
#include "screen/failure_codes.h"
#include "screen/guarded.h"
#include "text/run_variables.h"

namespace transfer {

namespace fs = platform::fs;
namespace runtime = platform::runtime;

namespace {

constexpr std::string_view kFirmPrefix = "dorv";

bool startsWithLetters(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() && runtime::lower(std::string(name.substr(0, prefix.size()))) == prefix;
}

}  // namespace

void refuseFirm(const Refusal& r) {
  directoryBox(r.dir, r.relation, r.other);
  screen::showFailure(r.code);
}

OwnPlaces OwnPlaces::collect() {
  OwnPlaces p;
  p.katbaz1_ = text::vars::katbaz1();
  const std::optional<fs::FileIdentity> office = fs::identityOf("");
  const std::optional<fs::FileIdentity> previous = fs::identityOf(p.katbaz1_);
  if (office) p.roots_.push_back(*office);
  if (previous) p.roots_.push_back(*previous);
  // The directories above either installation, from where links lead.
  std::vector<Known> above;
  for (const std::string& start : {std::string(), p.katbaz1_}) {
    std::string path = fs::fullPathOf(start);
    while (path.size() > 1) {
      path.erase(std::max<size_t>(path.find_last_of('/'), 1));
      const std::optional<fs::FileIdentity> id = fs::identityOf(path);
      if (!id || std::find(p.roots_.begin(), p.roots_.end(), *id) != p.roots_.end()) continue;
      p.roots_.push_back(*id);
      above.push_back({*id, Root::Above, path, -1});
    }
  }
  if (previous) {
    p.known_.push_back({*previous, Root::Previous, "", -1});
    p.walk(Root::Previous, p.katbaz1_);
  }
  if (office) {
    p.office_ = static_cast<int>(p.known_.size());
    p.known_.push_back({*office, Root::Office, "", -1});
    p.walk(Root::Office, "");
  }
  p.known_.insert(p.known_.end(), above.begin(), above.end());
  return p;
}

bool OwnPlaces::stops(const fs::FileIdentity& id) const {
  return std::find(roots_.begin(), roots_.end(), id) != roots_.end();
}

// Every directory below the root `prefix` (the last one recorded), no link
// followed, each with the directory it was found in. A mount point is
// walked into (what is mounted there belongs to this installation now);
// the other installation, a directory above either and a directory met
// before are recorded but not walked again.
void OwnPlaces::walk(Root root, const std::string& prefix) {
  std::set<fs::FileIdentity> seen;
  std::vector<std::pair<std::string, int>> pending = {{"", static_cast<int>(known_.size()) - 1}};
  while (!pending.empty()) {
    const auto [rel, in] = pending.back();
    pending.pop_back();
    for (const std::string& name : fs::subdirectoriesOf(prefix + rel)) {
      if (name.find('\\') != std::string::npos) continue;  // no program name reaches it
      const std::string path = rel.empty() ? name : rel + "\\" + name;
      const fs::Place place = fs::placeOf(prefix + path);
      if (place.kind != fs::Place::Kind::Directory) continue;
      known_.push_back({place.id, root, path, in});
      if (!stops(place.id) && seen.insert(place.id).second)
        pending.emplace_back(path, static_cast<int>(known_.size()) - 1);
    }
  }
}

int OwnPlaces::entryOf(const std::string& own) const {
  const fs::Place place = fs::placeOf(own);
  if (place.kind != fs::Place::Kind::Directory || office_ < 0) return -1;
  const std::string name = fs::resolve(own);  // the entry the name reaches, as spelt there
  for (size_t i = 0; i < known_.size(); ++i) {
    const Known& k = known_[i];
    if (k.parent == office_ && k.id == place.id && k.path == name) return static_cast<int>(i);
  }
  return -1;
}

const OwnPlaces::Known* OwnPlaces::other(const fs::FileIdentity& id, const std::string& own) const {
  const int ownEntry = entryOf(own);
  auto below = [&](int i) {
    for (; i >= 0; i = known_[i].parent)
      if (i == ownEntry) return true;
    return false;
  };
  const Known* found = nullptr;
  for (size_t i = 0; i < known_.size(); ++i) {
    const Known& k = known_[i];
    if (k.id != id || (ownEntry >= 0 && below(static_cast<int>(i)))) continue;
    if (k.path.empty() || k.root == Root::Above) return &k;  // a root is named as itself
    if (!found) found = &k;
  }
  return found;
}

// The box of a place whose identity is that of the directory `k`: the
// same directory, for a root, a directory above, or a directory directly
// in an installation that is a firm's; otherwise the directory it lies in.
Refusal OwnPlaces::refusalFor(const std::string& dir, const Known& k, int code) const {
  switch (k.root) {
    case Root::Above:
      return {dir, Relation::Same, k.path, code};
    case Root::Office: {
      if (k.path.empty()) return {dir, Relation::Same, fs::currentDirectory(), code};
      const size_t sep = k.path.find('\\');
      if (sep == std::string::npos) return {dir, Relation::Same, k.path, code};
      return {dir, Relation::Inside, k.path.substr(0, sep), code};
    }
    case Root::Previous:
      if (k.path.empty()) return {dir, Relation::Same, katbaz1_, code};
      if (k.path.find('\\') == std::string::npos && startsWithLetters(k.path, kFirmPrefix))
        return {dir, Relation::Same, katbaz1_ + k.path, code};
      return {dir, Relation::Inside, katbaz1_, code};
  }
  return {dir, Relation::Same, k.path, code};
}

std::optional<Refusal> OwnPlaces::notOwn(const std::string& dir, const std::string& own) const {
  const fs::Place place = fs::placeOf(dir);
  if (place.kind == fs::Place::Kind::Missing || place.kind == fs::Place::Kind::Other) return std::nullopt;
  const std::optional<fs::FileIdentity> leadsTo = fs::identityOf(dir);
  if (leadsTo)
    if (const Known* k = other(*leadsTo, own)) return refusalFor(dir, *k, screen::kFailInstallation);
  if (place.kind == fs::Place::Kind::Link)
    return Refusal{dir, Relation::Link, fs::fullPathOf(dir), screen::kFailInstallation};
  if (place.mountPoint) return Refusal{dir, Relation::Mount, "", screen::kFailInstallation};
  return std::nullopt;
}

std::map<std::string, Refusal> OwnPlaces::firmRefusals(const std::vector<std::string>& firms) const {
  struct Place {
    fs::FileIdentity id;
    std::string name;   // as the box shows it
    std::string owner;  // the firm directory it belongs to; empty for the offices
    bool old;
  };
  std::vector<Place> places;
  auto add = [&](const std::string& name, const std::string& shown, const std::string& owner, bool old) {
    if (std::optional<fs::FileIdentity> id = fs::identityOf(name)) places.push_back({*id, shown, owner, old});
  };
  add("", fs::currentDirectory(), "", false);
  add(katbaz1_, katbaz1_, "", true);
  for (const std::string& dir : firms) {
    add(dir, dir, dir, false);
    add(katbaz1_ + dir, katbaz1_ + dir, dir, true);
  }

  std::map<std::string, Refusal> refused;
  for (const Place& p : places) {
    if (p.owner.empty() || refused.contains(p.owner)) continue;
    for (const Place& q : places) {
      if (&p == &q || p.id != q.id || (q.owner == p.owner && q.old == p.old)) continue;
      // The firm's old directory involved (its new one is its old one, or
      // its old one is another's): its data cannot be carried over.
      const bool ownOld = p.old || q.owner == p.owner;
      refused[p.owner] = {p.name, Relation::Same, q.name,
                          ownOld ? screen::kFailPreviousVersion : screen::kFailInstallation};
      break;
    }
  }
  // A new directory that is any other directory collected.
  for (const Place& p : places) {
    if (p.owner.empty() || p.old || refused.contains(p.owner)) continue;
    if (const Known* k = other(p.id, p.owner)) refused[p.owner] = refusalFor(p.name, *k, screen::kFailInstallation);
  }
  return refused;
}

}  // namespace transfer

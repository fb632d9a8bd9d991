// Work areas: numbered slots (1 to 255), each holding at most one open
// table, one of them current.
//
// A table is known in its area by an alias: the part of the alias argument
// after its last "\" (or, without an alias argument, the file's own name
// without directory and extension), compared without regard to case. Other
// areas' tables stay reachable through their aliases without selecting them.
#pragma once

#include <string>
#include <string_view>

#include "platform/table/dbf.h"

namespace platform::table {

constexpr int kAreaCount = 255;

enum class OpenStatus { Open, SharingConflict };

// Opens `name` into the current area, closing what the area held first.
// SharingConflict leaves the area empty; every other failure goes to
// platform::unhandled.
OpenStatus useArea(std::string_view name, std::string_view alias, OpenMode mode);

void selectArea(int area);  // 1..kAreaCount; another number is an unhandled failure
int currentArea();
bool areaUsed(int area);

Table* areaTable(int area);  // nullptr when the area is empty
Table& current();            // the current area's table; unhandled failure when empty
const std::string& areaAlias(int area);  // upper case; empty when the area is empty

// The table known by `alias` (lowest area first), or nullptr.
Table* aliasTable(std::string_view alias);
int aliasArea(std::string_view alias);  // 0 when none

// The alias a name gives: the part after its last "\" or "/".
std::string aliasOf(std::string_view name);

void closeArea(int area);
void closeArea();  // the current one
void closeAll();   // every area, then area 1 is current
void commitAll();  // writes the pending changes of every open table

// Remembers the current work area and makes it current again on every way
// out of the scope that holds the guard.
class AreaGuard {
 public:
  AreaGuard() : area_(currentArea()) {}
  ~AreaGuard() { selectArea(area_); }
  AreaGuard(const AreaGuard&) = delete;
  AreaGuard& operator=(const AreaGuard&) = delete;

  int area() const { return area_; }

 private:
  int area_;
};

}  // namespace platform::table

/*
 * Holds every work area in one process-wide array built on first use, indexed directly by area
 * number, with one shared current index. Opening, closing and alias lookups all go through that
 * array; an area counts as used only while it owns a Table, so an alias left in an empty slot is
 * never matched.
 */
#include "platform/table/workarea.h"

#include <strings.h>

#include <cctype>
#include <memory>

#include "platform/failure/failure.h"

namespace platform::table {

namespace {

struct Area {
  std::unique_ptr<Table> table;
  std::string alias;
};

struct Areas {
  Area slot[kAreaCount + 1];  // slot 0 unused
  int current = 1;
};

Areas& areas() {
  static Areas a;
  return a;
}

void checkArea(int area) {
  if (area < 1 || area > kAreaCount)
    unhandled(Failure{FailureKind::Other, "nie ma obszaru roboczego " + std::to_string(area), ""});
}

}  // namespace

std::string aliasOf(std::string_view name) {
  // Example: "data/klienci.dbf " gives "KLIENCI.DBF": directory cut at the last slash or
  // backslash, trailing blanks dropped, then upper-cased.
  size_t sep = name.find_last_of("\\/");
  std::string_view base = sep == std::string_view::npos ? name : name.substr(sep + 1);
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string out(base);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

OpenStatus useArea(std::string_view name, std::string_view alias, OpenMode mode) {
  Area& a = areas().slot[areas().current];
  // Closing first means a SharingConflict from open leaves the area empty, and the alias is set
  // only once open has returned.
  closeArea(areas().current);
  std::unique_ptr<Table> t;
  try {
    t = Table::open(name, mode);
  } catch (const SharingConflict&) {
    return OpenStatus::SharingConflict;
  }
  if (alias.empty()) {
    std::string base = aliasOf(name);
    // The alias stops at the first dot, so "a.b.dbf" gives "A".
    size_t dot = base.find('.');
    a.alias = base.substr(0, dot);
  } else {
    a.alias = aliasOf(alias);
  }
  a.table = std::move(t);
  return OpenStatus::Open;
}

void selectArea(int area) {
  checkArea(area);
  areas().current = area;
}

int currentArea() { return areas().current; }

bool areaUsed(int area) { return area >= 1 && area <= kAreaCount && areas().slot[area].table != nullptr; }

Table* areaTable(int area) { return areaUsed(area) ? areas().slot[area].table.get() : nullptr; }

Table& current() {
  Table* t = areaTable(areas().current);
  if (!t)
    unhandled(Failure{FailureKind::Other,
                      "w obszarze roboczym " + std::to_string(areas().current) + " nie ma otwartego zbioru", ""});
  return *t;
}

const std::string& areaAlias(int area) {
  static const std::string none;
  return areaUsed(area) ? areas().slot[area].alias : none;
}

int aliasArea(std::string_view alias) {
  std::string want = aliasOf(alias);
  for (int i = 1; i <= kAreaCount; ++i) {
    const Area& a = areas().slot[i];
    if (a.table && a.alias == want) return i;
  }
  return 0;
}

Table* aliasTable(std::string_view alias) {
  int i = aliasArea(alias);
  return i ? areas().slot[i].table.get() : nullptr;
}

void closeArea(int area) {
  checkArea(area);
  Area& a = areas().slot[area];
  if (!a.table) return;
  std::unique_ptr<Table> t = std::move(a.table);  // the area is empty even if closing fails
  a.alias.clear();
  t->close();
}

void closeArea() { closeArea(areas().current); }

void closeAll() {
  for (int i = 1; i <= kAreaCount; ++i) closeArea(i);
  areas().current = 1;
}

void commitAll() {
  // Empty areas are skipped; the open tables commit in area order.
  for (int i = 1; i <= kAreaCount; ++i)
    if (Table* t = areaTable(i)) t->commit();
}

}  // namespace platform::table

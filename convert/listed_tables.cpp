#include "convert/listed_tables.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <string_view>
#include <unordered_map>

#include "convert/firm_tables.h"
#include "convert/monthly_tables.h"
#include "convert/office_tables.h"
#include "platform/runtime/strings.h"

namespace convert {

namespace {

using platform::runtime::lower;

constexpr std::string_view kTableExtension = ".dbf";
constexpr std::string_view kFirmDirectory = "dorv";
constexpr size_t kMonthCode = 4;  // YYMM after a monthly family's prefix

bool sameName(std::string_view a, std::string_view b) { return lower(a) == lower(b); }

bool isFirmDirectory(std::string_view name) {
  if (name.size() <= kFirmDirectory.size() || !sameName(name.substr(0, kFirmDirectory.size()), kFirmDirectory))
    return false;
  for (char c : name.substr(kFirmDirectory.size()))
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool isOfficeTable(std::string_view base) {
  for (const TableSpec& row : officeTables())
    if (sameName(row.name, base)) return true;
  return false;
}

bool isFirmTable(std::string_view base) {
  for (const TableSpec& row : firmTables())
    if (sameName(row.name, base)) return true;
  for (const MonthlyFamily& family : monthlyFamilies())
    if (base.size() == family.prefix.size() + kMonthCode && sameName(base.substr(0, family.prefix.size()), family.prefix))
      return true;
  return false;
}

// The names in `dir` (host path, "" for the working directory) with the
// type the listing gives, hidden ones left out.
template <typename Fn>
void eachEntry(const std::string& dir, Fn fn) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    fn(std::string_view(e->d_name), e->d_type);
  }
  ::closedir(d);
}

bool isDirectory(const std::string& path, unsigned char type) {
  if (type == DT_DIR) return true;
  if (type != DT_LNK && type != DT_UNKNOWN) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The tables of one directory that `listed` accepts, with their memo files
// and new files as spelt there.
void tablesIn(const std::string& dir, std::string_view prefix, bool (*listed)(std::string_view),
              std::vector<ListedTable>& out) {
  std::unordered_map<std::string, std::string> names;  // lower case -> as spelt
  eachEntry(dir, [&](std::string_view name, unsigned char) { names.emplace(lower(name), std::string(name)); });
  auto spelt = [&](const std::string& lowerName) {
    auto it = names.find(lowerName);
    return it == names.end() ? std::string() : dir + it->second;
  };
  for (const auto& [name, asSpelt] : names) {
    if (name.size() <= kTableExtension.size() || name.compare(name.size() - kTableExtension.size(),
                                                              kTableExtension.size(), kTableExtension) != 0)
      continue;
    const std::string base = name.substr(0, name.size() - kTableExtension.size());
    if (!listed(base)) continue;
    ListedTable t{lower(prefix) + base, dir + asSpelt, spelt(base + ".dbt"), {}};
    for (const std::string& file : {spelt(name + ".new"), spelt(base + ".dbt.new")})
      if (!file.empty()) t.newFiles.push_back(file);
    out.push_back(std::move(t));
  }
}

}  // namespace

std::vector<std::string> officeDirectories() {
  std::vector<std::string> out{""};
  eachEntry("", [&](std::string_view name, unsigned char type) {
    const std::string dir(name);
    if (isFirmDirectory(name) && isDirectory(dir, type)) out.push_back(dir + "/");
  });
  return out;
}

std::vector<ListedTable> listedTables() {
  std::vector<ListedTable> out;
  for (const std::string& dir : officeDirectories()) {
    if (dir.empty()) {
      tablesIn(dir, "", isOfficeTable, out);
    } else {
      std::string prefix = dir;
      prefix.back() = '\\';
      tablesIn(dir, prefix, isFirmTable, out);
    }
  }
  return out;
}

}  // namespace convert

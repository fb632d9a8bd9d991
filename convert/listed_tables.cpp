#include "convert/listed_tables.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "convert/firm_tables.h"
#include "convert/monthly_tables.h"
#include "convert/office_tables.h"
#include "platform/fs/path.h"
#include "platform/runtime/strings.h"

namespace convert {

namespace {

using platform::fs::FileIdentity;
using platform::runtime::lower;

constexpr std::string_view kTableExtension = ".dbf";
constexpr std::string_view kFirmDirectory = "dorv";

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
    if (base.size() > family.prefix.size() && sameName(base.substr(0, family.prefix.size()), family.prefix) &&
        isMonthCode(base.substr(family.prefix.size())))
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

// The identity of the directory at `path`; none when it is no directory.
std::optional<FileIdentity> directoryAt(const std::string& path, unsigned char type) {
  if (type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) return std::nullopt;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return platform::fs::identityOf(st);
}

// The order in which the firm loop reaches firm directories: by the firm
// number, the name it builds ("dorv12", no leading zero, lower case) before
// other spellings of it.
bool reachedBefore(const std::string& a, const std::string& b) {
  auto rank = [](const std::string& name) {
    std::string_view digits = std::string_view(name).substr(kFirmDirectory.size());
    const size_t zeros = std::min(digits.find_first_not_of('0'), digits.size() - 1);
    const std::string_view number = digits.substr(zeros);
    const bool built = zeros == 0 && name.compare(0, kFirmDirectory.size(), kFirmDirectory) == 0;
    return std::tuple(number.size(), number, !built, name);
  };
  return rank(a) < rank(b);
}

// A table found, with whether its name is a symbolic link.
struct Found {
  ListedTable table;
  bool link = false;
};

// The tables of one directory that `listed` accepts, with their memo files
// and new files as spelt there.
void tablesIn(const std::string& dir, std::string_view prefix, bool (*listed)(std::string_view),
              std::vector<Found>& out) {
  std::unordered_map<std::string, std::string> names;  // lower case -> as spelt
  std::unordered_map<std::string, unsigned char> types;  // as spelt -> type
  eachEntry(dir, [&](std::string_view name, unsigned char type) {
    names.emplace(lower(name), std::string(name));
    types.emplace(std::string(name), type);
  });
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
    out.push_back({std::move(t), types[asSpelt] == DT_LNK});
  }
}

}  // namespace

std::vector<std::string> officeDirectories() {
  std::vector<std::pair<std::string, FileIdentity>> firms;
  eachEntry("", [&](std::string_view name, unsigned char type) {
    if (!isFirmDirectory(name)) return;
    if (auto id = directoryAt(std::string(name), type)) firms.emplace_back(std::string(name), *id);
  });
  std::sort(firms.begin(), firms.end(), [](const auto& a, const auto& b) { return reachedBefore(a.first, b.first); });
  // One directory under two names (a link, or names that differ in letter
  // case only, which the program takes for one) is listed once, under the
  // name the firm loop reaches first.
  std::vector<std::string> out{""};
  std::set<FileIdentity> seen;
  std::set<std::string> names;
  for (const auto& [name, id] : firms)
    if (seen.insert(id).second && names.insert(lower(name)).second) out.push_back(name + "/");
  return out;
}

std::vector<ListedTable> listedTables(Listing how) {
  std::vector<Found> found;
  for (const std::string& dir : officeDirectories()) {
    if (dir.empty()) {
      tablesIn(dir, "", isOfficeTable, found);
    } else {
      std::string prefix = dir;
      prefix.back() = '\\';
      tablesIn(dir, prefix, isFirmTable, found);
    }
  }
  // One file under two names (a hard link, a link to another table) is
  // listed once, under a name that is no link where there is one: a link
  // leads to the converted file once the table it names is converted.
  // The one name of a file is a plain file's, with one link, met once.
  std::map<FileIdentity, size_t> byFile;
  std::vector<bool> listed(found.size(), true);
  for (size_t i = 0; i < found.size() && how == Listing::ByFiles; ++i) {
    platform::fs::io::FileFacts file;
    if (!platform::fs::io::facts(found[i].table.table, file)) continue;
    found[i].table.stamp = file.stamp;
    found[i].table.onlyName = !found[i].link && file.links == 1;
    auto [it, first] = byFile.try_emplace(FileIdentity{file.device, file.stamp.inode}, i);
    if (first) continue;
    found[i].table.onlyName = found[it->second].table.onlyName = false;
    const bool better = found[it->second].link && !found[i].link;
    listed[better ? it->second : i] = false;
    if (better) it->second = i;
  }
  std::vector<ListedTable> out;
  for (size_t i = 0; i < found.size(); ++i)
    if (listed[i]) out.push_back(std::move(found[i].table));
  return out;
}

}  // namespace convert

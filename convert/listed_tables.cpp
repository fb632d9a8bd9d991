#include "convert/listed_tables.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <string_view>

#include "convert/firm_tables.h"
#include "convert/monthly_tables.h"
#include "convert/office_tables.h"

namespace convert {

namespace {

constexpr std::string_view kTableExtension = ".dbf";
constexpr std::string_view kFirmDirectory = "dorv";
constexpr size_t kMonthCode = 4;  // YYMM after a monthly family's prefix

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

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

// The tables of one directory that `listed` accepts.
void tablesIn(const std::string& dir, std::string_view prefix, bool (*listed)(std::string_view),
              std::vector<ListedTable>& out) {
  eachEntry(dir, [&](std::string_view name, unsigned char) {
    if (name.size() <= kTableExtension.size() ||
        !sameName(name.substr(name.size() - kTableExtension.size()), kTableExtension))
      return;
    const std::string_view base = name.substr(0, name.size() - kTableExtension.size());
    if (listed(base)) out.push_back({lower(prefix) + lower(base), dir + std::string(name)});
  });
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

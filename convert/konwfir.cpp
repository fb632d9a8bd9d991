// One firm: its 35 tables, then the monthly tables of every month of its
// month list.
#include <cctype>
#include <filesystem>
#include <string>
#include <unordered_set>

#include "convert/driver.h"
#include "convert/failure_codes.h"
#include "convert/firm_tables.h"
#include "convert/guarded.h"
#include "convert/monthly_tables.h"
#include "convert/run_state.h"
#include "convert/table_conversion.h"
#include "platform/fs/path.h"
#include "platform/table/dbf.h"
#include "platform/table/workarea.h"
#include "screen/open.h"

namespace convert {

namespace table = platform::table;

namespace {

constexpr int kExclusive = 2;
constexpr int kRetrySeconds = 3;
constexpr std::string_view kMonthField = "MIESIAC";

// The table files of a firm directory, listed once: the month loop asks
// for up to 14 names a month, and most months lack some of them. Names are
// compared without regard to case, as the file names of the program are.
class TableFiles {
 public:
  explicit TableFiles(std::string_view prefix) {
    std::string dir = platform::fs::resolve(prefix);
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec))
      if (e.is_regular_file(ec)) names_.insert(lower(e.path().filename().string()));
  }
  bool has(std::string_view fileName) const { return names_.count(lower(fileName)) != 0; }

 private:
  static std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  }
  std::unordered_set<std::string> names_;
};

// The month loop: the months of the month list in the order of its index
// (the month code), each month's families in the order of their list, a
// family without a table for the month passed over.
void convertMonths(std::string_view ckat) {
  const std::string list = std::string(ckat) + std::string(kMonthList);
  table::selectArea(kMonthListArea);
  if (!screen::otworz(list, kMonthList, kExclusive, kRetrySeconds)) leave(kMonthListRefusedOpen);
  table::Table& months = table::current();
  months.attachIndex(list);  // the only index: controlling, on its first record
  const TableFiles files(ckat);

  while (!months.eof()) {
    const std::string code = months.text(kMonthField);
    const std::string yy = code.substr(0, 2);
    const std::string mm = code.size() >= 2 ? code.substr(code.size() - 2) : code;
    for (const MonthlyFamily& family : monthlyFamilies()) {
      TableJob job = monthlyJob(family, ckat, yy, mm);
      if (!files.has(job.name.substr(ckat.size()) + ".dbf")) continue;
      table::selectArea(kMonthlyArea);
      convertTable(job);
    }
    table::selectArea(kMonthListArea);
    months.skip();
  }
  table::closeArea(kMonthListArea);
}

}  // namespace

void konwfir(std::string_view ckat) {
  const int remembered = table::currentArea();
  try {
    for (const TableSpec& row : firmTables()) {
      table::selectArea(row.area);
      TableJob job = firmJob(row, ckat);
      if (row.mustExist && !platform::fs::isFile(job.name + ".dbf")) leave(kFailInstallation);
      convertTable(job);
    }
    convertMonths(ckat);
  } catch (const GuardedExit& e) {
    for (int area : firmRecoveryAreas())
      if (table::areaUsed(area)) table::closeArea(area);
    showFailure(e.code);
    run::markIncomplete();
  }
  table::selectArea(remembered);
}

}  // namespace convert

// One firm: its 35 tables, then the monthly tables of every month of its
// month list.
#include <string>

#include "convert/conversion_run.h"
#include "convert/directory_files.h"
#include "convert/driver.h"
#include "convert/firm_tables.h"
#include "convert/journal.h"
#include "convert/monthly_tables.h"
#include "convert/table_conversion.h"
#include "platform/fs/path.h"
#include "platform/table/dbf.h"
#include "platform/table/workarea.h"
#include "screen/failure_codes.h"
#include "screen/guarded.h"
#include "screen/open.h"
#include "screen/work_areas.h"

namespace convert {

namespace table = platform::table;

namespace {

// The month loop: the months of the month list in the order of its index
// (the month code), each month's families in the order of their list, a
// family without a table for the month passed over. A record whose month
// code is none (monthly_tables.h) names no table; a month named twice has
// its tables converted at the first naming (convertTable passes them over
// after).
void convertMonths(ConversionRun& run, std::string_view ckat, DirectoryFiles& files) {
  const std::string list = std::string(ckat) + std::string(kMonthList);
  table::selectArea(screen::kMonthListArea);
  if (!screen::otworz(list, kMonthList, screen::kExclusive, screen::kRetrySeconds)) {
    run.stoppedAt(list, "not opened");
    screen::leave(kMonthListRefusedOpen);
  }
  table::Table& months = table::current();
  months.attachIndex(list);  // the only index: controlling, on its first record

  while (!months.eof()) {
    const std::string month = monthCode(months.text(kMonthField));
    for (const MonthlyFamily& family : monthlyFamilies()) {
      if (!isMonthCode(month)) break;
      TableJob job = monthlyJob(family, ckat, month);
      // Most months lack some families: the listing answers without a look-up.
      if (!files.has(job.name.substr(ckat.size()) + ".dbf")) continue;
      job.files = &files;
      table::selectArea(screen::kMonthlyArea);
      convertTable(run, job);
    }
    table::selectArea(screen::kMonthListArea);
    months.skip();
  }
  table::closeArea(screen::kMonthListArea);
}

}  // namespace

void konwfir(ConversionRun& run, std::string_view ckat) {
  table::AreaGuard firmListArea;  // the firm loop's area is current again on return
  try {
    DirectoryFiles files(ckat);
    for (const TableSpec& row : firmTables()) {
      table::selectArea(row.area);
      TableJob job = firmJob(row, ckat);
      job.files = &files;
      if (row.mustExist && !platform::fs::isFile(job.name + ".dbf")) {
        run.stoppedAt(job.name, "missing");
        screen::leave(screen::kFailInstallation);
      }
      convertTable(run, job);
    }
    replaceConverted(run);  // the month list is one of them
    convertMonths(run, ckat, files);
    replaceConverted(run);
  } catch (const screen::GuardedExit& e) {
    replaceConverted(run);  // the tables converted before the failure
    for (int area : firmRecoveryAreas())
      if (table::areaUsed(area)) table::closeArea(area);
    screen::showFailure(e.code);
    run.leave(ckat);
  }
}

}  // namespace convert

// The office-wide step: the 18 office-wide tables in the order of their list.
#include "convert/conversion_run.h"
#include "convert/directory_files.h"
#include "convert/driver.h"
#include "convert/journal.h"
#include "convert/office_tables.h"
#include "convert/table_conversion.h"
#include "platform/table/workarea.h"
#include "screen/guarded.h"

namespace convert {

namespace table = platform::table;

bool konwwspolne(ConversionRun& run) {
  try {
    DirectoryFiles files("");
    for (const TableSpec& row : officeTables()) {
      if (row.area != kSameArea) table::selectArea(row.area);
      TableJob job = officeJob(row);
      job.files = &files;
      convertTable(run, job);
    }
    replaceConverted(run);
    return true;
  } catch (const screen::GuardedExit&) {
    replaceConverted(run);  // the tables converted before the failure
    // Always code 0 here (Exit): no message. The step's tables still open
    // (at most the one whose lock was refused) are closed.
    for (const TableSpec& row : officeTables())
      if (row.area != kSameArea && table::areaUsed(row.area)) table::closeArea(row.area);
    run.leave(kOfficePart);
    return false;
  }
}

}  // namespace convert

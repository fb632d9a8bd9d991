// The per-table conversion: one table's stored texts from Mazovia to code
// page 852, and its index files rebuilt.
//
// Steps: the table opens exclusively (OTWORZ, mode 2, 3 seconds) in the
// current work area, is locked as a whole when asked, goes through the
// record pass, gets its index files rebuilt in their order, and is closed.
//
// The record pass visits the records in record-number order with no index
// open; records marked deleted are passed over. In each visited record
// every field of the conversion list, in list order, is converted: a coded
// field decoded under Mazovia (OUTKODP, selector 1), put through MAZ2LAT
// and encoded under code page 852 (INKODP, selector 2); a plain field
// through MAZ2LAT. A character field takes the result padded with blanks to
// its width; a memo field stores the result as it is (a new memo; the old
// blocks are abandoned). A listed field that the table lacks is passed
// over, and so is one that holds no text (number, date, logical).
//
// The table is converted in one step: the converted table is written beside
// the old files, flushed to disk and put in their place by renames while
// the table is still held exclusively (platform/table/rewrite.h). The states
// a table goes through on the way, what the journal records of each, and
// what the next run does with a table left in one of them, are in
// table_state.h; the run that holds the journal and the group of tables
// waiting to be put in place, in conversion_run.h.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/table_rows.h"
#include "platform/table/field.h"

namespace platform::table {
class TableRewrite;
}

namespace convert {

class ConversionRun;
class DirectoryFiles;

// One index file to rebuild: its full program name (directory prefix,
// without ".ntx") and its key text.
struct IndexJob {
  std::string file;
  std::string_view key;
};

// One table to convert, with everything its conversion needs.
struct TableJob {
  std::string name;           // program name with prefix, no ".dbf": "dorv3\baza"
  std::string_view alias;     // empty: the name after its last "\"
  bool lock = false;          // take the whole-table lock after the open
  int refusedOpen = 0;        // failure code of a refused open
  std::span<const ConvField> fields;
  std::vector<IndexJob> indexes;  // in the order of rebuilding
  DirectoryFiles* files = nullptr;  // the listing of the table's directory, if made
};

// The jobs of the rows of the lists: an office-wide table, a firm table
// (`prefix` the firm directory prefix "dorv3\"), and the table of a monthly
// family for a month (`month`: its month code, monthly_tables.h).
TableJob officeJob(const TableSpec& row);
TableJob firmJob(const TableSpec& row, std::string_view prefix);
TableJob monthlyJob(const MonthlyFamily& family, std::string_view prefix, const std::string& month);

// Converts the table of `job` in the current work area, going on from the
// state it is found in. A refused open leaves the guarded sequence with
// job.refusedOpen, a refused lock with 0; the work area is then empty or
// holds the table unlocked, as OTWORZ and BLOKZB leave it. On return the
// table's area is empty.
//
// The converted table joins the run's group (conversion_run.h), put in
// place when it is full or replaceConverted() is called: before anything
// opens a table of the group again, and at the end of every step. Outside
// the driver's run the group is this one table, put in place before the
// return.
void convertTable(ConversionRun& run, const TableJob& job);

// Puts the run's group of held converted tables in place: their new files
// flushed, their intents recorded, the old files replaced, their index
// files rebuilt, the tables released.
void replaceConverted(ConversionRun& run);

// The record pass over records in memory, for the conversion above and for
// measurements: the conversion list compiled against a table's fields.
class RecordConverter {
 public:
  RecordConverter(const platform::table::RecordLayout& layout, std::span<const ConvField> fields);

  bool hasMemo() const { return hasMemo_; }

  // Converts the `n` records at `records` (record length `length`) in
  // place, passing over those marked deleted (the run hides them; the
  // setting is taken when the converter is made). Memo fields are read from
  // and written to `memo`, which may be null when hasMemo() is false.
  void convert(char* records, uint32_t n, uint32_t length, platform::table::TableRewrite* memo) const;

 private:
  struct Step {
    uint32_t offset;
    uint32_t length;
    bool coded;
    bool memo;
  };
  std::vector<Step> steps_;
  bool hasMemo_ = false;
  bool skipDeleted_;
};

}  // namespace convert

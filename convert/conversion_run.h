// One run of the conversion: what the routines of a run share, handed to
// each of them.
//
// The driver's run (driver.h) has the conversion journal (journal.h), which
// records every table converted so far, and keeps spare files in the spare
// folder (platform/table/spare_files.h). A run made without them (a routine
// called on its own, as tests do) records nothing and keeps no spares; each
// table is still converted in one step.
//
// The run holds the group of converted tables waiting to be put in place
// together (table_conversion.h): one flush of the file system and one
// journal write serve the whole group. Each table of the group is held (its
// rewrite holds the exclusive open lock) until its new files have replaced
// the old ones and its index files are rebuilt. In the driver's run a group
// is put in place when it is full and at the end of every step; outside it
// a group is one table, put in place at once.
//
// A table is taken up once in a run however often the lists name it (a
// month named twice, two firm records of one number, a firm directory that
// is another's under a second name): the run knows the tables it took up
// by key and the files it put in their places (or found there converted)
// by identity, and convertTable passes over a table it meets again.
//
// Ending the run (the object going) forgets a group not put in place (the
// run ended at a failure it does not handle): new files not yet complete are
// removed, the tables released, and the next run converts them. Then the
// spares are deleted and the journal closed, in that order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "convert/table_state.h"
#include "platform/fs/path.h"
#include "platform/table/rewrite.h"
#include "platform/table/spare_files.h"

namespace convert {

class IndexKeys;
class Journal;
struct ListedTable;

// A converted table held in the group (or taken up with its new files).
struct HeldTable {
  std::string name;  // the job's name, as the journal records it
  std::unique_ptr<platform::table::TableRewrite> rewrite;  // holds the table
  std::unique_ptr<IndexKeys> keys;                         // its index files, to write once in place
  int area = -1;  // the work area that still has the old table open; -1: handed over to the rewrite
  TableState state = TableState::Untouched;
  std::optional<platform::fs::FileIdentity> file;  // the old table file's
};

class ConversionRun {
 public:
  // A run without journal and spares.
  ConversionRun();
  // The driver's run: `journal` records the tables, spares are kept in
  // directory `spareDirectory` (host path).
  ConversionRun(std::unique_ptr<Journal> journal, std::string spareDirectory);
  ~ConversionRun();
  ConversionRun(const ConversionRun&) = delete;
  ConversionRun& operator=(const ConversionRun&) = delete;

  Journal* journal() const { return journal_.get(); }                   // null: none
  platform::table::SpareFiles* spares() { return spares_ ? &*spares_ : nullptr; }  // null: none

  // Adds a table to the group; true when the group is then full and is to
  // be put in place.
  bool hold(HeldTable table);
  // The group, taken out of the run (which holds none afterwards).
  std::vector<HeldTable> takeGroup();

  // Whether the run took up `table` (the job's name) already: converted
  // it, holds it in the group, or found it converted.
  bool took(std::string_view table) const;
  void take(std::string_view table);
  // Whether `file` is a converted table file that the run put under a
  // table's name or found there.
  bool tookFile(const platform::fs::FileIdentity& file) const { return placed_.count(file) != 0; }
  void takeFile(const platform::fs::FileIdentity& file) { placed_.insert(file); }
  // Whether `file` is the old table file of a table held in the group: a
  // name of it opened now would wait for the run's own hold.
  bool holdsFile(const platform::fs::FileIdentity& file) const { return heldFiles_.count(file) != 0; }
  // The tables whose file no other name of the office leads to, as the
  // listing found them (listed_tables.h): such a name's file is none the
  // group holds or the run put in place under another name, so it needs no
  // look-up for the two questions above. Without a listing every name is
  // looked up.
  void knowOnlyNames(const std::vector<ListedTable>& listed);
  bool onlyName(std::string_view table) const;

  // Ends keeping spares and deletes the spare folder (SpareFiles::remove).
  void removeSpares();

  // A guarded sequence ended at a failure: some table of `part` (kOfficePart,
  // kEveryFirm or a firm's prefix, journal.h) was not converted (or its
  // index files not rebuilt).
  void leave(std::string_view part);
  const std::set<std::string>& left() const { return left_; }
  bool complete() const { return left_.empty(); }

  // Whether the run converts the tables of `part`: those an earlier run
  // that got to its end left, when the journal records one and "polli.mem"
  // says code page 852 already; otherwise every part.
  bool converts(std::string_view part) const;
  void convertOnlyLeft() { onlyLeft_ = true; }

  // The table being converted (the job's name), for a failure reported in
  // the meantime: the journal records that the run stopped at it. Empty
  // between tables.
  const std::string& current() const { return current_; }
  void setCurrent(std::string_view table) { current_ = table; }

  // Records in the journal (if any) that the run stopped at `table` without
  // converting it (journal.h); `why`: a few words.
  void stoppedAt(std::string_view table, std::string_view why);

  // The directories the run put new files in (host paths, each once): the
  // file systems that hold them (a firm directory may be a link to another
  // disk) are flushed before the journal's end entry.
  void wrote(const std::string& directory) { written_.insert(directory); }
  const std::set<std::string>& written() const { return written_; }

 private:
  // Declared in the order opposite to their ending (see above).
  std::unique_ptr<Journal> journal_;
  std::string spareDirectory_;
  std::optional<platform::table::SpareFiles> spares_;
  std::vector<HeldTable> group_;
  uint64_t groupBytes_ = 0;  // record bytes of the group, written but not yet flushed
  uint64_t groupKeyBytes_ = 0;  // memory of the group's keys
  size_t groupDescriptors_ = 0;  // descriptors a group may hold
  size_t heldDescriptors_ = 0;   // descriptors the group holds
  std::set<platform::fs::FileIdentity> heldFiles_;  // the old table files of the group
  std::set<std::string> taken_;                     // by key
  std::set<platform::fs::FileIdentity> placed_;
  std::unordered_set<std::string> onlyNames_;  // by key
  std::set<std::string> left_;
  bool onlyLeft_ = false;
  std::string current_;
  std::set<std::string> written_;
};

}  // namespace convert

// The states a table goes through in its conversion, what each leaves on
// disk and in the journal (journal.h), and what the next run does with a
// table that a crash left in it. A table moves through them in this order
// and never back; the conversion decides the state of a table once, when
// it opens it (findTableState), and goes on from there.
//
//   Untouched       Its files are the old ones; beside them there may be
//                   new files (".new") that are not complete. The journal
//                   has no entry for it. Next run: converted afresh from the
//                   old files, the new ones written over.
//   WrittenBeside   Complete new files beside the old ones, flushed to disk;
//                   still no entry. On disk this is Untouched: the next run
//                   writes over them.
//   IntentRecorded  As WrittenBeside, and the journal's "intent" entry is on
//                   disk; the new memo file may have taken its place
//                   already. Next run: the new files taken up (their index
//                   keys read from them) and put in place.
//   PutInPlace      The new files have the old names; the journal still says
//                   "intent" only, and the index files may be unwritten.
//                   Next run: "done" recorded once the directory is flushed,
//                   as for the tables it puts in place itself (journal.h:
//                   one flush a directory, with the next entries); the
//                   index files rebuilt as for Done.
//   Done            The journal records the table done: in memory at once,
//                   on disk once the table's directory was flushed (journal.h
//                   writes the entry with the next ones). Its index files
//                   are rebuilt. Next run: the index files rebuilt again,
//                   unflushed like those of the tables it converts (the
//                   flush before the end entry takes them to disk), nothing
//                   else.
//
// The flushes this rests on, and the cuts that show each one missing
// (tests/convert/power_cut_test.cpp, a simulated power cut that loses what
// was not flushed, run again on what is left):
//   - the new files flushed before the intent is written
//     (TableRewrite::flush): cuts at IntentRecorded and MemoReplaced find
//     the intent on disk and the new files' bytes or names lost;
//   - the journal's own flush after each write (Journal::write): cuts at
//     TableReplaced, PolliSaved and SparesRemoved lose an entry whose
//     renames or "polli.mem" reached the disk;
//   - the flush of a replaced table's directory before its "done" entry
//     (Journal::write), unless the flush of its file system before the
//     entry covered it: with a firm directory on another disk, cuts at
//     IntentRecorded and TableDone just after the firm's first intents
//     (flushed on the firm's disk only) keep the office's "done" entries
//     but lose their renames;
//   - the flush of every file system the run wrote on before the journal's
//     end entry (konwmaz2lat), the only flush the index files get during a
//     run: cuts at PolliSaved, SparesRemoved, JournalRemoved and at the end
//     of the run lose the index files (on the firm's disk, when only the
//     working directory's is flushed), and the next run, if any, looks only
//     at what the end entry says was left.
//
// Outside the driver's run there is no journal: a table goes from Untouched
// through WrittenBeside and PutInPlace to Done at once, with nothing
// recorded (IntentRecorded is passed over), and every table is Untouched
// when it is opened.
#pragma once

#include <memory>
#include <string_view>

namespace platform::table {
class Table;
class TableRewrite;
}  // namespace platform::table

namespace convert {

class ConversionRun;

enum class TableState { Untouched, WrittenBeside, IntentRecorded, PutInPlace, Done };

struct FoundTable {
  TableState state;
  // IntentRecorded: the rewrite that took up the new files, holding them.
  std::unique_ptr<platform::table::TableRewrite> resumed;
};

// The state of the table `name`, open as `table`, from the run's journal and
// the files beside it: Untouched, IntentRecorded, PutInPlace or Done
// (WrittenBeside is told from Untouched by nothing on disk). A new memo file
// found without a new table file is put in place on the way (PutInPlace).
FoundTable findTableState(ConversionRun& run, std::string_view name, const platform::table::Table& table);

}  // namespace convert

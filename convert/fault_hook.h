// Points of the conversion where a test may end the process abruptly, to
// show that an interrupted conversion is finished correctly by the next run.
//
// Only tests install a hook; without one each point costs one test of a
// null pointer.
#pragma once

namespace convert::testing {

enum class Point {
  RecordConverted,  // one live record of a table converted (new file not complete)
  TableWritten,     // the new files of a table complete and flushed, nothing recorded
  IntentRecorded,   // the journal says the new files are to replace the old ones
  MemoReplaced,     // the new memo file renamed, the new table file not yet
  TableReplaced,    // both renamed, the journal not yet told
  TableDone,        // the journal records a table (each one of an entry written)
  TableClosed,      // index files rebuilt, the table closed
  TablesFinished,   // every table of the run taken, "polli.mem" not yet saved
  PolliSaved,       // "polli.mem" saved, the journal not yet removed
  SparesRemoved,    // the spare folder removed, the journal not yet
  JournalRemoved,   // the journal removed: the conversion is finished
};

using Hook = void (*)(Point);

// Installs `hook` (nullptr: none) and returns the previous one.
Hook setHook(Hook hook);

}  // namespace convert::testing

namespace convert {

// Called at each point.
void reach(testing::Point point);

}  // namespace convert

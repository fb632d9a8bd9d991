// What an earlier conversion left in the working directory, checked before
// a run changes anything.
//
// The conversion must not convert a table twice. A table is converted when
// the evidence below does not suggest that it was converted already; when
// it does, the run stops before anything changes, through the failure box
// (Mismatch), naming the journal or the table and saying what to do. The
// evidence is the journal and the stamps of the files (inode, size, time
// of change), never their texts, so it has gaps: a table written since the
// conversion began and given its time back exactly ("touch -r", or a copy
// that keeps times over a file of the same size) passes as untouched, and
// so does a copy whose time lies before the beginning. A table put back
// while a conversion stands interrupted must therefore come from the copy
// made before the conversion began. The evidence:
//
// With a journal (journal.h) it is taken up only when it is this
// program's, readable (every line whole but a last one a crash cut short),
// belongs to this installation, and agrees with the tables:
//   - a table recorded done has the files the conversion put there under
//     its names; one recorded with an intent only has them under its names
//     or still beside them;
//   - a listed table (listed_tables.h) that the journal does not name must
//     not have been written since the conversion began: its table file and
//     memo file are as the journal stamped them then (inode, size, time of
//     change), or bear a time of change from before the beginning (a copy
//     put back that kept its time). A journal put back from an older copy,
//     an intent line deleted, or the payroll program run on a half
//     converted installation all show as such a change; a table nobody
//     touched never does, whatever its time says (times are compared with
//     each other, never taken for a clock). Let through: a table the run
//     stopped at (missing, damaged, held by another program), whose change
//     is the repair the stop asked for, and a table of a firm the run does
//     not convert (one marked deleted in the firm list);
//   - a journal that names no table yet has no spare file beside it (spare
//     files are what replaced tables leave);
//   - when "polli.mem" records code page 852 already, the journal must
//     record that a run got to its end, and only the parts of the office
//     that run left are converted. They are looked at as above; when it
//     left none (it was ended before its journal went), so are the parts it
//     converted, so that a table put back there is refused, not left in
//     Mazovia. A run that left parts said so, and the parts it converted
//     may be in use until the next run.
// A journal of another installation or format is refused as well.
//
// Without a journal, when the stored texts are in Mazovia, the conversion
// starts afresh only when nothing of an earlier conversion is there: no
// spare file in the spare folder and no new file (".new") beside a listed
// table.
//
// The spare folder must be a directory, when the run will convert; a file
// of its name is refused before anything changes.
//
// Cost: a listing of the working directory and of each firm directory, and
// one look at each listed table's files (no file is read; the firm list
// only when a firm's table changed).
#pragma once

#include <vector>

#include "convert/listed_tables.h"

namespace convert {

// Returns, when the run may go on, the tables listed (empty when the run
// converts nothing); otherwise reports the failure through
// platform::unhandled (Mismatch, or Open for the spare folder), which does
// not return. `how`: the listing the caller takes (listed_tables.h); a
// check that needs the tables' files looks at them whatever it says.
std::vector<ListedTable> checkLeftovers(Listing how = Listing::ByFiles);

// Removes what a process ended abruptly left beside the files the run
// writes, in the working directory and the firm directories: the hidden
// beside files (platform/fs/beside.h) of tables, memo files, index files,
// variable files and the journal, whoever was writing them, and the
// variable files' new files of earlier versions ("polli.mem.Ab12Cd"). Only
// under the directory lock: nobody else is writing them then. Never the
// new files of a table (".new" without the leading dot), which the journal
// may need.
void removeLeftBehind();

}  // namespace convert

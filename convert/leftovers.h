// What an earlier conversion left in the working directory, checked before
// a run changes anything.
//
// A journal (journal.h) is taken up only when it is this program's, belongs
// to this installation, and every table it records still has the files the
// conversion put there: a table recorded done has them under its names; a
// table recorded with an intent only has them under its names or still
// beside them. Anything else (a backup copied back over the directory, a
// journal brought in from another installation or left by another program)
// would make the run take tables as converted that are not, or convert
// them a second time: the run stops instead, with nothing changed, naming
// the table (or the journal) and saying what to do. A journal whose making
// was cut short records nothing; it is this installation's as long as the
// stored texts are still in Mazovia, which they are until a conversion
// under a journal ends.
//
// The spare folder must be a directory, when the run will convert; a file
// of its name is refused before anything changes.
//
// Cost: one look at each recorded table's files (no file is read).
#pragma once

namespace convert {

// Returns when the run may go on; otherwise reports the failure through
// platform::unhandled (Mismatch for the journal, Open for the spare folder),
// which does not return.
void checkLeftovers();

}  // namespace convert

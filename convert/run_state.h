// What one run of the conversion driver shares with the routines it calls:
// the conversion journal, and whether every table taken so far was
// converted.
//
// Outside the driver there is no journal (the routines may then be called
// on their own, as tests do); each table is still converted in one step.
#pragma once

namespace convert {

class Journal;

namespace run {

Journal* journal();  // nullptr outside the driver
void begin(Journal* journal);
void end();

// A guarded sequence ended at a failure: some table was not converted (or
// its index files not rebuilt).
void markIncomplete();
bool complete();

}  // namespace run
}  // namespace convert

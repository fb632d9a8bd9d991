// The conversion of the stored texts from Mazovia to code page 852.
//
// Run once by the start-up, after the version mark: every office-wide table,
// then every firm of the firm list with its tables and monthly tables, each
// table converted in one step (the new files replace the old ones only when
// complete), its index files rebuilt, and code page 852 recorded in
// "polli.mem". A conversion journal in the working directory records every
// table converted so far; while it exists the conversion is unfinished, and
// the next run converts exactly the tables it does not record. Whatever else
// the conversion makes (the spare folder) is removed before the journal, so
// a run ended at any point leaves nothing that a later run keeps.
#pragma once

#include <string_view>

namespace convert {

class ConversionRun;

// The driver. Restores "polli.mem"; checks what an earlier conversion left
// (leftovers.h: a journal that does not belong to the tables beside it
// stops the run with nothing changed); converts when POL1 is 1 (Mazovia)
// or a conversion journal is there, otherwise does nothing at all. Converting:
// the wait box, the office-wide tables, the firm loop, POL1 = POL2 = 2
// saved into "polli.mem" in every case; the journal removed when every
// table of the run was converted, or kept with a message that the tool must
// be run again. A spare folder found without a journal (left by a run that
// ended as it finished) is removed first, whatever POL1 holds.
void konwmaz2lat();

// The firm loop: every live firm of "bazza" in ascending firm number,
// each through konwfir. Reports a missing "bazza.dbf" itself.
void konwzaklady(ConversionRun& run);

// The 18 office-wide tables; false when the step ended at a failure (the
// operator chose Exit for a held table), no message shown.
bool konwwspolne(ConversionRun& run);

// One firm: `ckat` is its directory prefix ("dorv12\"). Converts the firm
// tables and then its monthly tables; a failure ends the firm with its
// message. The work area current on entry is current again on return.
void konwfir(ConversionRun& run, std::string_view ckat);

}  // namespace convert

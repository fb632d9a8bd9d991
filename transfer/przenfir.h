#pragma once

#include <string>

#include "transfer/own_places.h"

namespace transfer {

// Carries the tables of one client firm over from the previous installation
// (prefix KATBAZ1) into the firm directory `ckat` of the new installation
// ("dorv" + number + "\", relative to the office directory, which must be
// the working directory and hold the office templates).  Failures end only
// this firm's transfer and are shown to the operator; none leaves the call.
// A previous installation that is this one, or whose firm directory is
// this firm directory, ends it with -3 before anything is touched. Each
// step proves every file it reads (old copy, office template) before it
// writes. Export files whose names are not plain file names are left
// behind, and the operator is told once; an export directory of the
// previous installation that is a link is passed over. An export directory
// of the firm directory is written only when it is a plain directory that
// is no other directory of either installation nor one above them
// (own_places.h): a link, a mount point or another directory there is
// passed over with a box that names it, and the other export directories
// go on. A firm directory that is not the firm's own is refused as
// INST1BIUR refuses it (firm_dirs.h). A file it writes whose name is a
// link, or that has another name, gets a file of its own first
// (own_places.h).
// The work area current on entry is current again on return.
void przenfir(const std::string& ckat);

// The same within INST1BIUR, which collected the places the transfer may
// write before it carried any firm.
void przenfir(const std::string& ckat, const OwnPlaces& places);

}  // namespace transfer

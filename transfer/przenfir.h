#pragma once

#include <string>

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
// previous installation that is a link is passed over, and one of the
// firm directory that leads into the previous installation is never
// written (a box names it).
// The work area current on entry is current again on return.
void przenfir(const std::string& ckat);

}  // namespace transfer

// The previous installation of a transfer: the directory named by KATBAZ1.
//
// This is the one place where the transfer reads KATBAZ1. The variable is
// kept padded with blanks; the blanks are not part of the name. It names a
// directory: "" (or ".") is the working directory, and a name without a
// closing "\" gets one, so that table names are always joined to a
// directory.
//
// A transfer empties each new copy and refills it from the old copy, so a
// previous installation that is the working directory would empty every
// table and refill it from itself. Whether it is, is decided by the file
// system (device and inode), never by comparing the texts: "", ".", a full
// path, another letter case and a symbolic link all name the same
// directory.
#pragma once

#include <string>

namespace transfer {

// The directory prefix of the previous installation: "" or ending in "\".
std::string previousInstallation();

// Whether the previous installation's directory is the working directory.
bool previousInstallationIsHere();

}  // namespace transfer

// The transfer's file copies that must not be passed over: a copy that fails
// for any reason but a missing source (a full disk, a target that cannot be
// written) is reported in the failure box, naming both files, with Retry,
// until it succeeds or the operator quits. A copy never leaves a half
// written target: the file layer makes it beside the target and renames it
// into place whole. Nor is it ever written into another file: a target
// that is a symbolic link, or a file with another name, loses the name to
// the copy and keeps its bytes.
#pragma once

#include <string>

namespace transfer {

void copyOrAsk(const std::string& from, const std::string& to);

}  // namespace transfer

// The box that tells the operator why the transfer leaves a directory
// alone: it names that directory and the directory it is, or lies in.
#pragma once

#include <string_view>

namespace transfer {

enum class Relation {
  Same,    // both names lead to one directory
  Inside,  // the directory lies below the other one
};

// "Katalog " + `dir`, then the line of the relation, then `other`, in the
// message box; returns once the box is closed.
void directoryBox(std::string_view dir, Relation relation, std::string_view other);

}  // namespace transfer

// The box that tells the operator why the transfer leaves a directory
// alone: it names that directory and the directory it is, lies in or leads
// to, or says that another directory is mounted on it.
#pragma once

#include <string_view>

namespace transfer {

enum class Relation {
  Same,    // both names lead to one directory
  Inside,  // the directory lies below the other one
  Link,    // the name is a symbolic link that leads to the other one
  Mount,   // a directory is mounted on it; no other name is shown
};

// "Katalog " + `dir`, then the line of the relation, then `other` (when
// not empty), in the message box; returns once the box is closed.
void directoryBox(std::string_view dir, Relation relation, std::string_view other);

}  // namespace transfer

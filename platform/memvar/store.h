// The run's variables.
//
// Every variable has an upper-case name (names are given in any case) and a
// value. A variable is either public, living for the whole run, or private
// to a routine: a routine marks its extent with a `Routine` object, and the
// privates created while that object is the innermost live one belong to it
// and are released when it is destroyed. A private hides every variable of
// the same name created before it; the visible variable of a name is the
// most recent live one.
//
// The store is one per process and single-threaded, as the run is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/memvar/value.h"

namespace platform::memvar {

// The extent of one routine's privates. Create one at the top of a routine
// (`platform::memvar::Routine scope;`); routines nest, so these objects must
// be destroyed in the reverse order of their creation, as locals are.
class Routine {
 public:
  Routine();
  ~Routine();
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;

 private:
  int depth_;
};

// Creates or assigns the public variable `name`. A private of that name
// keeps hiding it while its routine lives.
void setPublic(std::string_view name, Value value);

// Creates a private of the innermost live routine, hiding any variable of
// that name, or assigns it when that routine already has one. Without a
// live routine the variable is public.
void setPrivate(std::string_view name, Value value);

// Assigns the visible variable `name`, whatever kind it held; creates a
// private of the innermost live routine (public without one) when no
// variable of that name is visible. This is what a plain assignment and a
// restore from a ".mem" file do.
void assign(std::string_view name, Value value);

// The visible variable of `name`, or null. The pointer is valid until the
// store next changes.
const Value* find(std::string_view name);

bool exists(std::string_view name);
bool holdsNumber(std::string_view name);  // visible and numeric
bool holdsText(std::string_view name);    // visible and a text

// The number of the visible variable `name` when it holds one, otherwise
// `otherwise`.
double numberOr(std::string_view name, double otherwise);

// The visible value; a missing variable goes to the unhandled-failure box.
const Value& get(std::string_view name);

// The names of all visible variables, upper case, in ascending byte order.
std::vector<std::string> names();

// Releases every variable, public and private.
void releaseAll();

// A count that moves with every change of the store (an assignment, the
// end of a routine, a release): a reader may keep what it worked out from a
// variable for as long as the count stays where it was.
unsigned long changeCount();

}  // namespace platform::memvar

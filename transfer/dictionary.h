// Dictionary additions: the records and corrections that the new version
// needs in the office-wide dictionaries carried over from a previous
// installation. Each adds or changes only what is missing or not yet
// right, so a second run changes nothing more. None reports a failure to
// its caller: a missing table, or Exit in the Retry/Exit question of an
// open, makes it add nothing.
#pragma once

namespace transfer {

// DODAJSTALEZDARZ: adds the fixed events -1, -2 and -3 to the event
// dictionary, which must be open under the alias "PZdarzen" (exclusively,
// the index on "IdZdarz" controlling, "PZdNazwa" attached too). Names are
// stored in the text code.
void dodajstalezdarz();

// DODAJNOWEKODY: adds the missing insurance-title codes to "tytub", which
// must be open under the alias "tytub" (exclusively, index "tytub" on the
// decoded code controlling, "wtytub" attached too). Each new record gets
// the next id of the counter TYTUB in "Wskaz0.dbf" (opened in work area 3
// and closed again). The current work area is left as found.
void dodajnowekody();

// ROBBIGLITG: upper-cases the first letter (a-z only) of every commune name
// of "BazGmin.dbf" and rebuilds its index. Opens the table in work area 4
// under the wait box "Poprawiam s~lownik gmin"; the table must be closed
// before. The current work area is left as found.
void robbiglitg();

// DODGMINYWWY: adds the Warsaw district communes missing from "BazGmin.dbf"
// (a record whose code begins with the district's code counts as present)
// and rebuilds its index; otherwise as ROBBIGLITG.
void dodgminywwy();

}  // namespace transfer

// The tables of the conversion lists that are on disk now: the office-wide
// tables in the working directory, and in every firm directory ("dorv" and
// the firm's number) its firm tables and monthly tables. Found by listing
// the directories, not by reading the firm list or the month lists, so
// that what an earlier conversion left can be checked before any table is
// opened: a firm directory the firm list no longer names is listed too.
// One listing a directory tells everything, so that a large office costs no
// look-up of a name that is not there.
//
// A monthly table is a family's prefix and a month code (monthly_tables.h:
// four digits); a file named otherwise ("za maj.dbf") is none of the
// conversion's and is left alone. Each table is listed once: a firm
// directory that is another's under a second name (a link) is listed under
// the name the firm loop reaches first, and one table file under two names
// (a hard link, a link to it) under one of them, not a link where there is
// another; so a table converted under one name never shows as changed
// under another.
#pragma once

#include <string>
#include <vector>

namespace convert {

struct ListedTable {
  std::string key;    // as the journal spells it: "bazza", "dorv3\lum0712"
  std::string table;  // host path of the table file
  std::string memo;   // host path of its memo file; empty when there is none
  std::vector<std::string> newFiles;  // host paths of the new files beside it (".dbf.new", ".dbt.new")
};

std::vector<ListedTable> listedTables();

// Host paths of the directories the run writes in: the working directory
// ("") and every firm directory, each with its "/" at the end.
std::vector<std::string> officeDirectories();

}  // namespace convert

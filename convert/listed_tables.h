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
// conversion's and is left alone. A firm directory that is another's under
// a second name (a link) is listed under the name the firm loop reaches
// first.
//
// Listed by files, each table is listed once: one table file under two
// names (a hard link, a link to it) under one of them, not a link where
// there is another; so a table converted under one name never shows as
// changed under another. Each table file is looked at once for that: its
// stamp is kept (the journal's "before" entries), and a table whose name is
// no link and whose file has no other name is marked so: the run then knows
// its file is none it holds or converted under another name without
// looking the name up again (convertTable). A directory's second name needs
// no mark: it is not listed, so its tables are looked up, and the run puts
// a directory's tables in place before it takes up another directory.
// Listed by names, no file is looked at, and a file under two names is
// listed under each.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/fs/io.h"

namespace convert {

struct ListedTable {
  std::string key;    // as the journal spells it: "bazza", "dorv3\lum0712"
  std::string table;  // host path of the table file
  std::string memo;   // host path of its memo file; empty when there is none
  std::vector<std::string> newFiles;  // host paths of the new files beside it (".dbf.new", ".dbt.new")
  bool onlyName = false;  // the one name of its file in the office
  std::optional<platform::fs::io::FileStamp> stamp;  // the table file's, when it was looked at
};

enum class Listing { ByNames, ByFiles };

std::vector<ListedTable> listedTables(Listing how = Listing::ByFiles);

// Host paths of the directories the run writes in: the working directory
// ("") and every firm directory, each with its "/" at the end.
std::vector<std::string> officeDirectories();

}  // namespace convert

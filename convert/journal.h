// The conversion journal: which tables the conversion has converted so far.
//
// A small text file in the working directory, one entry a line, each line
// written with one append and flushed to disk before the conversion goes
// on. An entry names a table (its program name with the firm directory
// prefix, lower case: "bazza", "dorv3\baza", "dorv3\lum0712") and says one
// of two things:
//   intent  the table's new files are complete on disk and are to replace
//           its old files (the replacement may not have happened yet);
//   done    the table's new files have replaced the old ones.
// Each line carries a checksum of its text, so a line cut short by a crash
// while it was written, or damaged otherwise, counts as not written; the
// entries before it are untouched by construction (the file only grows) and
// a cut last line is removed when the journal is next opened.
//
// While the file exists the conversion is unfinished.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

namespace convert {

inline constexpr std::string_view kJournalFile = "konwersja.jrn";

class Journal {
 public:
  static bool exists();

  // Opens the journal, creating it (durably) when there is none, and reads
  // its entries.
  static std::unique_ptr<Journal> open();

  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  bool done(std::string_view table) const;
  bool intended(std::string_view table) const;

  void recordIntent(std::string_view table);
  void recordDone(std::string_view table);

  // Deletes the file (durably): the conversion is finished.
  void remove();

  // The journal's spelling of a table name: lower case, "\" between
  // directories.
  static std::string key(std::string_view table);

 private:
  Journal(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  void append(char kind, std::string_view table);

  int fd_;
  std::string path_;
  std::unordered_set<std::string> done_, intended_;
};

}  // namespace convert

// The conversion journal: which tables the conversion has converted so far.
//
// A small text file in the working directory, one entry a line, the lines
// of a step written with one append and flushed to disk before the
// conversion goes on. An entry names a table (its program name with the firm directory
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
// A "done" entry may only reach the disk after the renames it stands for,
// so it is written once the table's directory has been flushed: usually
// together with the intents of the next tables (whose new files are
// flushed with the whole file system first), at the latest by settle(). Until then an "intent"
// entry stands for the table, and a run that finds its new files gone
// records it done.
//
// While the file exists the conversion is unfinished.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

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

  // `flushed`: a directory flushed to disk since the tables waiting for
  // their "done" entry were replaced (it need not be flushed again).
  void recordIntent(std::string_view table, std::string_view flushed = {});
  void recordDone(std::string_view table);
  // Intents of several tables in one write, the waiting "done" entries
  // first. `flushed`: a directory whose whole file system was flushed since
  // the waiting tables were replaced; the directories of waiting tables
  // elsewhere are flushed first.
  void recordIntents(const std::vector<std::string>& tables, std::string_view flushed);

  // The table's new files have replaced the old ones in `directory`, which
  // is not flushed yet: its "done" entry waits (see above). done() is true
  // for it at once.
  void recordDoneLater(std::string_view table, std::string directory);

  // Flushes the directories of the tables waiting for their "done" entry
  // (but `flushed`) and writes their entries, durably.
  void settle(std::string_view flushed = {});

  // Deletes the file (durably): the conversion is finished.
  void remove();

  // The journal's spelling of a table name: lower case, "\" between
  // directories.
  static std::string key(std::string_view table);

 private:
  Journal(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  // The waiting "done" entries (their directories flushed first) and then
  // `line`, in one write, flushed.
  void write(std::string line, std::string_view flushed);

  int fd_;
  std::string path_;
  std::unordered_set<std::string> done_, intended_;
  struct Waiting {
    std::string table, directory;
  };
  std::vector<Waiting> waiting_;
};

}  // namespace convert

// The conversion journal: which tables the conversion has converted so far,
// in which installation, and the files it put in their place.
//
// A small text file in the working directory, one entry a line, the lines
// of a step written with one append and flushed to disk before the
// conversion goes on. The first line, written when the file is made, says
// the journal's format and the installation it belongs to (the working
// directory's inode and birth). Every other entry names a table (its
// program name with the firm directory prefix, lower case: "bazza",
// "dorv3\baza", "dorv3\lum0712") and says one of two things:
//   intent  the table's new files are complete on disk and are to replace
//           its old files (the replacement may not have happened yet); the
//           entry holds the stamps (platform/fs/io.h) of the new table
//           file and of the new memo file, which they keep once renamed
//           into place;
//   done    the table's new files have replaced the old ones.
// Each line carries a checksum of its text, so a line cut short by a crash
// while it was written, or damaged otherwise, counts as not written; the
// entries before it are untouched by construction (the file only grows) and
// a cut last line is removed when the journal is next opened. A file cut
// short before its first line was whole records nothing and is taken as
// just made.
//
// A "done" entry may only reach the disk after the renames it stands for,
// so it is written once the table's directory has been flushed: usually
// together with the intents of the next tables (whose new files are
// flushed with the whole file system first), at the latest by settle(). Until then an "intent"
// entry stands for the table, and a run that finds its new files gone
// records it done.
//
// While the file exists the conversion is unfinished. Whether a journal
// found belongs to the files beside it is for leftovers.h to decide before
// the run opens it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/io.h"

namespace convert {

inline constexpr std::string_view kJournalFile = "konwersja.jrn";

// The files that the conversion put in a table's place, as its intent
// records them.
struct RecordedFiles {
  platform::fs::io::FileStamp table;
  std::optional<platform::fs::io::FileStamp> memo;  // none: the table has no memo fields
  bool operator==(const RecordedFiles&) const = default;
};

// Host paths of a table's files and of the new files that replace them
// (platform/table/rewrite.h), from the table file's host path.
struct TableFiles {
  std::string table, memo, newTable, newMemo;
  static TableFiles of(const std::string& tablePath);
};

// The stamps of a table's new files, complete beside it, for its intent;
// `memo`: the table has memo fields. A file that cannot be looked at is a
// failure naming it.
RecordedFiles stampNewFiles(const TableFiles& files, bool memo);

// The installation a journal belongs to: its working directory's inode and
// birth (0 where the file system keeps none).
struct Installation {
  uint64_t inode = 0;
  int64_t born = 0;
  bool operator==(const Installation&) const = default;
  static Installation here();  // the working directory's
};

// What a journal file holds, read without changing it.
struct JournalContents {
  enum class Format {
    Current,  // this program's: the first line says whose it is
    Blank,    // no whole line: its making was cut short, it records nothing
    Other,    // another format (an older program's), or not a journal at all
  };
  Format format = Format::Blank;
  Installation installation;
  std::map<std::string, RecordedFiles> intended;  // by the table's key
  std::set<std::string> done;
  size_t whole = 0;  // bytes of the whole lines; a cut line follows them
  size_t size = 0;
};

class Journal {
 public:
  static bool exists();

  // The journal's contents, read without changing anything; none when there
  // is no journal.
  static std::optional<JournalContents> read();

  // Opens the journal, creating it (durably, with its first line) when there
  // is none or its making was cut short, and reads its entries. A journal of
  // another format is a Mismatch failure.
  static std::unique_ptr<Journal> open();

  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  bool done(std::string_view table) const;
  bool intended(std::string_view table) const;

  struct Intent {
    std::string table;
    RecordedFiles files;
  };
  // `flushed`: a directory flushed to disk since the tables waiting for
  // their "done" entry were replaced (it need not be flushed again).
  void recordIntent(const Intent& intent, std::string_view flushed = {});
  void recordDone(std::string_view table);
  // Intents of several tables in one write, the waiting "done" entries
  // first. `flushed`: a directory whose whole file system was flushed since
  // the waiting tables were replaced; the directories of waiting tables
  // elsewhere are flushed first.
  void recordIntents(const std::vector<Intent>& intents, std::string_view flushed);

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
  Journal(int fd, std::string path, JournalContents contents)
      : fd_(fd), path_(std::move(path)), contents_(std::move(contents)) {}
  // The waiting "done" entries (their directories flushed first) and then
  // `line`, in one write, flushed.
  void write(std::string line, std::string_view flushed);

  int fd_;
  std::string path_;
  JournalContents contents_;
  struct Waiting {
    std::string table, directory;
  };
  std::vector<Waiting> waiting_;
};

}  // namespace convert

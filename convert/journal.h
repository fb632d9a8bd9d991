// The conversion journal: which tables the conversion has converted so far,
// in which installation, since when, where it stopped, and the files it put
// in the tables' places.
//
// A small text file in the working directory, one entry a line, the lines
// of a step written with one append and flushed to disk before the
// conversion goes on. The file is made whole: its first line is written
// beside it, flushed and renamed into place, so a journal without that line
// was never written by a run. The first line says the journal's format,
// the installation it belongs to (the working directory's inode and birth)
// and when the conversion began, by the file system's own clock (the time
// of change of the file as it was made): every file the conversion writes
// has a time of change at or after that moment. Every other entry names a
// table (its program name with the firm directory prefix, lower case:
// "bazza", "dorv3\baza", "dorv3\lum0712"; any bytes a file name may hold
// come back as they were written) and says one of:
//   before  the stamps of the table's file and memo file when the
//           conversion began, one entry for every table listed then
//           (listed_tables.h), written with the first line: whether a
//           table changed since is told by these, not by a file time
//           against a clock;
//   intent  the table's new files are complete on disk and are to replace
//           its old files (the replacement may not have happened yet); the
//           entry holds the stamps (platform/fs/io.h) of the new table
//           file and of the new memo file, which they keep once renamed
//           into place;
//   done    the table's new files have replaced the old ones;
//   stopped the run stopped at the table without converting it (it was
//           missing, damaged, held by another program and given up), so the
//           operator may mend or release it: its changes are the repair the
//           stop asked for;
// or, without a table:
//   end     a run got to the end of the conversion (and then records code
//           page 852 in "polli.mem"); the entry lists the parts of the
//           office it left unconverted: "." the office-wide tables, "*"
//           every firm, "dorv3\" one firm. The last one counts.
//
// Each line carries a checksum of its text. The file only grows, so the
// one line a crash can leave damaged is the last, cut short before its line
// end; it counts as not written and goes when the journal is next opened.
// Any other line that fails its check, or a first line that is not this
// format's, makes the whole journal unreadable: which tables were converted
// is then unknown, and leftovers.h refuses it rather than take the missing
// entries as "not converted".
//
// A "done" entry may only reach the disk after the renames it stands for,
// so it is written once the table's directory has been flushed: usually
// together with the intents of the next tables (whose new files are
// flushed with the whole file system first), at the latest with the end
// entry.
// Until then an "intent" entry stands for the table, and a run that finds
// its new files gone records it done.
//
// The journal is never written into while it has another name (a hard link,
// a snapshot made with "cp -al"): it is replaced by a copy of its own first.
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

#include "convert/listed_tables.h"
#include "platform/fs/io.h"

namespace convert {

inline constexpr std::string_view kJournalFile = "konwersja.jrn";

// The parts of the office an "end" entry lists as left unconverted.
inline constexpr std::string_view kOfficePart = ".";
inline constexpr std::string_view kEveryFirm = "*";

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
  // The same with the memo file's host path known (spelt as on disk).
  static TableFiles of(const std::string& tablePath, const std::string& memoPath);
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
    Current,     // this program's, every line whole but maybe a last one cut short
    Unreadable,  // a line damaged, or no first line: `damage` says where
    Other,       // another format (another version of the program)
  };
  Format format = Format::Unreadable;
  std::string damage;  // Unreadable: what is wrong, in tilde notation
  Installation installation;
  int64_t began = 0;  // when the conversion began, nanoseconds since 1970
  std::map<std::string, RecordedFiles> before;    // by the table's key: its files when it began
  std::map<std::string, RecordedFiles> intended;  // by the table's key
  std::set<std::string> done;
  std::map<std::string, std::string> stopped;  // table key -> why
  // The parts the last run that got to its end left unconverted; none: no
  // run got to its end.
  std::optional<std::set<std::string>> left;
  // The same of the end entry before that one: the parts that run set out
  // to convert. None: it was the first run to get to its end.
  std::optional<std::set<std::string>> leftBefore;
  size_t whole = 0;  // bytes of the whole lines; a cut line follows them
  size_t size = 0;

  // Whether `part` (kOfficePart, or a firm's prefix "dorv3\") is among the
  // parts left; every part is when no run got to its end.
  bool leftUnconverted(std::string_view part) const;
  // The same by the end entry before the last.
  bool leftUnconvertedBefore(std::string_view part) const;
};

class Journal {
 public:
  static bool exists();

  // The journal's contents, read without changing anything; none when there
  // is no journal.
  static std::optional<JournalContents> read();

  // Opens the journal, making it (durably, with its first line and the
  // "before" entries of the tables `listed` now) when there is none, and
  // reads its entries. A listed table whose file cannot be looked at any
  // more has no "before" entry. A journal that is not Current is a
  // Mismatch failure. A last line cut short is dropped, and a journal with
  // another name replaced by a copy of its own, before anything is written.
  static std::unique_ptr<Journal> open(const std::vector<ListedTable>& listed);

  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  const JournalContents& contents() const { return contents_; }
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

  // Records that the run stopped at `table` (`why`: a few words). Called
  // while a failure is being reported, so it reports nothing itself: false
  // when the entry could not be written (a later change to the table is
  // then taken as evidence of a conversion, which is the safe side).
  bool recordStopped(std::string_view table, std::string_view why);

  // Records, durably, that the run got to its end leaving `left` (parts as
  // above) unconverted; the waiting "done" entries go first.
  void recordEnd(const std::set<std::string>& left);

  // Deletes the file (durably): the conversion is finished.
  void remove();

  // The journal's spelling of a table name: lower case, "\" between
  // directories.
  static std::string key(std::string_view table);

  // The part of the office a table (by its key) belongs to: kOfficePart or
  // its firm's prefix ("dorv3\").
  static std::string partOf(std::string_view key);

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
  bool intact_ = true;  // false after a failed write: the file may end in part of a line
};

}  // namespace convert

#include "convert/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "convert/driver_names.h"
#include "convert/firm_tables.h"
#include "convert/journal.h"
#include "convert/listed_tables.h"
#include "convert/monthly_tables.h"
#include "platform/failure/failure.h"
#include "platform/fs/io.h"
#include "platform/fs/path.h"
#include "platform/runtime/strings.h"
#include "platform/table/dbf.h"
#include "platform/table/dbt.h"
#include "text/run_variables.h"

namespace convert {

namespace {

namespace io = platform::fs::io;
using platform::Failure;
using platform::FailureKind;
using platform::table::OpenMode;
using platform::table::Table;

// What to do, at the end of the texts that find a conversion unfinished.
constexpr std::string_view kPutBackOrRestore =
    "Usu~n przyczyn~e b~l~edu. Je~sli usuni~eto konwersja.jrn, katalog konwersja.tmp lub zbiory *.new obok "
    "tabel, przywr~o~c je i uruchom program ponownie. Albo odtw~orz z kopii zrobionej przed konwersj~a ca~l~a "
    "instalacj~e, usu~n konwersja.jrn, katalog konwersja.tmp i zbiory *.new obok tabel i uruchom program "
    "ponownie";
// And at the end of those that find a journal that is not this conversion's.
constexpr std::string_view kRestore =
    "Odtw~orz z kopii zrobionej przed konwersj~a ca~l~a instalacj~e i usu~n konwersja.jrn oraz katalog "
    "konwersja.tmp";

constexpr std::string_view kNotItsFiles =
    "dziennik konwersji konwersja.jrn nie pasuje do danych: to nie jest zbi~or, kt~ory konwersja postawi~la "
    "na miejscu tej tabeli. ";
constexpr std::string_view kChangedSince =
    "tabela zosta~la zmieniona po rozpocz~eciu konwersji, a dziennik konwersji konwersja.jrn jej nie "
    "wymienia: mog~la ju~z zosta~c przekszta~lcona. ";
constexpr std::string_view kUnreadable = "dziennika konwersji konwersja.jrn nie mo~zna odczyta~c (";
constexpr std::string_view kUnreadableEnd = ") i nie wiadomo, kt~ore tabele ju~z przekszta~lcono. ";
constexpr std::string_view kNoEnd =
    "polli.mem zapisuje ju~z stron~e kodow~a 852, a dziennik konwersji konwersja.jrn nie zapisuje, ~ze "
    "konwersja dosz~la do ko~nca: to starsza kopia dziennika. ";
constexpr std::string_view kSparesWithoutTables =
    "w katalogu konwersja.tmp s~a zbiory tabel ju~z przekszta~lconych, a dziennik konwersji konwersja.jrn "
    "nie wymienia ~zadnej tabeli. ";
constexpr std::string_view kSparesWithoutJournal =
    "w katalogu konwersja.tmp s~a zbiory tabel ju~z przekszta~lconych, a nie ma dziennika konwersji "
    "konwersja.jrn: konwersja nie zosta~la zako~nczona. ";
constexpr std::string_view kNewFileWithoutJournal =
    "obok tabeli jest nowy zbi~or konwersji, a nie ma dziennika konwersji konwersja.jrn: konwersja nie "
    "zosta~la zako~nczona. ";
constexpr std::string_view kOtherInstallation =
    "dziennik konwersji konwersja.jrn nie opisuje tych zbior~ow: instalacj~e skopiowano lub przeniesiono na "
    "inny dysk po rozpocz~eciu konwersji (albo dziennik pochodzi z innej instalacji). ";
// What to do then.
constexpr std::string_view kRunWhereItBegan =
    "Uruchom program w katalogu, w kt~orym konwersj~e rozpocz~eto. Albo odtw~orz z kopii zrobionej przed "
    "konwersj~a ca~l~a instalacj~e, usu~n konwersja.jrn, katalog konwersja.tmp i zbiory *.new obok tabel i "
    "uruchom program ponownie";
constexpr std::string_view kOtherFormat =
    "dziennik konwersji konwersja.jrn ma nieznany format (zapisa~l go inny program lub inna wersja programu) "
    "i nie wiadomo, czy pasuje do danych. ";
constexpr std::string_view kJournalNotFile =
    "w miejscu dziennika konwersji konwersja.jrn jest katalog. ";
constexpr std::string_view kSpareNotDirectory =
    "w miejscu katalogu roboczego konwersji jest zbi~or. Usu~n go lub przenie~s w inne miejsce i uruchom "
    "program ponownie";

[[noreturn]] void refuse(std::string_view why, std::string_view whatToDo, const std::string& file) {
  platform::unhandled(Failure{FailureKind::Mismatch, std::string(why) + std::string(whatToDo), file});
}

bool holds(const std::string& path, const io::FileStamp& recorded) {
  io::FileStamp now;
  return io::stamp(path, now) && now == recorded;
}

// Whether the file at `path` (empty: none listed) may be taken as not
// written since the conversion began at `began`, by the stamp `before` it
// had then (none: there was no such file). It may when it is the same file
// (inode, size and time of change), or when its time of change lies before
// the beginning: a copy put back that kept its time, which nothing the
// conversion writes has. A time at or after the beginning is only compared
// with the stamp, never taken for a clock: a time ahead of the clock, or
// one that a coarse clock shares with the beginning, stays the same while
// nobody writes the file. `looked`: its stamp as the listing took it a
// moment before, when it did.
bool notWrittenSince(const std::string& path, const std::optional<io::FileStamp>& before, int64_t began,
                     const std::optional<io::FileStamp>& looked = std::nullopt) {
  io::FileStamp now;
  if (looked)
    now = *looked;
  else if (path.empty() || !io::stamp(path, now))
    return !before;
  return now.modified < began ||
         (before && now.inode == before->inode && now.size == before->size && now.modified == before->modified);
}

// The file of a listed table written since the conversion began; null
// when neither was.
const std::string* changedSinceBeginning(const ListedTable& t, const JournalContents& j) {
  const auto it = j.before.find(t.key);
  const RecordedFiles* before = it == j.before.end() ? nullptr : &it->second;
  if (!notWrittenSince(t.table, before ? std::optional(before->table) : std::nullopt, j.began, t.stamp))
    return &t.table;
  if (!notWrittenSince(t.memo, before ? before->memo : std::nullopt, j.began))
    return t.memo.empty() ? &t.table : &t.memo;
  return nullptr;
}

// Calls `fn` with every record of `name` that the loops of the run walk
// (deleted ones are passed over as there), the table opened read-only;
// none when the table is not there. False, having called nothing, while
// another program holds it. A damaged table fails here, naming it.
template <typename Fn>
bool eachWalkedRecord(const std::string& name, Fn fn) {
  if (!platform::fs::isFile(name + ".dbf")) return true;
  std::unique_ptr<Table> t;
  try {
    t = Table::open(name, OpenMode::ReadOnly);
  } catch (const platform::table::SharingConflict&) {
    return false;
  }
  for (t->goTop(); !t->eof(); t->skip()) fn(*t);
  return true;
}

// Whether the run converts a listed table (by its key): every office-wide
// table; of the firms the firm list's records name, the firm's tables and
// the monthly tables of the months its month list's records name. The
// lists are read only when asked, which is when a table was written since
// the conversion began; one that cannot be read for another program
// holding it counts every table it would name.
class RunConverts {
 public:
  bool operator()(const std::string& key) {
    const std::string part = Journal::partOf(key);
    if (part == kOfficePart) return true;
    if (!firmsRead_) {
      firmsRead_ = true;
      everyFirm_ = !eachWalkedRecord(std::string(kFirmList), [&](const Table& t) {
        firms_.insert(Journal::key(firmPrefix(static_cast<long long>(t.number(kFirmListNumberField)))));
      });
    }
    if (!everyFirm_ && !firms_.count(part)) return false;
    const std::string_view base = std::string_view(key).substr(part.size());
    for (const TableSpec& row : firmTables())
      if (Journal::key(row.name) == base) return true;
    auto [months, first] = months_.try_emplace(part);
    if (first) {
      MonthTables& m = months->second;
      m.every = !eachWalkedRecord(part + std::string(kMonthList), [&](const Table& t) {
        const std::string month = monthCode(t.text(kMonthField));
        for (const MonthlyFamily& family : monthlyFamilies())
          m.keys.insert(Journal::key(part + std::string(family.prefix) + month));
      });
    }
    return months->second.every || months->second.keys.count(key) != 0;
  }

 private:
  struct MonthTables {
    std::set<std::string> keys;
    bool every = false;
  };
  std::set<std::string> firms_;
  bool firmsRead_ = false, everyFirm_ = false;
  std::map<std::string, MonthTables> months_;  // by firm prefix
};

// Whether the spare folder holds a file: spares are plain files, and only
// a real directory is the spare folder (never one reached through a
// symbolic link, which the run does not use).
bool sparesThere() {
  const int fd = io::openFile(platform::fs::resolve(kSpareDirectory), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return false;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    io::closeFile(fd);
    return false;
  }
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    struct stat st;
    if (e->d_type == DT_REG ||
        (e->d_type == DT_UNKNOWN && ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// Without a journal: refused when anything of an earlier conversion is
// there.
void checkFreshStart(const std::vector<ListedTable>& listed) {
  if (sparesThere()) refuse(kSparesWithoutJournal, kPutBackOrRestore, platform::fs::resolve(kSpareDirectory));
  for (const ListedTable& t : listed)
    if (!t.newFiles.empty()) refuse(kNewFileWithoutJournal, kPutBackOrRestore, t.newFiles.front());
}

// The extensions of the files the run writes whole beside their names.
constexpr std::string_view kWrittenBeside[] = {".dbf", ".dbt", ".ntx", ".mem", ".jrn"};
// What earlier versions wrote a variable file under: its name and six
// letters or digits.
constexpr std::string_view kVariableFiles[] = {"polli.mem.", "wersja.mem."};
constexpr size_t kUniqueLetters = 6;

bool endsWithIgnoringCase(std::string_view name, std::string_view end) {
  return name.size() >= end.size() && platform::runtime::lower(name.substr(name.size() - end.size())) == end;
}

// Whether `name` is one of the files removeLeftBehind() removes from a
// directory (`working`: the working directory).
bool leftBehind(std::string_view name, bool working) {
  constexpr std::string_view kBeside = ".new";
  if (name.size() > 1 + kBeside.size() && name[0] == '.' && endsWithIgnoringCase(name, kBeside)) {
    const std::string_view target = name.substr(1, name.size() - 1 - kBeside.size());
    for (std::string_view ext : kWrittenBeside)
      if (endsWithIgnoringCase(target, ext)) return true;
  }
  if (!working) return false;
  for (std::string_view file : kVariableFiles) {
    if (name.size() != file.size() + kUniqueLetters || !endsWithIgnoringCase(name.substr(0, file.size()), file))
      continue;
    bool unique = true;
    for (char c : name.substr(file.size())) unique = unique && std::isalnum(static_cast<unsigned char>(c));
    if (unique) return true;
  }
  return false;
}

}  // namespace

void removeLeftBehind() {
  for (const std::string& dir : officeDirectories()) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) continue;
    std::vector<std::string> found;
    while (dirent* e = ::readdir(d))
      if (leftBehind(e->d_name, dir.empty())) found.push_back(dir + e->d_name);
    ::closedir(d);
    for (const std::string& path : found) {
      struct stat st;
      // Only a plain file: a directory of that name is not ours.
      if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) io::unlink(path);
    }
  }
}

std::vector<ListedTable> checkLeftovers(Listing how) {
  const bool journal = Journal::exists();
  const bool mazovia = text::vars::pol1() == kMazovia;
  if (!journal && platform::fs::exists(kJournalFile))
    refuse(kJournalNotFile, kRestore, platform::fs::resolve(kJournalFile));
  if (!journal && !mazovia) return {};  // the run converts nothing

  if (platform::fs::exists(kSpareDirectory) && !platform::fs::isDirectory(kSpareDirectory))
    platform::unhandled(Failure{FailureKind::Open, std::string(kSpareNotDirectory),
                                platform::fs::resolve(kSpareDirectory)});
  // Without a journal only the new files beside the tables are looked for.
  std::vector<ListedTable> listed = listedTables(journal ? Listing::ByFiles : how);
  if (!journal) {
    checkFreshStart(listed);
    return listed;
  }

  const JournalContents j = *Journal::read();
  const std::string journalPath = platform::fs::resolve(kJournalFile);
  switch (j.format) {
    case JournalContents::Format::Other:
      refuse(kOtherFormat, kRestore, journalPath);
    case JournalContents::Format::Unreadable:
      refuse(std::string(kUnreadable) + j.damage + std::string(kUnreadableEnd), kPutBackOrRestore, journalPath);
    case JournalContents::Format::Current:
      break;
  }
  if (!(j.installation == Installation::here())) refuse(kOtherInstallation, kRunWhereItBegan, journalPath);
  // "polli.mem" is written at the end of a run, after its end entry.
  if (!mazovia && !j.left) refuse(kNoEnd, kPutBackOrRestore, journalPath);
  // Without the end entry every part is looked at. After it, the parts that
  // run left; and when it left none, the parts it converted: nothing handed
  // the office back between its end entry and its journal's removal, so a
  // table changed there (put back from a backup) is refused, not left in
  // Mazovia. A run that left parts said so, and the parts it converted may
  // be in use until the next run.
  auto lookedAt = [&](const std::string& key) {
    const std::string part = Journal::partOf(key);
    return mazovia || j.leftUnconverted(part) || (j.left->empty() && j.leftUnconvertedBefore(part));
  };

  // A table is recorded done only after its intent.
  for (const std::string& table : j.done)
    if (!j.intended.count(table)) refuse(kNotItsFiles, kPutBackOrRestore, platform::fs::resolve(table + ".dbf"));
  // A table's files as the listing spells them: no look-up per name.
  std::unordered_map<std::string_view, const ListedTable*> byKey;
  for (const ListedTable& t : listed) byKey.emplace(t.key, &t);
  auto filesOf = [&](const std::string& key) {
    auto it = byKey.find(key);
    if (it == byKey.end()) return TableFiles::of(platform::fs::resolve(key + ".dbf"));
    const ListedTable& t = *it->second;
    return TableFiles::of(t.table, t.memo.empty() ? platform::table::memoFileFor(t.table) : t.memo);
  };
  for (const auto& [table, files] : j.intended) {
    if (!lookedAt(table)) continue;
    const TableFiles paths = filesOf(table);
    // Done: the new files have the table's names. An intent only: the
    // renames may not have happened, the memo file's first.
    const bool done = j.done.count(table) != 0;
    if (!holds(paths.table, files.table) && (done || !holds(paths.newTable, files.table)))
      refuse(kNotItsFiles, kPutBackOrRestore, paths.table);
    if (files.memo && !holds(paths.memo, *files.memo) && (done || !holds(paths.newMemo, *files.memo)))
      refuse(kNotItsFiles, kPutBackOrRestore, paths.memo);
  }
  RunConverts converted;
  for (const ListedTable& t : listed) {
    if (j.intended.count(t.key) || j.stopped.count(t.key) || !lookedAt(t.key)) continue;
    if (const std::string* file = changedSinceBeginning(t, j); file && converted(t.key))
      refuse(kChangedSince, kPutBackOrRestore, *file);
  }
  if (j.intended.empty() && sparesThere())
    refuse(kSparesWithoutTables, kPutBackOrRestore, platform::fs::resolve(kSpareDirectory));
  return listed;
}

}  // namespace convert

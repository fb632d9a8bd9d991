#include "convert/leftovers.h"

#include <string>

#include "convert/driver_names.h"
#include "convert/journal.h"
#include "platform/failure/failure.h"
#include "platform/fs/io.h"
#include "platform/fs/path.h"
#include "text/run_variables.h"

namespace convert {

namespace {

namespace io = platform::fs::io;
using platform::Failure;
using platform::FailureKind;

// What to do, at the end of each text below.
constexpr std::string_view kRestore =
    "Odtw~orz z kopii zrobionej przed konwersj~a ca~l~a instalacj~e i usu~n konwersja.jrn oraz katalog "
    "konwersja.tmp";
constexpr std::string_view kOrPutBack = " albo przywr~o~c zbiory, kt~ore zapisa~la konwersja";

constexpr std::string_view kNotItsFiles =
    "dziennik konwersji konwersja.jrn nie pasuje do danych: to nie jest zbi~or, kt~ory konwersja postawi~la "
    "na miejscu tej tabeli. ";
constexpr std::string_view kOtherInstallation =
    "dziennik konwersji konwersja.jrn pochodzi z innej instalacji i nie pasuje do danych. ";
constexpr std::string_view kOtherFormat =
    "dziennik konwersji konwersja.jrn ma nieznany format (zapisa~l go inny program lub inna wersja programu) "
    "i nie wiadomo, czy pasuje do danych. ";
constexpr std::string_view kSpareNotDirectory =
    "w miejscu katalogu roboczego konwersji jest zbi~or. Usu~n go lub przenie~s w inne miejsce i uruchom "
    "program ponownie";

[[noreturn]] void refuse(std::string_view why, bool putBack, const std::string& file) {
  std::string what = std::string(why) + std::string(kRestore);
  if (putBack) what += kOrPutBack;
  platform::unhandled(Failure{FailureKind::Mismatch, what, file});
}

bool holds(const std::string& path, const io::FileStamp& recorded) {
  io::FileStamp now;
  return io::stamp(path, now) && now == recorded;
}

}  // namespace

void checkLeftovers() {
  const bool journal = Journal::exists();
  const bool mazovia = text::vars::pol1() == kMazovia;
  if (!journal && !mazovia) return;  // the run converts nothing

  if (platform::fs::exists(kSpareDirectory) && !platform::fs::isDirectory(kSpareDirectory))
    platform::unhandled(Failure{FailureKind::Open, std::string(kSpareNotDirectory),
                                platform::fs::resolve(kSpareDirectory)});
  if (!journal) return;

  const JournalContents j = *Journal::read();
  const std::string journalPath = platform::fs::resolve(kJournalFile);
  switch (j.format) {
    case JournalContents::Format::Other:
      refuse(kOtherFormat, false, journalPath);
    case JournalContents::Format::Blank:
      if (!mazovia) refuse(kOtherInstallation, false, journalPath);
      return;
    case JournalContents::Format::Current:
      break;
  }
  if (!(j.installation == Installation::here())) refuse(kOtherInstallation, false, journalPath);

  // A table is recorded done only after its intent.
  for (const std::string& table : j.done)
    if (!j.intended.count(table)) refuse(kNotItsFiles, false, platform::fs::resolve(table + ".dbf"));
  for (const auto& [table, files] : j.intended) {
    const TableFiles paths = TableFiles::of(platform::fs::resolve(table + ".dbf"));
    // Done: the new files have the table's names. An intent only: the
    // renames may not have happened, the memo file's first.
    const bool done = j.done.count(table) != 0;
    if (!holds(paths.table, files.table) && (done || !holds(paths.newTable, files.table)))
      refuse(kNotItsFiles, true, paths.table);
    if (files.memo && !holds(paths.memo, *files.memo) && (done || !holds(paths.newMemo, *files.memo)))
      refuse(kNotItsFiles, true, paths.memo);
  }
}

}  // namespace convert

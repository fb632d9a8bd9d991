#include "convert/table_conversion.h"

#include <cassert>
#include <cstring>
#include <memory>

#include "convert/conversion_run.h"
#include "convert/fault_hook.h"
#include "convert/index_keys.h"
#include "convert/journal.h"
#include "convert/maz2lat.h"
#include "convert/table_state.h"
#include "platform/table/dbf.h"
#include "platform/fs/durable.h"
#include "platform/fs/path.h"
#include "platform/table/rewrite.h"
#include "platform/table/settings.h"
#include "platform/table/value.h"
#include "platform/table/workarea.h"
#include "screen/failure_codes.h"
#include "screen/guarded.h"
#include "screen/open.h"
#include "text/textcode.h"

namespace convert {

namespace table = platform::table;
using testing::Point;

namespace {

constexpr int kOldPage = 1;  // Mazovia
constexpr int kNewPage = 2;  // code page 852

// The text of `len` bytes at `p` converted in place; returns its new length.
size_t convertText(char* p, size_t len, bool coded) {
  if (coded) text::outkodh({p, len}, kOldPage, p);
  size_t n = maz2lat({p, len}, {p, len});
  if (coded) text::inkodh({p, n}, kNewPage, p);
  return n;
}

std::vector<IndexJob> indexJobs(std::span<const IndexSpec> rows, std::string_view prefix,
                                std::string_view suffix = {}) {
  std::vector<IndexJob> jobs;
  jobs.reserve(rows.size());
  for (const IndexSpec& s : rows) jobs.push_back({std::string(prefix) + std::string(s.file) + std::string(suffix), s.key});
  return jobs;
}

}  // namespace

TableJob officeJob(const TableSpec& row) { return firmJob(row, ""); }

TableJob firmJob(const TableSpec& row, std::string_view prefix) {
  TableJob job;
  job.name = std::string(prefix) + std::string(row.name);
  job.alias = row.aliasOrName();
  job.lock = row.lock;
  job.refusedOpen = row.refusedOpen;
  job.fields = row.fields;
  job.indexes = indexJobs(row.indexes, prefix);
  return job;
}

TableJob monthlyJob(const MonthlyFamily& family, std::string_view prefix, const std::string& month) {
  TableJob job;
  job.name = std::string(prefix) + std::string(family.prefix) + month;
  job.refusedOpen = 0;  // the month's table held and Exit chosen
  job.fields = family.fields;
  job.indexes = indexJobs(family.indexes, prefix, month);
  return job;
}

// ---------------------------------------------------------------------------
// The record pass.

RecordConverter::RecordConverter(const table::RecordLayout& layout, std::span<const ConvField> fields)
    : skipDeleted_(table::settings().hideDeleted) {
  for (const ConvField& f : fields) {
    int i = layout.find(f.name);
    if (i < 0) continue;  // an older table without this field
    const table::Field& field = layout.fields()[i];
    if (field.type != 'C' && field.type != 'M') continue;  // holds no text
    steps_.push_back({field.offset, field.length, f.coded, field.type == 'M'});
    hasMemo_ = hasMemo_ || field.type == 'M';
  }
}

void RecordConverter::convert(char* records, uint32_t n, uint32_t length, table::TableRewrite* memo) const {
  for (uint32_t r = 0; r < n; ++r) {
    char* rec = records + static_cast<size_t>(r) * length;
    if (skipDeleted_ && rec[0] == '*') continue;  // hidden, as the run's settings say
    for (const Step& s : steps_) {
      char* p = rec + s.offset;
      if (!s.memo) {
        size_t used = convertText(p, s.length, s.coded);
        std::memset(p + used, ' ', s.length - used);
        continue;
      }
      std::string text = memo->readMemo({p, s.length});
      text.resize(convertText(text.data(), text.size(), s.coded));
      table::encodeMemoBlock(memo->writeMemo(text), p, s.length);
    }
    reach(Point::RecordConverted);
  }
}

// ---------------------------------------------------------------------------
// The per-table conversion.

namespace {

// Opens the table of `job` exclusively in the current work area and locks
// it when asked, or records that the run stopped at it and leaves the
// guarded sequence.
table::Table& openTable(ConversionRun& run, const TableJob& job) {
  if (!screen::otworz(job.name, job.alias, screen::kExclusive, screen::kRetrySeconds)) {
    run.stoppedAt(job.name, "not opened");
    screen::leave(job.refusedOpen);
  }
  if (job.lock && !screen::blokzb(screen::kRetrySeconds)) {
    run.stoppedAt(job.name, "not locked");
    screen::leave(screen::kFailExit);
  }
  return table::current();
}

// The run's table being converted, for the length of one conversion.
class Converting {
 public:
  Converting(ConversionRun& run, std::string_view table) : run_(run) { run_.setCurrent(table); }
  ~Converting() { run_.setCurrent({}); }
  Converting(const Converting&) = delete;
  Converting& operator=(const Converting&) = delete;

 private:
  ConversionRun& run_;
};

// The new files of a held table, complete on disk (and recorded with an
// intent in the driver's run), put in place: they replace the old files,
// the index files are rebuilt, and the table is released.
void putInPlace(ConversionRun& run, HeldTable& held) {
  Journal* journal = run.journal();
  assert(held.state == (journal ? TableState::IntentRecorded : TableState::WrittenBeside));
  held.rewrite->replace([] { reach(Point::MemoReplaced); });
  if (auto placed = held.rewrite->newTableIdentity()) run.takeFile(*placed);
  held.state = TableState::PutInPlace;
  run.wrote(held.rewrite->directory());
  reach(Point::TableReplaced);
  // Under a journal the index files are written over in place, unflushed:
  // the journal has them built again after a crash, and the driver flushes
  // the file system before the journal's end entry. Without one each is
  // replaced durably.
  held.keys->write(journal ? table::IndexWrite::OverwriteUnflushed : table::IndexWrite::Replace);
  if (journal)
    journal->recordDoneLater(held.name, held.rewrite->directory());
  else
    platform::fs::durable::syncDirectory(held.rewrite->directory());  // nothing records it: the renames reach the disk now
  held.state = TableState::Done;
  // The old table (no longer under its name) is closed first, so that the
  // new one stays held until the very end.
  if (held.area >= 0) table::closeArea(held.area);
  held.rewrite.reset();
  held.keys.reset();
  reach(Point::TableClosed);
}

}  // namespace

void replaceConverted(ConversionRun& run) {
  std::vector<HeldTable> group = run.takeGroup();
  if (group.empty()) return;
  Journal* journal = run.journal();

  std::vector<table::TableRewrite*> rewrites;
  for (HeldTable& held : group) {
    assert(held.state == TableState::Untouched);
    rewrites.push_back(held.rewrite.get());
  }
  // The new files of every table on disk; then their intents, in one entry
  // write (with the "done" entries of the group before, whose replacements
  // this same flush took to the disk). An intent names the new files, as
  // complete, so that a later run can tell them from other copies.
  table::TableRewrite::flush(rewrites);
  for (HeldTable& held : group) {
    held.state = TableState::WrittenBeside;
    reach(Point::TableWritten);
  }
  if (journal) {
    std::vector<Journal::Intent> intents;
    intents.reserve(group.size());
    for (const HeldTable& held : group) {
      const table::TableRewrite& r = *held.rewrite;
      const TableFiles files{r.tablePath(), r.memoPath(), r.newTablePath(), r.newMemoPath()};
      intents.push_back({held.name, stampNewFiles(files, r.layout().hasMemo())});
    }
    journal->recordIntents(intents, group.front().rewrite->directory());
    for (HeldTable& held : group) {
      held.state = TableState::IntentRecorded;
      reach(Point::IntentRecorded);
    }
  }
  for (HeldTable& held : group) putInPlace(run, held);
}

void convertTable(ConversionRun& run, const TableJob& job) {
  // A table the lists name again was taken up at its first naming. A name
  // of a file the group holds (a hard link, a table reached through a link)
  // waits for the group to be put in place: its open would wait for the
  // run's own hold. A name that leads to a table file the run converted
  // (through a link) gets its index files only, as a table found done.
  // The one name of its file (as the listing found it) is neither: its
  // name is not looked up for that.
  if (run.took(job.name)) return;
  std::optional<platform::fs::FileIdentity> file;
  if (!run.onlyName(job.name)) file = platform::fs::identityOf(job.name + ".dbf");
  if (file && run.holdsFile(*file)) {
    replaceConverted(run);
    file = platform::fs::identityOf(job.name + ".dbf");
  }
  const bool converted = file && run.tookFile(*file);

  const Converting converting(run, job.name);
  table::Table* t = &openTable(run, job);
  const int area = table::currentArea();

  FoundTable found = converted ? FoundTable{TableState::Done, nullptr} : findTableState(run, job.name, *t);
  if (found.state == TableState::PutInPlace || found.state == TableState::Done) {
    run.take(job.name);
    run.takeFile(t->fileIdentity());  // another name of it may come, not looked up
  }
  switch (found.state) {
    case TableState::PutInPlace:
      // Its new files replaced the old ones; its "done" entry waits, as a
      // table put in place by this run does, until its directory is flushed
      // with those of the others (journal.h).
      run.journal()->recordDoneLater(job.name, platform::fs::durable::directoryOf(t->path()));
      [[fallthrough]];
    case TableState::Done:
      // The table open here is the new one: only its index files are built,
      // unflushed like those of the tables this run puts in place (the
      // journal has them built again after a crash, and the driver flushes
      // them before the end entry, with every disk the run wrote on).
      // Without a journal each is replaced durably, as putInPlace does.
      run.wrote(platform::fs::durable::directoryOf(t->path()));
      for (const IndexJob& x : job.indexes)
        t->buildIndex(indexFile(x, job.files, t->path()), x.key,
                      run.journal() ? table::IndexWrite::OverwriteUnflushed : table::IndexWrite::Replace);
      table::closeArea(area);
      reach(Point::TableClosed);
      return;

    case TableState::IntentRecorded: {
      // Complete new files whose replacement was cut short: their keys read
      // from them, and put in place (the table stays open in its area until
      // then).
      run.take(job.name);
      HeldTable held{job.name, std::move(found.resumed),
                     std::make_unique<IndexKeys>(t->layout(), job.indexes, job.files, t->path()), area, found.state, file};
      held.keys->reserve(held.rewrite->recordCount());
      const uint32_t length = held.rewrite->recordLength();
      held.rewrite->scan([&](char* records, uint32_t first, uint32_t n) { held.keys->add(records, first, n, length); });
      putInPlace(run, held);
      return;
    }

    case TableState::WrittenBeside:  // on disk the same as Untouched
    case TableState::Untouched:
      break;
  }

  // New files left by a pass that never completed are of no use: the new
  // ones are written over them. The rewrite takes the table over from its
  // work area, the open's checks and lock with it, and holds it until it is
  // put in place (after the return, in the driver's run).
  auto keys = std::make_unique<IndexKeys>(t->layout(), job.indexes, job.files, t->path());
  RecordConverter converter(t->layout(), job.fields);
  std::unique_ptr<table::TableRewrite> rewrite = table::TableRewrite::takeOver(*t, run.spares());
  table::closeArea(area);
  keys->reserve(rewrite->recordCount());
  const uint32_t length = rewrite->recordLength();
  table::TableRewrite* memo = rewrite.get();
  rewrite->pass([&](char* records, uint32_t first, uint32_t n) {
    converter.convert(records, n, length, memo);
    keys->add(records, first, n, length);
  });
  if (run.hold({job.name, std::move(rewrite), std::move(keys), -1, TableState::Untouched, file}))
    replaceConverted(run);
}

}  // namespace convert

#include "convert/table_conversion.h"

#include <cstring>
#include <memory>

#include "convert/directory_files.h"
#include "convert/failure_codes.h"
#include "convert/fault_hook.h"
#include "convert/guarded.h"
#include "convert/journal.h"
#include "convert/maz2lat.h"
#include "convert/run_state.h"
#include "platform/fs/path.h"
#include "platform/table/dbf.h"
#include "platform/fs/durable.h"
#include "platform/table/key_expr.h"
#include "platform/table/ntx.h"
#include "platform/table/rewrite.h"
#include "platform/table/settings.h"
#include "platform/table/value.h"
#include "platform/table/workarea.h"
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

std::string indexFile(const IndexJob& job, DirectoryFiles* files);

// The keys of a table's index files, gathered in one pass over its records
// and written afterwards in the order of the list. The key texts are
// compiled before anything is converted, so that a key text the table
// cannot evaluate stops the conversion before it changes anything.
class IndexKeys {
 public:
  IndexKeys(const table::RecordLayout& layout, const std::vector<IndexJob>& jobs, DirectoryFiles* files) {
    for (const IndexJob& job : jobs) {
      std::string file = platform::fs::withDefaultExtension(job.file, ".ntx");
      table::KeyExpression expr = table::KeyExpression::compile(job.key, layout, file);
      uint16_t size = expr.keySize();
      indexes_.push_back({std::move(file), job.key, std::move(expr), table::NtxKeys(size)});
    }
    // Only once every key text compiles: the listing may make index files.
    for (size_t i = 0; i < jobs.size(); ++i) indexes_[i].file = indexFile(jobs[i], files);
  }

  void reserve(uint32_t count) {
    for (Index& x : indexes_) x.keys.reserve(count);
  }

  // Every record has a key, deleted ones included.
  void add(const char* records, uint32_t first, uint32_t n, uint32_t length) {
    for (Index& x : indexes_)
      for (uint32_t i = 0; i < n; ++i) x.expr.evaluate(records + static_cast<size_t>(i) * length, x.keys.add(first + i));
  }

  void write() const {
    for (const Index& x : indexes_) table::buildNtx(x.file, x.key, x.expr.keySize(), x.expr.decimals(), x.keys);
  }

 private:
  struct Index {
    std::string file;
    std::string_view key;
    table::KeyExpression expr;
    table::NtxKeys keys;
  };
  std::vector<Index> indexes_;
};

// The name of an index file for the engine: spelt as in its directory's
// listing when there is one (no look-up without regard to case then).
std::string indexFile(const IndexJob& job, DirectoryFiles* files) {
  std::string file = platform::fs::withDefaultExtension(job.file, ".ntx");
  return files ? files->indexFile(file) : file;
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

TableJob monthlyJob(const MonthlyFamily& family, std::string_view prefix, std::string_view yy,
                    std::string_view mm) {
  std::string month = std::string(yy) + std::string(mm);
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
      std::string text = memo->readMemo(table::decodeMemoBlock({p, s.length}));
      text.resize(convertText(text.data(), text.size(), s.coded));
      table::encodeMemoBlock(memo->writeMemo(text), p, s.length);
    }
    reach(Point::RecordConverted);
  }
}

// ---------------------------------------------------------------------------
// The per-table conversion.

namespace {

// Tables of the driver's run converted into complete new files and held,
// waiting to be put in place together: one flush of the file system and one
// journal write for all of them instead of several for each. Each stays
// held (its rewrite holds the old table's exclusive open lock) until its new
// files have replaced the old ones and its index files are rebuilt.
struct Pending {
  std::string name;
  std::unique_ptr<table::TableRewrite> rewrite;
  std::unique_ptr<IndexKeys> keys;
};

// Bounds of one group: open files (about four a table) and bytes written
// but not yet flushed. The keys of a group stay in memory until it is put
// in place; a table's keys are a fraction of its records.
constexpr size_t kGroupTables = 100;
constexpr uint64_t kGroupBytes = 64u << 20;

std::vector<Pending> g_pending;
uint64_t g_pendingBytes = 0;

void hold(Pending p) {
  g_pendingBytes += static_cast<uint64_t>(p.rewrite->recordCount()) * p.rewrite->recordLength();
  g_pending.push_back(std::move(p));
  if (g_pending.size() >= kGroupTables || g_pendingBytes >= kGroupBytes) replaceConverted();
}

}  // namespace

void replaceConverted() {
  if (g_pending.empty()) return;
  Journal* journal = run::journal();
  std::vector<Pending> group = std::move(g_pending);
  g_pending.clear();
  g_pendingBytes = 0;

  std::vector<table::TableRewrite*> rewrites;
  std::vector<std::string> names;
  for (Pending& p : group) {
    rewrites.push_back(p.rewrite.get());
    names.push_back(p.name);
  }
  // The new files of every table on disk; then their intents, in one entry
  // write (with the "done" entries of the group before, whose replacements
  // this same flush took to the disk).
  table::TableRewrite::flush(rewrites);
  for (size_t i = 0; i < group.size(); ++i) reach(Point::TableWritten);
  journal->recordIntents(names, group.front().rewrite->directory());
  for (size_t i = 0; i < group.size(); ++i) reach(Point::IntentRecorded);

  for (Pending& p : group) {
    p.rewrite->replace([] { reach(Point::MemoReplaced); });
    reach(Point::TableReplaced);
    p.keys->write();
    journal->recordDoneLater(p.name, p.rewrite->directory());
    p.rewrite.reset();  // the table is no longer held
    p.keys.reset();
    reach(Point::TableClosed);
  }
}

void dropConverted() {
  g_pending.clear();
  g_pendingBytes = 0;
}

void convertTable(const TableJob& job) {
  if (!screen::otworz(job.name, job.alias, screen::kExclusive, screen::kRetrySeconds)) leave(job.refusedOpen);
  if (job.lock && !screen::blokzb(screen::kRetrySeconds)) leave(kFailExit);

  Journal* journal = run::journal();
  const int area = table::currentArea();
  table::Table* t = &table::current();

  // A table converted before: the one open here is the new one.
  bool converted = journal && journal->done(job.name);
  std::unique_ptr<table::TableRewrite> rewrite;
  if (!converted && journal && journal->intended(job.name)) {
    rewrite = table::TableRewrite::resume(*t);
    if (!rewrite) {  // its new files had replaced the old ones already
      platform::fs::durable::syncDirectory(platform::fs::durable::directoryOf(t->path()));
      journal->recordDone(job.name);
      reach(Point::TableDone);
      converted = true;
    }
  }
  if (converted) {
    for (const IndexJob& x : job.indexes) t->buildIndex(indexFile(x, job.files), x.key);
    table::closeArea(area);
    reach(Point::TableClosed);
    return;
  }

  if (rewrite) {
    // Complete new files whose replacement was cut short: put them in place.
    IndexKeys keys(t->layout(), job.indexes, job.files);
    keys.reserve(rewrite->recordCount());
    const uint32_t length = rewrite->recordLength();
    rewrite->scan([&](char* records, uint32_t first, uint32_t n) { keys.add(records, first, n, length); });
    rewrite->replace([] { reach(Point::MemoReplaced); });
    reach(Point::TableReplaced);
    keys.write();
    journal->recordDoneLater(job.name, rewrite->directory());
    table::closeArea(area);
    rewrite.reset();
    reach(Point::TableClosed);
    return;
  }

  // New files left by a pass that never completed are of no use: the new
  // ones are written over them.
  for (;;) {
    auto keys = std::make_unique<IndexKeys>(t->layout(), job.indexes, job.files);
    RecordConverter converter(t->layout(), job.fields);
    if (journal) {
      // The rewrite takes the table over from the work area and holds it
      // until the group it joins is put in place.
      rewrite = table::TableRewrite::begin(*t, [&] { table::closeArea(area); });
      if (!rewrite) {
        // Another user opened the table in the moment it changed hands: it
        // is opened again, as the first time.
        if (!screen::otworz(job.name, job.alias, screen::kExclusive, screen::kRetrySeconds)) leave(job.refusedOpen);
        if (job.lock && !screen::blokzb(screen::kRetrySeconds)) leave(kFailExit);
        t = &table::current();
        continue;
      }
    } else {
      rewrite = table::TableRewrite::begin(*t);
    }
    keys->reserve(rewrite->recordCount());
    const uint32_t length = rewrite->recordLength();
    table::TableRewrite* memo = rewrite.get();
    rewrite->pass([&](char* records, uint32_t first, uint32_t n) {
      converter.convert(records, n, length, memo);
      keys->add(records, first, n, length);
    });
    if (journal) {
      hold({job.name, std::move(rewrite), std::move(keys)});
      return;
    }
    // Outside the driver's run: the table is put in place at once.
    rewrite->flush();
    reach(Point::TableWritten);
    rewrite->replace([] { reach(Point::MemoReplaced); });
    reach(Point::TableReplaced);
    keys->write();
    platform::fs::durable::syncDirectory(rewrite->directory());
    // The old table (no longer under its name) is closed first, so that the
    // new one stays held until the very end.
    table::closeArea(area);
    rewrite.reset();
    reach(Point::TableClosed);
    return;
  }
}

}  // namespace convert

#include "convert/conversion_run.h"

#include "convert/index_keys.h"
#include "convert/journal.h"
#include "convert/listed_tables.h"
#include "platform/fs/io.h"

namespace convert {

namespace {

// Bounds of one group: the descriptors its tables hold (two a table, four
// with a memo file) within half of those the process may have open, a
// number of tables, record bytes written but not yet flushed, and the
// memory of the keys, which stay until the group is put in place. One flush
// of the file system serves a group: the larger it is, the more of the
// disk's work goes on while the next tables are converted instead of
// holding the run at a flush.
constexpr size_t kGroupTables = 1000;
constexpr uint64_t kGroupBytes = 64u << 20;
constexpr uint64_t kGroupKeyBytes = 16u << 20;

size_t descriptorsOf(const HeldTable& table) { return table.rewrite->layout().hasMemo() ? 4 : 2; }

}  // namespace

ConversionRun::ConversionRun() = default;

ConversionRun::ConversionRun(std::unique_ptr<Journal> journal, std::string spareDirectory)
    : journal_(std::move(journal)),
      spareDirectory_(std::move(spareDirectory)),
      groupDescriptors_(platform::fs::io::openFileLimit() / 2) {
  spares_.emplace(spareDirectory_);
}

ConversionRun::~ConversionRun() = default;

bool ConversionRun::hold(HeldTable table) {
  groupBytes_ += static_cast<uint64_t>(table.rewrite->recordCount()) * table.rewrite->recordLength();
  groupKeyBytes_ += table.keys->bytes();
  heldDescriptors_ += descriptorsOf(table);
  if (table.file) heldFiles_.insert(*table.file);
  take(table.name);
  group_.push_back(std::move(table));
  // Full when the next table might not find its descriptors.
  return !journal_ || group_.size() >= kGroupTables || groupBytes_ >= kGroupBytes ||
         groupKeyBytes_ >= kGroupKeyBytes || heldDescriptors_ + 4 > groupDescriptors_;
}

std::vector<HeldTable> ConversionRun::takeGroup() {
  std::vector<HeldTable> group = std::move(group_);
  group_.clear();
  groupBytes_ = 0;
  groupKeyBytes_ = 0;
  heldDescriptors_ = 0;
  heldFiles_.clear();
  return group;
}

bool ConversionRun::took(std::string_view table) const { return taken_.count(Journal::key(table)) != 0; }

void ConversionRun::take(std::string_view table) { taken_.insert(Journal::key(table)); }

void ConversionRun::knowOnlyNames(const std::vector<ListedTable>& listed) {
  for (const ListedTable& t : listed)
    if (t.onlyName) onlyNames_.insert(t.key);
}

bool ConversionRun::onlyName(std::string_view table) const { return onlyNames_.count(Journal::key(table)) != 0; }

void ConversionRun::leave(std::string_view part) { left_.insert(Journal::key(part)); }

bool ConversionRun::converts(std::string_view part) const {
  return !onlyLeft_ || !journal_ || journal_->contents().leftUnconverted(Journal::key(part));
}

void ConversionRun::stoppedAt(std::string_view table, std::string_view why) {
  if (journal_) journal_->recordStopped(table, why);
}

void ConversionRun::removeSpares() {
  spares_.reset();
  platform::table::SpareFiles::remove(spareDirectory_);
}

}  // namespace convert

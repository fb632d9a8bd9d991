#include "convert/conversion_run.h"

#include "convert/index_keys.h"
#include "convert/journal.h"

namespace convert {

namespace {

// Bounds of one group: open files (about four a table) and bytes written
// but not yet flushed. The keys of a group stay in memory until it is put
// in place; a table's keys are a fraction of its records.
constexpr size_t kGroupTables = 100;
constexpr uint64_t kGroupBytes = 64u << 20;

}  // namespace

ConversionRun::ConversionRun() = default;

ConversionRun::ConversionRun(std::unique_ptr<Journal> journal, std::string spareDirectory)
    : journal_(std::move(journal)), spareDirectory_(std::move(spareDirectory)) {
  spares_.emplace(spareDirectory_);
}

ConversionRun::~ConversionRun() = default;

bool ConversionRun::hold(HeldTable table) {
  groupBytes_ += static_cast<uint64_t>(table.rewrite->recordCount()) * table.rewrite->recordLength();
  group_.push_back(std::move(table));
  return !journal_ || group_.size() >= kGroupTables || groupBytes_ >= kGroupBytes;
}

std::vector<HeldTable> ConversionRun::takeGroup() {
  std::vector<HeldTable> group = std::move(group_);
  group_.clear();
  groupBytes_ = 0;
  return group;
}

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

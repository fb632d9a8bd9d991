#include "convert/table_state.h"

#include "convert/conversion_run.h"
#include "convert/journal.h"
#include "platform/table/rewrite.h"

namespace convert {

FoundTable findTableState(ConversionRun& run, std::string_view name, const platform::table::Table& table) {
  const Journal* journal = run.journal();
  if (!journal) return {TableState::Untouched, nullptr};
  if (journal->done(name)) return {TableState::Done, nullptr};
  if (!journal->intended(name)) return {TableState::Untouched, nullptr};
  // Its new files are complete: still beside the old ones, or gone because
  // they replaced them.
  auto resumed = platform::table::TableRewrite::resume(table, run.spares());
  if (!resumed) return {TableState::PutInPlace, nullptr};
  return {TableState::IntentRecorded, std::move(resumed)};
}

}  // namespace convert

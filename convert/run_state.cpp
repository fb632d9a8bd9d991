/*
 * Holds the run's journal and completeness flag in file globals: begin sets both, end clears only
 * the journal, so complete() stays readable afterwards.
 */
#include "convert/run_state.h"

namespace convert::run {
namespace {

Journal* g_journal = nullptr;
bool g_complete = true;

}  // namespace

Journal* journal() { return g_journal; }

void begin(Journal* journal) {
  g_journal = journal;
  g_complete = true;
}

void end() { g_journal = nullptr; }

void markIncomplete() { g_complete = false; }
bool complete() { return g_complete; }

}  // namespace convert::run

/*
 * Keeps one process-wide hook, which reach calls at each point when one is set; setHook swaps it.
 */
#include "convert/fault_hook.h"

namespace convert {
namespace {

testing::Hook g_hook = nullptr;

}  // namespace

testing::Hook testing::setHook(Hook hook) {
  Hook previous = g_hook;
  g_hook = hook;
  return previous;
}

void reach(testing::Point point) {
  if (g_hook) g_hook(point);
}

}  // namespace convert

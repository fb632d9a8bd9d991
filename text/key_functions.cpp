/*
 * Binds the key-evaluator names duzep and outkodp to the in-place text-code workers. Outkodp reads
 * its selector at each evaluation, not at registration.
 */
#include "text/key_functions.h"

#include <string_view>

#include "platform/table/key_expr.h"
#include "text/textcode.h"

namespace text {

void registerKeyFunctions() {
  platform::table::setKeyFunction("duzep", [](std::string_view in, char* out) { duzeh(in, out); });
  platform::table::setKeyFunction("outkodp",
                                  [](std::string_view in, char* out) { outkodh(in, defaultSelector(), out); });
}

}  // namespace text

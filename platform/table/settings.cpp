/*
 * Holds the single process-wide Settings, made on first call.
 */
#include "platform/table/settings.h"

namespace platform::table {

Settings& settings() {
  static Settings s;
  return s;
}

}  // namespace platform::table

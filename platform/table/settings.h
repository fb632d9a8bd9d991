// Settings of the table engine that change what a move or a seek does.
//
// The run sets both on at start-up and never changes them; they are plain
// process-wide values because every work area follows the same rules.
#pragma once

namespace platform::table {

struct Settings {
  bool hideDeleted = true;  // every move passes over records marked deleted
  bool softSeek = true;     // a seek that fails stops on the next greater key
};

Settings& settings();

}  // namespace platform::table

/*
 * Repeats one file copy, replacing a link at the target, and after each failure shows the failure
 * box with Retry, naming both files.
 */
#include "transfer/file_copy.h"

#include "platform/failure/failure.h"
#include "platform/fs/files.h"

namespace transfer {

void copyOrAsk(const std::string& from, const std::string& to) {
  while (!platform::fs::copyFile(from, to, platform::fs::BesideFile::Link::Replaced))
    platform::unhandled({platform::FailureKind::Write, "nie mo~zna skopiowa~c " + from + " do " + to, from},
                        {.retry = true});
}

}  // namespace transfer

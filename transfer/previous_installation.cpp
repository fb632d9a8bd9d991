/*
 * Reads KATBAZ1 without its trailing blanks and adds a closing backslash unless the name is empty
 * or already ends in a separator; the file system decides whether that directory is the working
 * one.
 */
#include "transfer/previous_installation.h"

#include "platform/fs/path.h"
#include "platform/memvar/store.h"
#include "platform/runtime/strings.h"

namespace transfer {

std::string previousInstallation() {
  std::string prefix = platform::runtime::rtrim(platform::memvar::get("KATBAZ1").text());
  if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/') prefix += '\\';
  return prefix;
}

bool previousInstallationIsHere() { return platform::fs::sameFile(previousInstallation(), ""); }

}  // namespace transfer

/*
 * Resolves the program name and stats it, following links, with an empty host path meaning the
 * working directory; device and inode form the identity.
 */
#include "platform/fs/identity.h"

#include <sys/stat.h>

#include <string>

#include "platform/fs/path.h"

namespace platform::fs {

std::optional<FileIdentity> identityOf(std::string_view name) {
  const std::string host = resolve(name);
  struct stat st;
  if (::stat(host.empty() ? "." : host.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace platform::fs

#include "platform/console/locale.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

namespace platform::console {

namespace {

bool characterTypeIsUtf8() {
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

}  // namespace

bool useUtf8CharacterType(std::initializer_list<const char*> fallbacks) {
  if (std::setlocale(LC_CTYPE, "") != nullptr && characterTypeIsUtf8()) return true;
  for (const char* name : fallbacks) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && characterTypeIsUtf8()) return true;
  }
  // None: back to what the environment gives (the C locale when even that
  // cannot be had).
  if (std::setlocale(LC_CTYPE, "") == nullptr) std::setlocale(LC_CTYPE, "C");
  return false;
}

}  // namespace platform::console

#include "platform/console/locale.h"

#include <gtest/gtest.h>
#include <langinfo.h>
#include <stdlib.h>

#include <clocale>
#include <string>

namespace platform::console {
namespace {

std::string codeset() { return ::nl_langinfo(CODESET); }

// The environment's character type is taken when it is UTF-8; otherwise the
// first fallback that can be had; with none, the answer is no and the
// character type is left as the environment gives it.
TEST(Locale, TheScreenGetsAUtf8CharacterTypeOrAClearNo) {
  struct Case {
    const char* environment;  // LC_ALL
    std::initializer_list<const char*> fallbacks;
    bool utf8;
  };
  const Case cases[] = {
      {"C", kUtf8Fallbacks, true},
      {"POSIX", kUtf8Fallbacks, true},
      {"xx_XX.UTF-8", kUtf8Fallbacks, true},  // not installed
      {"C.UTF-8", {}, true},
      {"C", {"xx_XX.UTF-8", "C"}, false},
  };
  const char* saved = std::getenv("LC_ALL");
  const std::string before = saved ? saved : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    ::setenv("LC_ALL", c.environment, 1);
    EXPECT_EQ(useUtf8CharacterType(c.fallbacks), c.utf8);
    EXPECT_EQ(codeset() == "UTF-8", c.utf8) << codeset();
  }
  if (saved) ::setenv("LC_ALL", before.c_str(), 1);
  else ::unsetenv("LC_ALL");
  std::setlocale(LC_CTYPE, "C");
}

}  // namespace
}  // namespace platform::console

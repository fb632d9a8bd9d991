/*
 * Checks the table that maps failure codes to messages. It has four entries. The exit and
 * damaged-files codes carry no text of their own; damaged files instead has a tekstySlot of 76.
 * The installation and previous-version texts are plain tilde notation split into two lines, and a
 * code outside the table gives null.
 */
#include "screen/failure_codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Each "~" must be followed by the base letter of a Polish letter.
bool isTildeText(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Any byte above 127 fails, so Polish letters can appear only through tildes.
    if (static_cast<unsigned char>(s[i]) > 127) return false;
    if (s[i] == '~') {
      // A tilde at the very end, or before a letter outside acelnoszx, fails. "~~" fails too,
      // since the second tilde is not a base letter.
      if (i + 1 == s.size() || std::string_view("acelnoszx").find(s[i + 1]) == std::string_view::npos) {
        return false;
      }
      // Skipping the base letter keeps it from being read as the start of another pair.
      ++i;
    }
  }
  return true;
}

TEST(FailureCodes, EachCodeHasItsMessage) {
  ASSERT_EQ(screen::failureMessages().size(), 4u);
  const screen::FailureMessage* exit = screen::failureMessage(screen::kFailExit);
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit->tekstySlot, 0);  // Exit: no message at all
  EXPECT_TRUE(exit->text.empty());

  const screen::FailureMessage* damaged = screen::failureMessage(screen::kFailDamagedFiles);
  ASSERT_NE(damaged, nullptr);
  EXPECT_EQ(damaged->tekstySlot, 76);
  EXPECT_TRUE(damaged->text.empty());

  for (int code : {screen::kFailInstallation, screen::kFailPreviousVersion}) {
    const screen::FailureMessage* m = screen::failureMessage(code);
    ASSERT_NE(m, nullptr) << code;
    EXPECT_EQ(m->tekstySlot, 0);
    EXPECT_TRUE(isTildeText(m->text)) << m->text;
    // Two lines in the message box.
    EXPECT_EQ(std::count(m->text.begin(), m->text.end(), ';'), 1) << m->text;
  }
  EXPECT_TRUE(screen::failureMessage(screen::kFailInstallation)->text.starts_with("B~l~ad w instalacji"));
  EXPECT_TRUE(screen::failureMessage(screen::kFailPreviousVersion)->text.ends_with("danych firmy"));
  // Code 1 has no entry.
  EXPECT_EQ(screen::failureMessage(1), nullptr);
}

}  // namespace

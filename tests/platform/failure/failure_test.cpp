#include "platform/failure/failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

using platform::Failure;
using platform::FailureAnswer;
using platform::FailureKind;

TEST(Failure, WithoutHandlerItIsThrownWithItsKindAndFile) {
  Failure f{FailureKind::Missing, "nie znaleziono zbioru", "dorv1/baza.dbf"};
  try {
    platform::unhandled(f);
    FAIL();
  } catch (const platform::FailureError& e) {
    EXPECT_EQ(e.failure().kind, FailureKind::Missing);
    EXPECT_EQ(e.failure().file, "dorv1/baza.dbf");
    EXPECT_NE(std::string(e.what()).find("dorv1/baza.dbf"), std::string::npos);
  }
}

TEST(Failure, HandlerAnswersOnlyWhatWasOffered) {
  auto old = platform::setFailureHandler(
      [](const Failure&, platform::FailureOptions) { return FailureAnswer::Default; });
  Failure f{FailureKind::Open, "nie mo~zna utworzy~c zbioru", "polli.mem"};
  EXPECT_EQ(platform::unhandled(f, {.retry = true, .byDefault = true}), FailureAnswer::Default);
  // Default was not offered: the answer is not accepted.
  EXPECT_THROW(platform::unhandled(f, {.retry = true, .byDefault = false}), platform::FailureError);
  // Quit only: a handler that returns does not let the caller go on.
  EXPECT_THROW(platform::unhandled(f), platform::FailureError);
  platform::setFailureHandler(old);
}

// The errors an office meets read in Polish; any other as the system words it.
TEST(Failure, SystemErrorsAnOfficeMeetsArePolish) {
  struct Case {
    int err;
    const char* text;
  } cases[] = {
      {ENOSPC, "brak miejsca na dysku"},
      {EACCES, "brak uprawnie~n"},
      {EROFS, "dysk jest tylko do odczytu"},
      {ENOENT, "nie ma takiego zbioru ani katalogu"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::systemErrorText(c.err), c.text) << c.err;
  EXPECT_EQ(platform::systemErrorText(EPROTO), std::strerror(EPROTO));
}

}  // namespace

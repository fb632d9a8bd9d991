#include "platform/failure/failure.h"

#include <gtest/gtest.h>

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

}  // namespace

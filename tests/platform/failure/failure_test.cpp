#include "platform/failure/failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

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
    // Named as the operator writes it, as everywhere a file is shown.
    EXPECT_NE(std::string(e.what()).find("(dorv1\\baza.dbf)"), std::string::npos) << e.what();
  }
}

TEST(Failure, OperatorPathHasBackslashesAndIsRelativeToTheWorkingDirectory) {
  const std::string here = std::filesystem::current_path().string();
  struct Case {
    std::string file, shown;
  };
  const Case cases[] = {
      {"dorv60/baza.dbf", "dorv60\\baza.dbf"},
      {"polli.mem", "polli.mem"},
      {here + "/dorv60/baza.dbf", "dorv60\\baza.dbf"},
      {"/nie/tu/baza.dbf", "\\nie\\tu\\baza.dbf"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::operatorPath(c.file), c.shown) << c.file;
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

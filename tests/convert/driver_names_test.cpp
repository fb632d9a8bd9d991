/*
 * Checks that firmPrefix gives "dorv", the firm number without padding and a trailing backslash,
 * for zero too.
 */
#include "convert/driver_names.h"

#include <gtest/gtest.h>

namespace {

TEST(DriverNames, FirmDirectoryPrefix) {
  EXPECT_EQ(convert::firmPrefix(12), "dorv12\\");
  EXPECT_EQ(convert::firmPrefix(7), "dorv7\\");
  EXPECT_EQ(convert::firmPrefix(0), "dorv0\\");
}

}  // namespace

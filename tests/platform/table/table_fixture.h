// A scratch directory for table tests, with helpers to look at raw bytes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure/failure.h"
#include "platform/table/dbf.h"
#include "tests/support/scratch_dir.h"

namespace platform::table::testing {

class TableDir : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return dir_ + "/" + name; }

  std::string bytes(const std::string& name) const {
    std::ifstream in(at(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void writeBytes(const std::string& name, const std::string& data) const {
    std::ofstream(at(name), std::ios::binary | std::ios::trunc) << data;
  }

  // NR N4, NAZWA C56, DATA D8, AKT L1: header 162, record 70.
  static std::vector<Field> people() {
    return {{"nr", 'N', 4, 0}, {"nazwa", 'C', 56, 0}, {"data", 'D', 8, 0}, {"akt", 'L', 1, 0}};
  }

  test_support::ScratchDir scratch_{"tabletest", test_support::ScratchDir::kStayOutside};
  std::string dir_ = scratch_.str();
};

// The failure kind a statement reports, or nothing when it reports none.
template <typename F>
std::optional<FailureKind> failureOf(F&& f) {
  try {
    f();
  } catch (const FailureError& e) {
    return e.failure().kind;
  }
  return std::nullopt;
}

}  // namespace platform::table::testing

// A scratch directory for file-layer tests, with helpers to put and read
// whole files in it by relative path.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/scratch_dir.h"

namespace platform::fs::testing {

class FileDir : public ::testing::Test {
 protected:
  explicit FileDir(const char* name) : scratch_{name, test_support::ScratchDir::kStayOutside} {}

  std::string at(const std::string& rel) const { return root_ + "/" + rel; }
  void put(const std::string& rel, const std::string& data) const {
    std::ofstream(at(rel), std::ios::binary | std::ios::trunc) << data;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(at(rel), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  test_support::ScratchDir scratch_;
  std::string root_ = scratch_.str();
};

}  // namespace platform::fs::testing

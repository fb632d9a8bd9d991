// A small generated office in Mazovia ("source") and its uninterrupted
// conversion ("reference"), for tests that convert copies of the source in
// trying ways and compare the result with the reference byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/fs/durable.h"
#include "tests/convert/convert_fixture.h"
#include "tests/convert/office_check.h"
#include "tools/sample/expect.h"
#include "tools/sample/office.h"

namespace convert::testing {

class ReferenceOfficeTest : public ConvertTest {
 protected:
  // `months` per firm of the office (one firm, three records a table).
  explicit ReferenceOfficeTest(int months) : months_(months) {}

  void SetUp() override {
    ConvertTest::SetUp();
    // A killed process leaves the page cache behind; only a power cut needs
    // the flushes, and they cost most of the time here.
    platform::fs::durable::setEnabled(false);
    source = dir + "/source";
    reference = dir + "/reference";
    fs::create_directory(source);
    sample::Options options;
    options.firms = 1;
    options.months = months_;
    options.records = 3;
    plan = sample::makeOffice(source, options);
    fs::copy(source, reference, fs::copy_options::recursive);
    ASSERT_EQ(runDriverInChild(reference), 0);
    auto problems = sample::expectConverted(reference, plan);
    ASSERT_TRUE(problems.empty()) << sample::describe(problems);
  }
  void TearDown() override {
    platform::fs::durable::setEnabled(true);
    ConvertTest::TearDown();
  }

  // A fresh copy of the unconverted office.
  std::string copyOfSource(const std::string& name) {
    std::string copy = dir + "/" + name;
    fs::remove_all(copy);
    fs::copy(source, copy, fs::copy_options::recursive);
    return copy;
  }

  std::string source, reference;
  sample::OfficePlan plan;

 private:
  int months_;
};

}  // namespace convert::testing

// A small generated office in Mazovia ("source") and its uninterrupted
// conversion ("reference"), for tests that convert copies of the source in
// trying ways and compare the result with the reference byte for byte.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "convert/fault_hook.h"
#include "platform/failure/failure.h"
#include "tests/support/table_files.h"

#include "platform/fs/durable.h"
#include "tests/convert/convert_fixture.h"
#include "tests/convert/office_check.h"
#include "tools/sample/expect.h"
#include "tools/sample/office.h"

namespace convert::testing {

inline std::string pointName(Point point) {
  static const char* names[] = {"RecordConverted", "TableWritten", "IntentRecorded", "MemoReplaced",
                                "TableReplaced",   "TableDone",    "TableClosed",    "TablesFinished",
                                "PolliSaved",      "SparesRemoved", "JournalRemoved"};
  return names[static_cast<int>(point)];
}

class ReferenceOfficeTest : public ConvertTest {
 protected:
  // `months` per firm and `firms` live firms of the office (three records a
  // table).
  explicit ReferenceOfficeTest(int months, int firms = 1) : months_(months), firms_(firms) {}

  void SetUp() override {
    ConvertTest::SetUp();
    // A killed process leaves the page cache behind; only a power cut needs
    // the flushes, and they cost most of the time here.
    platform::fs::durable::setEnabled(false);
    source = dir + "/source";
    reference = dir + "/reference";
    fs::create_directory(source);
    sample::Options options;
    options.firms = firms_;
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

  // How a run in a child ended: its exit status and, when it stopped at a
  // failure, the failure's kind, file (as the run named it, made absolute)
  // and text.
  struct RunEnd {
    int status = 0;
    std::string kind, file, what;
  };

  // Runs the driver in a child whose failure box is a note of the failure
  // and Quit, which ends the process as the box does.
  RunEnd runNotingFailure(const std::string& office) {
    const std::string note = dir + "/failure.txt";
    fs::remove(note);
    auto previous = platform::setFailureHandler([note](const platform::Failure& f, platform::FailureOptions) {
      std::ofstream(note) << platform::failureKindName(f.kind) << "\n" << f.file << "\n" << f.what;
      std::exit(1);
      return platform::FailureAnswer::Default;
    });
    RunEnd end;
    end.status = runDriverInChild(office);
    platform::setFailureHandler(previous);
    std::istringstream in(test_support::fileBytes(note));
    std::getline(in, end.kind);
    std::getline(in, end.file);
    std::getline(in, end.what);
    if (!end.file.empty() && fs::path(end.file).is_relative()) end.file = office + "/" + end.file;
    return end;
  }

  // Runs `count` scenarios, `atOnce` at a time, each on a fresh copy of the
  // source in a process of its own: `runOne(office, i)` runs in that process
  // and ends it, with 0 when every run in it ended as it should. Any other
  // end fails the test, the scenario named by `describe(i)`. Returns the
  // offices in the order of the scenarios, for the caller to compare.
  std::vector<std::string> runEachInAChild(size_t count, size_t atOnce,
                                           const std::function<void(const std::string&, size_t)>& runOne,
                                           const std::function<std::string(size_t)>& describe) {
    std::vector<std::string> offices;
    std::map<pid_t, size_t> running;
    auto collect = [&] {
      int status = 0;
      pid_t pid = ::wait(&status);
      ASSERT_GT(pid, 0);
      size_t i = running.at(pid);
      running.erase(pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << describe(i) << " ended with " << (WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status));
    };
    for (size_t i = 0; i < count; ++i) {
      offices.push_back(copyOfSource("run" + std::to_string(i)));
      std::fflush(nullptr);
      pid_t pid = ::fork();
      if (pid == 0) {
        runOne(offices.back(), i);
        ::_exit(100);
      }
      running[pid] = i;
      if (running.size() >= atOnce) collect();
    }
    while (!running.empty()) collect();
    return offices;
  }

  std::string source, reference;
  sample::OfficePlan plan;

 private:
  int months_;
  int firms_;
};

}  // namespace convert::testing

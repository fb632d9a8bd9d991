// Checks of a converted sample office beyond its field values: the index
// files, whole directory trees compared, and running the driver in a
// child process that a test may end abruptly.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "convert/driver.h"
#include "convert/fault_hook.h"
#include "convert/firm_tables.h"
#include "convert/monthly_tables.h"
#include "convert/office_tables.h"
#include "platform/fs/path.h"
#include "platform/memvar/memfile.h"
#include "platform/memvar/store.h"
#include "platform/table/dbf.h"
#include "platform/table/key_expr.h"
#include "platform/table/ntx.h"
#include "platform/table/ntx_check.h"
#include "platform/table/workarea.h"
#include "tests/support/tree_compare.h"
#include "tools/sample/plan.h"

namespace convert::testing {

namespace fs = std::filesystem;

// The index files a planned table gets from the conversion: full program
// names (without ".ntx") and key texts.
inline std::vector<std::pair<std::string, std::string_view>> plannedIndexes(const sample::TablePlan& t) {
  std::vector<std::pair<std::string, std::string_view>> out;
  auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  std::string prefix = t.firm ? "dorv" + std::to_string(t.firm) + "\\" : "";
  if (t.role == sample::TableRole::Monthly) {
    for (const MonthlyFamily& f : monthlyFamilies())
      if (same(f.prefix, t.specName))
        for (const IndexSpec& x : f.indexes) out.push_back({prefix + std::string(x.file) + t.month, x.key});
    return out;
  }
  auto rows = t.role == sample::TableRole::Office ? officeTables() : firmTables();
  for (const TableSpec& s : rows)
    if (same(s.name, t.specName))
      for (const IndexSpec& x : s.indexes) out.push_back({prefix + std::string(x.file), x.key});
  return out;
}

// Every index file of every table the run converts: there, with its key
// text byte for byte, a valid tree listing every record (deleted ones too)
// in key order, ties by record number. One line per problem.
inline std::vector<std::string> checkIndexes(const sample::OfficePlan& plan) {
  namespace table = platform::table;
  std::vector<std::string> problems;
  for (const sample::TablePlan& t : plan.tables) {
    if (!t.convertedByRun) continue;
    auto indexes = plannedIndexes(t);
    if (indexes.empty()) continue;
    std::unique_ptr<table::Table> tab = table::Table::open(t.name, table::OpenMode::ReadOnly);
    for (const auto& [file, key] : indexes) {
      std::string name = file + ".ntx";
      if (!platform::fs::isFile(name)) {
        problems.push_back(name + ": missing");
        continue;
      }
      table::NtxCheck check = table::checkNtx(name);
      if (!check.problem.empty()) problems.push_back(name + ": " + check.problem);
      std::unique_ptr<table::NtxIndex> ntx = table::NtxIndex::open(name, table::NtxAccess::ReadOnly);
      if (ntx->keyText() != key) problems.push_back(name + ": key text \"" + ntx->keyText() + "\"");
      table::KeyExpression expr = table::KeyExpression::compile(key, tab->layout(), name);
      std::vector<std::pair<std::string, uint32_t>> expected;
      for (uint32_t n = 1; n <= tab->recordCount(); ++n) {
        tab->goTo(n);
        expected.push_back({std::string(expr.evaluate(tab->record())), n});
      }
      std::sort(expected.begin(), expected.end());
      if (check.items != expected)
        problems.push_back(name + ": lists " + std::to_string(check.items.size()) + " items, not the " +
                           std::to_string(expected.size()) + " expected in key order");
    }
  }
  return problems;
}

using test_support::compareTrees;
using test_support::lines;
using test_support::readTree;

// The child's end at a fault point: the point and how many times it is to
// be passed before the process ends.
inline Point g_crashPoint = Point::TableClosed;
inline int g_crashAfter = 0;
constexpr int kCrashed = 77;

inline void crashHook(Point p) {
  if (p == g_crashPoint && --g_crashAfter == 0) ::_exit(kCrashed);
}

// What a child does around the driver: `before` in the installation before
// the driver starts, `after` once it returned.
struct AroundDriver {
  std::function<void()> before, after;
};

// Runs the driver in a child process in `dir`, as a fresh run would: the
// variables of "polli.mem" restored, NPOLLIT = POL1. With `after` > 0 the
// child ends abruptly the `after`-th time it reaches `point`. Returns the
// child's exit status (0 finished, kCrashed ended at the point).
inline int runDriverInChild(const std::string& dir, Point point = Point::TableClosed, int after = 0,
                            const AroundDriver& around = {}) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    try {
      fs::current_path(dir);
      platform::memvar::releaseAll();
      platform::table::closeAll();
      platform::memvar::restore("polli", false);
      if (const platform::memvar::Value* pol1 = platform::memvar::find("POL1"))
        platform::memvar::setPublic("NPOLLIT", *pol1);
      g_crashPoint = point;
      g_crashAfter = after;
      setHook(after > 0 ? crashHook : nullptr);
      if (around.before) around.before();
      konwmaz2lat();
      platform::table::closeAll();
      if (around.after) around.after();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child failed: %s\n", e.what());
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

}  // namespace convert::testing

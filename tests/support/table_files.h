// Tables and files made and read back by tests of the routines that work on
// a whole installation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/runtime/strings.h"
#include "platform/table/dbf.h"
#include "platform/table/key_expr.h"

namespace test_support {

// Field name and value pairs of one record.
using Record = std::vector<std::pair<std::string, platform::table::Value>>;

inline platform::table::Value num(double n) { return platform::table::Value(n); }
inline platform::table::Value txt(std::string s) { return platform::table::Value(std::move(s)); }

// Creates `name` with `fields` and appends `records`; the records whose
// numbers (from 1) are in `deleted` are marked deleted.
inline void makeTable(const std::string& name, const std::vector<platform::table::Field>& fields,
                      const std::vector<Record>& records = {}, const std::vector<uint32_t>& deleted = {}) {
  platform::table::Table::create(name, fields);
  auto t = platform::table::Table::open(name, platform::table::OpenMode::Exclusive);
  for (const Record& r : records) {
    t->appendBlank();
    for (const auto& [field, value] : r) t->set(field, value);
  }
  for (uint32_t n : deleted) {
    t->goTo(n);
    t->markDeleted();
  }
  t->close();
}

// Every visible record's value of `field` in record order: trimmed text,
// or the number as text. The table is opened in `mode`: exclusively, a
// table that the routine under test left open cannot be read.
inline std::vector<std::string> column(const std::string& name, const std::string& field,
                                       platform::table::OpenMode mode) {
  auto t = platform::table::Table::open(name, mode);
  std::vector<std::string> out;
  const int i = t->fieldIndex(field);
  for (t->goTop(); !t->eof(); t->skip()) {
    platform::table::Value v = t->get(i);
    if (auto* n = std::get_if<double>(&v)) {
      std::ostringstream s;
      s << *n;
      out.push_back(s.str());
    } else if (auto* s = std::get_if<std::string>(&v)) {
      out.push_back(platform::runtime::rtrim(*s));
    } else {
      out.push_back("?");
    }
  }
  t->close();
  return out;
}

// Writes `bytes` as the file `path`, making the directories it lies in.
inline void writeFile(const std::string& path, const std::string& bytes) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// What "cp -al from to" makes: the directories anew, every file a hard link
// (a snapshot taken before a run, whose files then have two names).
inline void linkTree(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::create_directory(to);
  for (const auto& e : std::filesystem::recursive_directory_iterator(from)) {
    const std::filesystem::path target = to / std::filesystem::relative(e.path(), from);
    if (e.is_directory()) std::filesystem::create_directory(target);
    else std::filesystem::create_hard_link(e.path(), target);
  }
}

}  // namespace test_support

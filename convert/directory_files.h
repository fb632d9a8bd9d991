// The files of one directory of the office, listed once.
//
// A firm directory holds hundreds of tables and index files. The program's
// names are looked up there without regard to letter case, which costs a
// listing of the directory for every name not spelt exactly as on disk (an
// index file made for the first time, a table named in another case). The
// conversion asks for thousands of names per directory, so it lists each
// directory once and hands the engine the names as they are spelt there.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace convert {

class DirectoryFiles {
 public:
  // `prefix`: the directory's program prefix ("dorv3\"), empty for the
  // working directory.
  explicit DirectoryFiles(std::string_view prefix);

  // Whether a file of that name (without directory) is there, in any case.
  bool has(std::string_view fileName) const;

  // The host path of index file `name` (program name with its directory
  // prefix and extension), as spelt in the directory. One that is not there
  // yet is made empty under this spelling, so that the index build that
  // follows finds it at once, with the owner, group and permissions of
  // `table` (the host path of the table it indexes): the payroll program's
  // users must be able to write it as they write the table. A name in
  // another directory is looked up (fs::resolve).
  std::string indexFile(std::string_view name, const std::string& table);

 private:

  std::string prefix_;  // lower case, "\" between directories
  std::string dir_;  // host path with its "/" at the end, empty for the working directory
  std::unordered_map<std::string, std::string> names_;  // lower case -> a spelling on disk
  std::unordered_set<std::string> exact_;               // every spelling on disk
};

}  // namespace convert

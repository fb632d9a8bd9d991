// The ways KATBAZ1 can name the working directory itself, kept padded with
// blanks as the start-up keeps it: the transfer must see through each.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/runtime/strings.h"

namespace transfer::spellings {

struct Spelling {
  const char* what;
  std::string katbaz1;
};

inline std::string padded(std::string prefix) {
  prefix.resize(56, ' ');
  return prefix;
}

// `dir` is the working directory's full path. Makes the symbolic link
// "here" to it in the working directory.
inline std::vector<Spelling> workingDirectorySpellings(const std::string& dir) {
  namespace fs = std::filesystem;
  fs::create_directory_symlink(dir, "here");
  const std::string name = fs::path(dir).filename().string();
  return {
      {"empty", padded("")},
      {"dot", padded(".")},
      {"dot and separator", padded(".\\")},
      {"full path", padded(dir + "\\")},
      {"full path in capitals", padded(platform::runtime::upper(dir) + "\\")},
      {"through the parent", padded("..\\" + name + "\\")},
      {"symbolic link", padded("here\\")},
  };
}

}  // namespace transfer::spellings

// A fresh directory for one test under the system's temporary directory,
// removed with everything in it at the end. Code that names its files
// relative to the working directory is tested inside one: entering makes it
// the working directory, and the previous one is current again before the
// removal.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace test_support {

class ScratchDir {
 public:
  enum Entry { kStayOutside, kEnter };

  // `stem` starts the directory's name, so that a directory left behind
  // tells which tests made it.
  explicit ScratchDir(std::string_view stem, Entry entry = kEnter) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(stem) + ".XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot make a scratch directory " + tmpl);
    path_ = tmpl;
    if (entry == kEnter) {
      previous_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!previous_.empty()) std::filesystem::current_path(previous_, ec);
    // A test may have taken the directory's own permissions away.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;  // empty when not entered
};

}  // namespace test_support

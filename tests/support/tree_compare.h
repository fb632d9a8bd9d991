// Whole directory trees read and compared byte for byte, for tests that
// run a job in trying ways and compare the result with one uninterrupted
// run.
#pragma once

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace test_support {

// Every regular file under `dir`, by its path relative to it.
inline std::map<std::string, std::string> readTree(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::string& bytes = files[std::filesystem::relative(e.path(), dir).string()];
    bytes.resize(e.file_size());
    std::ifstream(e.path(), std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  return files;
}

// The differences between two trees, apart from the bytes that record the
// day of writing (".dbf" header bytes 1-3) and the index files' version
// counters (".ntx" bytes 2-3).
inline std::vector<std::string> compareTrees(const std::string& a, const std::string& b) {
  std::vector<std::string> out;
  auto ta = readTree(a), tb = readTree(b);
  auto ext = [](const std::string& name) {
    std::string e = std::filesystem::path(name).extension().string();
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
  };
  for (auto& [name, bytes] : ta) {
    auto it = tb.find(name);
    if (it == tb.end()) {
      out.push_back(name + ": only in the first tree");
      continue;
    }
    std::string x = bytes, y = it->second;
    if (ext(name) == ".dbf" && x.size() > 3 && y.size() > 3) {
      x.replace(1, 3, 3, '\0');
      y.replace(1, 3, 3, '\0');
    }
    if (ext(name) == ".ntx" && x.size() > 3 && y.size() > 3) {
      x.replace(2, 2, 2, '\0');
      y.replace(2, 2, 2, '\0');
    }
    if (x != y) out.push_back(name + ": differs");
  }
  for (auto& [name, bytes] : tb)
    if (!ta.count(name)) out.push_back(name + ": only in the second tree");
  return out;
}

inline std::string lines(const std::vector<std::string>& v, size_t limit = 20) {
  std::string s;
  for (size_t i = 0; i < v.size() && i < limit; ++i) s += v[i] + "\n";
  if (v.size() > limit) s += "... " + std::to_string(v.size() - limit) + " more\n";
  return s;
}

}  // namespace test_support

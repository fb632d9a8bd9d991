// Writes a sample payroll installation into a directory, for trying the
// program and for tests:
//
//   make-sample DIR [--firms N] [--months N] [--records N] [--seed N] [--big]
//               [--version 68.02 | --old-version 68.01 | --no-version]
//               [--converted | --no-polli] [--no-exe] [--no-config-indexes]
//               [--upper-case] [--force]
//
// DIR is made when missing; a directory that holds anything is refused
// unless --force is given (files of the same names are then written over).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/sample/installation.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: make-sample DIR [--firms N] [--months N] [--records N] [--seed N] [--big]\n"
               "                   [--version V | --old-version V | --no-version]\n"
               "                   [--converted | --no-polli] [--no-exe] [--no-config-indexes]\n"
               "                   [--upper-case] [--force]\n");
  return 2;
}

bool number(const char* text, long long& out) {
  errno = 0;
  char* end = nullptr;
  out = std::strtoll(text, &end, 10);
  return errno == 0 && end && *end == '\0' && end != text && out >= 0 && out <= 1000000;
}

uint64_t directorySize(const std::filesystem::path& dir, int& files) {
  uint64_t total = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file()) {
      total += e.file_size();
      ++files;
    }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  sample::InstallOptions opt;
  std::string dir;
  bool force = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    auto value = [&](long long& out) { return i + 1 < argc && number(argv[++i], out); };
    long long n = 0;
    if (a == "--firms" && value(n)) opt.office.firms = static_cast<int>(n);
    else if (a == "--months" && value(n)) opt.office.months = static_cast<int>(n);
    else if (a == "--records" && value(n)) opt.office.records = static_cast<int>(n);
    else if (a == "--seed" && value(n)) opt.office.seed = static_cast<uint64_t>(n);
    else if (a == "--big") {
      uint64_t seed = opt.office.seed;
      opt.office = sample::Options::big();
      opt.office.seed = seed;
    } else if (a == "--version" && i + 1 < argc) {
      opt.versionFile = sample::VersionFile::Ver1;
      opt.version = argv[++i];
    } else if (a == "--old-version" && i + 1 < argc) {
      opt.versionFile = sample::VersionFile::OldVer;
      opt.version = argv[++i];
    } else if (a == "--no-version") opt.versionFile = sample::VersionFile::None;
    else if (a == "--converted") opt.polli = sample::Polli::Converted;
    else if (a == "--no-polli") opt.polli = sample::Polli::None;
    else if (a == "--no-exe") opt.executable = sample::Executable::None;
    else if (a == "--no-config-indexes") opt.configIndexes = false;
    else if (a == "--upper-case") opt.office.upperCaseNames = true;
    else if (a == "--force") force = true;
    else if (!a.empty() && a[0] != '-' && dir.empty()) dir = std::string(a);
    else return usage();
  }
  if (dir.empty()) return usage();

  try {
    std::filesystem::create_directories(dir);
    if (!force && !std::filesystem::is_empty(dir)) {
      std::fprintf(stderr, "make-sample: %s is not empty (use --force to write into it)\n", dir.c_str());
      return 1;
    }
    sample::OfficePlan plan = sample::makeInstallation(dir, opt);
    int files = 0;
    uint64_t bytes = directorySize(dir, files);
    std::printf("make-sample: %s: %d firms (and 1 deleted), %d months, %zu tables, %d files, %.1f MB, "
                "data version %s\n",
                dir.c_str(), opt.office.firms, opt.office.months, plan.tables.size(), files, bytes / 1e6,
                opt.versionFile == sample::VersionFile::None ? "none" : opt.version.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-sample: %s\n", e.what());
    return 1;
  }
}

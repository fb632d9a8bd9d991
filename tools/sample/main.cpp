// Writes a sample payroll installation into a directory, for trying the
// program and for tests:
//
//   make-sample DIR [--firms N] [--months N] [--records N] [--seed N] [--big]
//               [--version 68.02 | --old-version 68.01 | --no-version]
//               [--converted | --no-polli] [--no-exe] [--no-config-indexes]
//               [--upper-case] [--previous DIR2] [--force] [--help]
//
// DIR is made when missing; a directory that holds anything is refused
// unless --force is given (files of the same names are then written over).
// With --previous, DIR2 receives a previous installation to transfer from,
// under the same rules. Every option and both directories are checked
// before anything is made, so a refused call leaves nothing behind.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/sample/installation.h"

namespace {

// Printed to stderr on a usage error, and to stdout together with kHelp for --help.
constexpr const char* kUsage =
    "usage: make-sample DIR [--firms N] [--months N] [--records N] [--seed N] [--big]\n"
    "                   [--version V | --old-version V | --no-version]\n"
    "                   [--converted | --no-polli] [--no-exe] [--no-config-indexes]\n"
    "                   [--upper-case] [--previous DIR2] [--force] [--help]\n";

constexpr const char* kHelp =
    "\n"
    "Writes a sample payroll installation into DIR (made when missing): the\n"
    "configuration and help tables, the payroll program's executable (a stand-in),\n"
    "\"wersja.mem\", \"polli.mem\", every office-wide table with the office templates\n"
    "of the firm and monthly tables, and one directory \"dorvN\" per firm with its\n"
    "tables and monthly tables. Texts are Polish, in the Mazovia code page, coded\n"
    "fields in the text code. The same options always give the same files.\n"
    "\n"
    "  --firms N          live firms, numbered 1 to N (default 3; 0 to 998); the firm\n"
    "                     list also holds a deleted firm N+1, whose directory exists\n"
    "  --months N         months per firm from 0701 on (default 3; 0 to 1116)\n"
    "  --records N        records per table (default 5; 0 to 999); every fifth one,\n"
    "                     from the second, is marked deleted\n"
    "  --seed N           seed of the generated data (default 1)\n"
    "  --big              the office of the conversion benchmark: 40 firms, 36 months,\n"
    "                     300 records per table (about 950 MB)\n"
    "  --version V        data version V in \"wersja.mem\" as VER1 (default 68.02)\n"
    "  --old-version V    data version V as VER, as older versions wrote it\n"
    "  --no-version       no \"wersja.mem\"\n"
    "  --converted        \"polli.mem\" says the texts are in code page 852 already\n"
    "                     (the texts themselves stay in Mazovia)\n"
    "  --no-polli         no \"polli.mem\"\n"
    "  --no-exe           no executable of the payroll program\n"
    "  --no-config-indexes  no index files of \"konf\", \"kolory\" and \"port\"\n"
    "  --upper-case       file and directory names in capitals, as copied from DOS\n"
    "  --previous DIR2    also write a previous installation into DIR2, to transfer\n"
    "                     the office and its firms from: another seed, two firms\n"
    "                     more, \"sulmo.exe\", a declarations directory and each\n"
    "                     firm's export directories. The transfer finds it through\n"
    "                     KATBAZ1, its path as seen from DIR ending in \"\\\", which\n"
    "                     is printed\n"
    "  --force            write into DIR (and DIR2) although they hold files\n"
    "  --help             show this text\n";

// Usage errors exit with status 2.
int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Whether the installation may be written into `dir`: a missing one is
// made later, one that holds anything is refused without --force.
bool usableDirectory(const std::string& dir, bool force) {
  // A missing path is accepted, and main creates it only after every check has passed.
  if (!std::filesystem::exists(dir)) return true;
  if (!std::filesystem::is_directory(dir)) {
    std::fprintf(stderr, "make-sample: %s is not a directory\n", dir.c_str());
    return false;
  }
  // With force, any existing directory is accepted whatever it holds.
  if (force || std::filesystem::is_empty(dir)) return true;
  std::fprintf(stderr, "make-sample: %s is not empty (use --force to write into it)\n", dir.c_str());
  return false;
}

// The prefix KATBAZ1 that names `previous` from the working directory
// `dir`: the relative path in the program's notation, "\\" at the end.
std::string katbaz1(const std::string& dir, const std::string& previous) {
  // weakly_canonical resolves both paths even when they do not exist yet; when no relative path
  // can be formed the result is empty and previous's absolute path is used.
  std::filesystem::path rel =
      std::filesystem::weakly_canonical(previous).lexically_relative(std::filesystem::weakly_canonical(dir));
  std::string out = rel.empty() ? std::filesystem::absolute(previous).string() : rel.generic_string();
  // Separators become backslashes and one trailing backslash is ensured: dir /w/new with previous
  // /w/old gives ..\old\.
  for (char& c : out)
    if (c == '/') c = '\\';
  if (out.empty() || out.back() != '\\') out += '\\';
  return out;
}

bool number(const char* text, long long& out) {
  // errno is reset so that an out-of-range value is caught; the text must be non-empty and fully
  // consumed, so "12x" and "" fail, though strtoll still skips leading blanks.
  errno = 0;
  char* end = nullptr;
  out = std::strtoll(text, &end, 10);
  return errno == 0 && end && *end == '\0' && end != text;
}

// The row of kCountRanges for a count option, if `a` is one.
const sample::CountRange* countOption(std::string_view a) {
  // Exact match on the option text, e.g. --firms.
  for (const sample::CountRange& range : sample::kCountRanges)
    if (a == range.option) return &range;
  return nullptr;
}

// Reports a count outside its range and exits with status 2 before anything is written.
int outOfRange(const std::string& message) {
  std::fprintf(stderr, "make-sample: %s; nothing was written\n", message.c_str());
  return 2;
}

// Sums the sizes of all regular files below dir and counts them into files, which the caller
// starts at zero.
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

// Arguments are read in one pass and later options override earlier ones; DIR is the first
// argument not starting with "-", and a second such argument is a usage error.
int main(int argc, char** argv) {
  sample::InstallOptions opt;
  std::string dir;
  std::string previous;
  bool force = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Steps past the value whenever one follows, even if it is not a number; a failed value lets
    // the chain fall through to the usage error.
    auto value = [&](long long& out) { return i + 1 < argc && number(argv[++i], out); };
    long long n = 0;
    if (const sample::CountRange* range = countOption(a); range && value(n)) {
      // An out-of-range count ends the run at once with the shared message.
      if (n < 0 || n > range->max) return outOfRange(sample::outOfRange(*range, n));
      // The range row points at the Options member it limits.
      opt.office.*range->count = static_cast<int>(n);
    } else if (a == "--seed" && value(n) && n >= 0 && n <= 1000000) opt.office.seed = static_cast<uint64_t>(n);
    else if (a == "--big") {
      // --big replaces every office option, including counts given earlier, but keeps the seed;
      // counts and a seed given after it still apply.
      uint64_t seed = opt.office.seed;
      opt.office = sample::Options::big();
      opt.office.seed = seed;
    } else if (a == "--version" && i + 1 < argc) {
      // The version text is stored as given, without any check.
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
    else if (a == "--previous" && i + 1 < argc && argv[i + 1][0] != '\0') previous = argv[++i];
    else if (a == "--force") force = true;
    else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
    else if (!a.empty() && a[0] != '-' && dir.empty()) dir = std::string(a);
    else return usage();
  }
  if (dir.empty()) return usage();
  if (!previous.empty()) {
    // The previous installation's counts are checked before any directory is touched.
    if (std::string bad = sample::previousOutOfRange(opt); !bad.empty()) return outOfRange(bad);
  }

  try {
    // Comparing canonical forms also refuses spellings such as x/../x that name DIR itself.
    if (!previous.empty() && std::filesystem::weakly_canonical(previous) == std::filesystem::weakly_canonical(dir)) {
      std::fprintf(stderr, "make-sample: the previous installation must not be DIR itself\n");
      return 2;
    }
    // Both directories are checked before either is created, so a refusal leaves nothing behind;
    // this failure returns 1, not 2.
    if (!usableDirectory(dir, force) || (!previous.empty() && !usableDirectory(previous, force))) return 1;
    std::filesystem::create_directories(dir);
    if (!previous.empty()) std::filesystem::create_directories(previous);
    sample::OfficePlan plan = sample::makeInstallation(dir, opt);
    int files = 0;
    // Size and file count cover DIR only, measured before the previous installation is written.
    uint64_t bytes = directorySize(dir, files);
    std::printf("make-sample: %s: %d firms (and 1 deleted), %d months, %zu tables, %d files, %.1f MB, "
                "data version %s\n",
                dir.c_str(), opt.office.firms, opt.office.months, plan.tables.size(), files, bytes / 1e6,
                opt.versionFile == sample::VersionFile::None ? "none" : opt.version.c_str());
    if (!previous.empty()) {
      // Built from the new options; previousOptions inside derives its own seed and firm count.
      sample::OfficePlan old = sample::makePreviousInstallation(previous, opt);
      // old.options holds the derived firm count, two more than DIR's.
      std::printf("make-sample: %s: previous installation, %d firms (and 1 deleted), %zu tables; KATBAZ1 = %s\n",
                  previous.c_str(), old.options.firms, old.tables.size(), katbaz1(dir, previous).c_str());
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-sample: %s\n", e.what());
    return 1;
  }
}

// A whole sample installation: the office (office.h) plus what the run
// checks before it converts: the configuration tables "konf", "kolory" and
// "port" with their index files, the help table "help", the payroll
// program's executable, "wersja.mem" and "polli.mem". Each of them can be
// left out or spoilt for the tests of the start-up.
#pragma once

#include <string>

#include "tools/sample/memfiles.h"
#include "tools/sample/plan.h"

namespace sample {

enum class Executable { Dorva1, Dorva32, None };

struct InstallOptions {
  Options office;
  bool konf = true;            // "konf.dbf"
  bool kolory = true;          // "kolory.dbf"
  bool port = true;            // "port.dbf" (also an office-wide table)
  bool configIndexes = true;   // "konf.ntx", "kolory.ntx", "port.ntx"
  bool help = true;            // "help.dbf" with "help.ntx"
  Executable executable = Executable::Dorva1;
  VersionFile versionFile = VersionFile::Ver1;
  std::string version = "68.02";
  Polli polli = Polli::Mazovia;
  int palette = 2;             // palette of workstation 1: 1 numeric, 2 letter notation
};

// Writes the installation into the existing directory `dir` and returns the
// office's plan.
OfficePlan makeInstallation(const std::string& dir, const InstallOptions& options = {});

// The previous installation that a transfer reads (its directory is the
// prefix KATBAZ1): the installation `forNew` describes, made from another
// seed and with two more live firms, so that a transfer into the new
// installation both refills existing firm directories and makes one from
// the office templates. It also holds what only a previous installation
// has: the utility "sulmo.exe", a declarations directory "SELIMO06" and,
// in every live firm's directory, the export sub-directories "HOMEBANK",
// "NFZ", "ZUS" and "EXCEL" with a file each ("HOMEBANK" also with a
// sub-directory, which a transfer does not copy).
// previousOptions throws std::invalid_argument with the message of
// previousOutOfRange when the previous installation's counts do not fit:
// "--firms 997 is out of range with --previous (0 to 996)", or empty.
InstallOptions previousOptions(const InstallOptions& forNew);
std::string previousOutOfRange(const InstallOptions& forNew);
OfficePlan makePreviousInstallation(const std::string& dir, const InstallOptions& forNew = {});

// The export sub-directories of a previous installation's firm directory
// and the file each one holds.
struct ExportFile {
  std::string_view directory;
  std::string_view file;
};
inline constexpr ExportFile kExportFiles[] = {
    {"HOMEBANK", "przelewy.txt"}, {"NFZ", "raport.txt"}, {"ZUS", "kedu.xml"}, {"EXCEL", "lista.csv"}};

// The two palettes of "kolory": 24 colour strings each.
const std::string_view* palette(int number);  // 1 or 2; nullptr otherwise

}  // namespace sample

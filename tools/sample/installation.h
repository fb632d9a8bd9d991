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

// The two palettes of "kolory": 24 colour strings each.
const std::string_view* palette(int number);  // 1 or 2; nullptr otherwise

}  // namespace sample

// The tool's entry: it takes no arguments and works in the current directory.
//
// The conversion cannot be undone, so any argument at all (a request for
// help, a directory the operator expected it to work in, a mistyped option)
// ends the process before anything of the directory is opened: the usage
// text goes to standard error with exit code 2, or, for "--help" and "-h",
// to standard output with exit code 0.
#include <cstdio>
#include <cstring>

#include "start/program.h"

namespace {

constexpr char kUsage[] =
    "U\xC5\xBCycie: modyfikator\n"
    "Program nie przyjmuje argument\xC3\xB3w. Uruchom go bez argument\xC3\xB3w w katalogu\n"
    "programu DORVA: modyfikuje dane w bie\xC5\xBC\xC4\x85" "cym katalogu.\n"
    "\n"
    "Usage: modyfikator\n"
    "It takes no arguments. Start it with none in the payroll program's\n"
    "directory: it upgrades the data of the current directory.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    std::fputs(kUsage, help ? stdout : stderr);
    return help ? 0 : 2;
  }
  return start::runProcess();
}

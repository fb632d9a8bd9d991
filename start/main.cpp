// The tool's entry: it takes no arguments and works in the current directory.
#include "start/program.h"

int main() { return start::runProcess(); }

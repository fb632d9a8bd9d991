// The tool's entry: it takes no arguments and works in the current directory.
int main() { return 0; }

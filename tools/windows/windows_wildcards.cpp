// Windows hands a program its command line unexpanded: cmd and PowerShell leave "*.png" to
// the program. The MinGW-w64 C runtime expands wildcards in the arguments (as a POSIX shell
// would) when the program defines this flag non-zero; a pattern that matches nothing stays
// as it is, and the tool then reports it as a missing file.
extern "C" {
int _dowildcard = -1;
}

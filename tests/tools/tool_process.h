// Runs a program as a POSIX shell would with a command line's words, on Windows, where the
// tests have no shell: the Cli fixture's run() there (cli_support.h).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bcforge_test {

// The words of a command line written for a POSIX shell: blanks separate words, '...' and
// "..." quote (a backslash escapes only '"' and '\' inside "..." and is otherwise kept, so
// that Windows paths pass through). No expansion of any kind.
std::vector<std::string> split_words(const std::string& line);

// Text as the tests read it: CRLF line ends (the C runtime's text streams) as LF.
std::string text_lines(std::string text);

#ifdef _WIN32
// Runs program (UTF-8) with the words of args in folder cwd, stdin empty, stdout and stderr
// into the files out and err; returns the exit code (2000 + the error if it cannot start).
int run_program(const std::string& program, const std::string& args, const std::filesystem::path& cwd,
                const std::filesystem::path& out, const std::filesystem::path& err);
#endif

} // namespace bcforge_test

// The tool's command line: every command, argument and option with its help page, parsed into
// the commands' options. CLI11 stays inside command_line.cpp and help_format.cpp, the two
// sources that define the command line and lay out its help.
#pragma once

#include "commands.h"

#include <set>
#include <string>
#include <vector>

namespace bcforge::tools {

enum class Command { compress, decompress, compare, demo, info };

struct CommandLine {
    Command command = Command::demo;  // the one parsed
    std::set<std::string> given;      // the long names of the options given to it ("--srgb")
    CompressOptions compress;
    DecompressOptions decompress;
    CompareOptions compare;
    DemoOptions demo;
    InfoOptions info;
    int threads = 0;  // 0: the OpenMP runtime's choice
};

// Parses argv into cl, each value checked as it is read, then the options together
// (check_options). Returns -1 when a command should run, else the exit code (0 after --help or
// --version, kExitUsage after a message on stderr).
int parse_command_line(CommandLine& cl, int argc, char** argv);

// Every option of every command (the help flags aside), as its help page shows it: for the
// test that each one is shown with its default or "Required".
struct OptionHelp {
    std::string command;      // "compress"
    std::string names;        // "-f, --format", or a positional argument's placeholder
    std::string placeholder;  // "FORMAT"; empty for a flag
    std::string description;
    bool takes_value = false;
};
std::vector<OptionHelp> option_help();

} // namespace bcforge::tools

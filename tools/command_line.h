// The tool's command line: every command, argument and option with its help page.
// bcforge_main.cpp parses with it; the tests inspect it.
#pragma once

#include "commands.h"

#include <CLI/CLI.hpp>

#include <set>
#include <string>

namespace bcforge::tools {

enum class Command { compress, decompress, compare, demo };

struct CommandLine {
    Command command = Command::demo;  // the one parsed
    std::set<std::string> given;      // the long names of the options given to it ("--srgb")
    CompressOptions compress;
    DecompressOptions decompress;
    CompareOptions compare;
    DemoOptions demo;
    int threads = 0;  // 0: the OpenMP runtime's choice

    CLI::App* compress_command = nullptr;
    CLI::App* decompress_command = nullptr;
    CLI::App* compare_command = nullptr;
    CLI::App* demo_command = nullptr;
};

// Adds the commands to app, bound to cl's fields, with help pages in plain words.
//
// Adding an option is one line: a description that says what it does, its default and its
// range in plain words ("Default: 0. Range: 1 to 32."), and a type_name that names the
// value ("N", "FILE.dds"); flags need neither. The help test checks every option of every
// command for a stated default or "Required".
void define_command_line(CLI::App& app, CommandLine& cl);

// Parses argv into cl, each value checked as it is read, then the options together
// (check_options). Returns -1 when a command should run, else the exit code (0 after --help or
// --version, kExitUsage after a message on stderr).
int parse_command_line(CLI::App& app, CommandLine& cl, int argc, char** argv);

} // namespace bcforge::tools

// The tool's stderr, its one writer: a progress line that stays on one terminal line, and
// messages that never land in the middle of it or of each other. Safe to call from several threads.
#pragma once

#include <string>
#include <vector>

namespace bcforge::tools {

// True when stderr is a terminal (a progress line makes sense there).
bool stderr_is_terminal();

// Replaces the progress line with text (carriage return, text, clear to the end of the line).
void show_progress(const std::string& text);

// Removes the progress line, if one is shown.
void clear_progress();

// A line on stderr; a progress line is cleared first, so the message starts at column 0.
void print_message(const std::string& line);

// Text on stderr as it is (whole lines), in one piece, a progress line cleared first.
void print_text(const std::string& text);

// An error line ("bcforge: ..."), printed as print_message does and kept for reported_errors().
void report_error_line(const std::string& line);

// Every "bcforge: PATH: REASON" message of this run so far, for the --json report.
std::vector<std::string> reported_errors();

} // namespace bcforge::tools

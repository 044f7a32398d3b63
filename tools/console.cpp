/*
 * Puts every write to stderr behind one mutex, which also guards the flag for a visible progress
 * line and the list of error lines. Messages erase a visible progress line before they print, and
 * an error line is stored first and printed after.
 */
#include "console.h"

#include "commands.h"

#include <cstdio>
#include <mutex>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace bcforge::tools {
namespace {

std::mutex console_mutex;
bool progress_shown = false;       // guarded by console_mutex
std::vector<std::string> errors;  // guarded by console_mutex

void clear_locked()
{
    if (!progress_shown) return;
    // Carriage return goes back to column 0, then the escape sequence erases to the end of the
    // line.
    std::fputs("\r\033[K", stderr);
    progress_shown = false;
}

} // namespace

bool stderr_is_terminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

void show_progress(const std::string& text)
{
    const std::lock_guard<std::mutex> lock(console_mutex);
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
    progress_shown = true;
}

void clear_progress()
{
    const std::lock_guard<std::mutex> lock(console_mutex);
    clear_locked();
    std::fflush(stderr);
}

void print_text(const std::string& text)
{
    const std::lock_guard<std::mutex> lock(console_mutex);
    clear_locked();
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void print_message(const std::string& line) { print_text(line + "\n"); }

void report_error(const std::string& path, const std::string& reason)
{
    report_error_line("bcforge: " + path + ": " + reason);
}

void report_error_line(const std::string& line)
{
    {
        // The lock ends with this block because print_text takes the same non-recursive mutex;
        // holding it across print_message would deadlock.
        const std::lock_guard<std::mutex> lock(console_mutex);
        errors.push_back(line);
    }
    print_message(line);
}

std::vector<std::string> reported_errors()
{
    const std::lock_guard<std::mutex> lock(console_mutex);
    return errors;
}

} // namespace bcforge::tools

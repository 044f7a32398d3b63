/*
 * Gathers a command's results in one JSON document and formats sizes and counts for people. The
 * constructor sets the fixed fields, callers add theirs through doc(), and finish completes and
 * prints the document, so it belongs after the last change; without --json it prints nothing.
 */
#include "run_report.h"

#include "console.h"

#include <cstdarg>
#include <cstdio>

namespace bcforge::tools {

RunReport::RunReport(bool json, const char* command) : json_(json), doc_(nlohmann::json::object())
{
    doc_["schema"] = kJsonSchema;
    doc_["command"] = command;
}

int RunReport::finish(int exit_code)
{
    if (!json_) return exit_code;
    doc_["exit_code"] = exit_code;
    doc_["errors"] = reported_errors();
    // File names need not be UTF-8: such bytes become U+FFFD rather than an exception.
    const std::string text = doc_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
    return exit_code;
}

void RunReport::say(const std::string& text) const
{
    if (json_)
        print_text(text);
    else
        std::fputs(text.c_str(), stdout);
}

std::string format_text(const char* format, ...)
{
    va_list args, again;
    va_start(args, format);
    // The measuring pass uses args up, so the pass that writes needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(size_t(n > 0 ? n : 0), '\0');
    // The extra byte is for the terminating null, which lands on the string's own terminator.
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

nlohmann::json size_json(uint32_t width, uint32_t height)
{
    return {{"width", width}, {"height", height}};
}

std::string byte_count(uint64_t bytes)
{
    char text[48];
    // Each unit starts at 10, which keeps small sizes exact: 10239 prints as bytes, 10240 as 10.0
    // KiB.
    if (bytes < 10 * 1024) std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else if (bytes < 10 * 1024 * 1024) std::snprintf(text, sizeof text, "%.1f KiB", double(bytes) / 1024);
    else if (bytes < 10ull * 1024 * 1024 * 1024) std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / (1024 * 1024));
    else std::snprintf(text, sizeof text, "%.1f GiB", double(bytes) / (1024.0 * 1024 * 1024));
    return text;
}

std::string texel_count(uint64_t texels)
{
    char text[48];
    // 999999 prints in full, 1000000 as 1.00 Mtexels.
    if (texels < 1000000) std::snprintf(text, sizeof text, "%llu texels", static_cast<unsigned long long>(texels));
    else std::snprintf(text, sizeof text, "%.2f Mtexels", double(texels) / 1e6);
    return text;
}

} // namespace bcforge::tools

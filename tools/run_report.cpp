#include "run_report.h"

#include "console.h"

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

nlohmann::json size_json(uint32_t width, uint32_t height)
{
    return {{"width", width}, {"height", height}};
}

std::string byte_count(uint64_t bytes)
{
    char text[48];
    if (bytes < 10 * 1024) std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else if (bytes < 10 * 1024 * 1024) std::snprintf(text, sizeof text, "%.1f KiB", double(bytes) / 1024);
    else if (bytes < 10ull * 1024 * 1024 * 1024) std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / (1024 * 1024));
    else std::snprintf(text, sizeof text, "%.1f GiB", double(bytes) / (1024.0 * 1024 * 1024));
    return text;
}

std::string texel_count(uint64_t texels)
{
    char text[48];
    if (texels < 1000000) std::snprintf(text, sizeof text, "%llu texels", static_cast<unsigned long long>(texels));
    else std::snprintf(text, sizeof text, "%.2f Mtexels", double(texels) / 1e6);
    return text;
}

} // namespace bcforge::tools

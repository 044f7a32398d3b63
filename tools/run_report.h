// What a command tells its caller: human-readable lines, and with --json one JSON document on
// stdout for the whole run (the human lines then go to stderr, so stdout stays parseable).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace bcforge::tools {

// The version of the documents' layout, their "schema" field: a new field keeps it, a field renamed,
// removed or given another meaning raises it. Formats and containers are named as in options, lower case.
constexpr int kJsonSchema = 1;

class RunReport {
public:
    RunReport(bool json, const char* command);

    bool json() const { return json_; }
    nlohmann::json& doc() { return doc_; }

    // Human-readable text (whole lines): on stdout, or on stderr under --json.
    void say(const std::string& text) const;

    // Under --json prints the document, with "schema", "command", "exit_code" and the "errors"
    // reported during the run; returns exit_code.
    int finish(int exit_code);

private:
    bool json_;
    nlohmann::json doc_;
};

// printf into a string.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string
format_text(const char* format, ...);

// {"width": w, "height": h}
nlohmann::json size_json(uint32_t width, uint32_t height);

// "448 bytes", "12.3 KiB", "4.5 MiB".
std::string byte_count(uint64_t bytes);

// "112 texels", "2.36 Mtexels".
std::string texel_count(uint64_t texels);

} // namespace bcforge::tools

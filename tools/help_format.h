// Help pages for the tool in plain words: what a command does, its arguments and options with
// their defaults and ranges as written in their descriptions, and examples. Replaces CLI11's
// layout, which shows type and validator names ("INT:INT in [1 - 4096]") instead.
#pragma once

#include <CLI/CLI.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bcforge::tools {

struct CommandHelp {
    std::string usage;    // after "Usage: ", e.g. "bcforge compress IMAGE.png... -f FORMAT [options]"
    std::string details;  // paragraphs separated by blank lines; lines starting with two spaces are kept
    std::vector<std::pair<std::string, std::string>> examples;  // command line, what it does
};

// Lays out one page per command. An option is shown by its names and the placeholder its
// type_name starts with (the part before any ':' that validators append); flags show none.
class HelpFormatter : public CLI::FormatterBase {
public:
    static constexpr size_t kWidth = 80;       // the page is wrapped to this many columns
    static constexpr size_t kNameColumn = 26;  // descriptions start here

    void describe(const CLI::App* app, CommandHelp help) { pages_[app] = std::move(help); }
    // The page given for app, or nullptr.
    const CommandHelp* page(const CLI::App* app) const
    {
        const auto found = pages_.find(app);
        return found == pages_.end() ? nullptr : &found->second;
    }
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;

private:
    std::map<const CLI::App*, CommandHelp> pages_;
};

// The placeholder of an option as the help shows it: "FORMAT", "N", "FILE.png..."; empty for a flag.
std::string option_placeholder(const CLI::Option* option);

// "-f, --format" (or the placeholder, for a positional argument).
std::string option_names(const CLI::Option* option);

// text wrapped to width columns, every line after the first indented by indent spaces.
std::string wrap_text(const std::string& text, size_t indent, size_t width);

} // namespace bcforge::tools

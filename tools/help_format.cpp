/*
 * Builds a command's help page as one string. make_help takes usage, details and examples from the
 * stored CommandHelp and the rest from the CLI11 app, appending section by section to one stream.
 * write_details and write_entry set up the hanging columns and leave line breaking to wrap_line,
 * which must be told the column where its text begins.
 */
#include "help_format.h"

#include <algorithm>
#include <sstream>

namespace bcforge::tools {
namespace {

// One line of text (no '\n') wrapped at word boundaries; continuation lines start at indent.
void wrap_line(std::ostringstream& out, const std::string& line, size_t first_column, size_t indent, size_t width)
{
    std::istringstream words(line);
    std::string word;
    size_t column = first_column;
    bool line_start = true;
    while (words >> word) {
        // The 1 is the space before the word, so a line may fill exactly width columns. The first
        // word on a line is never wrapped, so an overlong word is written whole.
        if (!line_start && column + 1 + word.size() > width) {
            out << '\n' << std::string(indent, ' ');
            column = indent;
            line_start = true;
        }
        if (!line_start) {
            out << ' ';
            ++column;
        }
        out << word;
        column += word.size();
        line_start = false;
    }
}

// A details line "  label   text": wrapped text keeps to the column where text starts.
size_t hanging_indent(const std::string& line)
{
    // Starting at 2 skips the leading spaces. In "  label   text" the gap is at 7 and the text at
    // 10, so continuation lines get 10 spaces.
    const size_t gap = line.find("  ", 2);
    if (gap == std::string::npos) return 4;
    const size_t text = line.find_first_not_of(' ', gap);
    return text == std::string::npos ? 4 : text;
}

void write_details(std::ostringstream& out, const std::string& details, size_t width)
{
    std::istringstream lines(details);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("  ", 0) == 0) {
            const size_t indent = hanging_indent(line);
            // Copied as it stands, because wrap_line would collapse the spaces that align the
            // text.
            out << line.substr(0, indent);
            wrap_line(out, line.substr(indent), indent, indent, width);
        } else {
            wrap_line(out, line, 0, 0, width);
        }
        // wrap_line writes nothing for an empty line, so this newline alone keeps paragraphs
        // apart.
        out << '\n';
    }
}

void write_entry(std::ostringstream& out, const std::string& left, const std::string& description)
{
    constexpr size_t column = HelpFormatter::kNameColumn;
    std::string head = "  " + left;
    // A left part of 22 characters makes a head of 24, which just leaves two spaces before column
    // 26; a longer one gets its own line. Clearing head then keeps the subtraction below from
    // wrapping around.
    if (head.size() + 2 > column) {
        out << head << '\n';
        head.clear();
    }
    out << head << std::string(column - head.size(), ' ');
    std::istringstream lines(description);
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        if (!first) out << '\n' << std::string(column, ' ');
        wrap_line(out, line, column, column, HelpFormatter::kWidth);
        first = false;
    }
    out << '\n';
}

} // namespace

std::string wrap_text(const std::string& text, size_t indent, size_t width)
{
    std::ostringstream out;
    wrap_line(out, text, 0, indent, width);
    return out.str();
}

std::string option_placeholder(const CLI::Option* option)
{
    if (option->get_expected_max() == 0) return "";  // a flag
    std::string name = option->get_type_name();
    // With no ':' find returns npos and the whole name stays.
    name = name.substr(0, name.find(':'));
    if (option->get_items_expected_max() > 1) name += "...";
    return name;
}

std::string option_names(const CLI::Option* option)
{
    if (option->get_positional()) return option_placeholder(option);
    std::string names;
    for (const std::string& s : option->get_snames()) names += (names.empty() ? "-" : ", -") + s;
    for (const std::string& l : option->get_lnames()) names += (names.empty() ? "--" : ", --") + l;
    const std::string value = option_placeholder(option);
    return value.empty() ? names : names + " " + value;
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const
{
    const auto page = pages_.find(app);
    // An app without a stored page still gets its title, commands and options.
    const CommandHelp help = page == pages_.end() ? CommandHelp{} : page->second;
    const bool is_command = app->get_parent() != nullptr;
    std::ostringstream out;

    const std::string title = is_command ? "bcforge " + app->get_name() : "bcforge";
    wrap_line(out, title + ": " + app->get_description(), 0, 4, kWidth);
    out << "\n\n";
    if (!help.usage.empty()) {
        wrap_line(out, "Usage: " + help.usage, 0, 11, kWidth);
        out << "\n\n";
    }
    if (!help.details.empty()) {
        write_details(out, help.details, kWidth);
        out << '\n';
    }

    // The filter asks for every defined subcommand; without one CLI11 returns only those parsed on
    // the command line.
    const std::vector<const CLI::App*> commands = app->get_subcommands([](const CLI::App*) { return true; });
    if (!commands.empty()) {
        out << "Commands:\n";
        for (const CLI::App* c : commands) write_entry(out, c->get_name(), c->get_description());
        out << '\n';
    }

    const std::vector<const CLI::Option*> options = app->get_options();
    const CLI::Option* help_flag = app->get_help_ptr();
    bool any_positional = false;
    for (const CLI::Option* o : options) any_positional |= o->get_positional();
    if (any_positional) {
        out << "Arguments:\n";
        for (const CLI::Option* o : options)
            if (o->get_positional()) write_entry(out, option_names(o), o->get_description());
        out << '\n';
    }
    out << "Options:\n";
    // The help flag is held back so that it ends the list; it is null when the app has none.
    for (const CLI::Option* o : options)
        if (!o->get_positional() && o != help_flag) write_entry(out, option_names(o), o->get_description());
    if (help_flag) write_entry(out, option_names(help_flag), "Show this help and exit.");
    out << '\n';

    if (!help.examples.empty()) {
        out << "Examples:\n";
        for (const auto& [command, what] : help.examples) {
            // The command is not wrapped, even past kWidth. The six spaces after it are why
            // wrap_line starts at column 6.
            out << "  " << command << "\n      ";
            wrap_line(out, what, 6, 6, kWidth);
            out << '\n';
        }
    }
    return out.str();
}

} // namespace bcforge::tools

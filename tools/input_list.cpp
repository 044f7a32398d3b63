/*
 * Turns command line arguments into a flat list of files to read. Each argument is a plain file, a
 * folder or an @ list, and the lines of a list go through the same step as direct arguments.
 * Folders are walked depth first, with images told from other files by their first bytes. Results
 * gather in one ExpandedInputs, and the first folder or list that cannot be read ends the
 * expansion.
 */
#include "input_list.h"

#include "codecs/image_input.h"
#include "file_io.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <system_error>

namespace bcforge::tools {
namespace fs = std::filesystem;
namespace {

// A file that cannot be opened counts as no image, so within a folder it lands in skipped instead
// of stopping the walk.
bool is_image_file(const std::string& path)
{
    InputFile in;
    std::string ignored;
    if (!in.open(path, ignored)) return false;
    uint8_t head[kImageSniffBytes];
    const size_t n = in.read(head, sizeof head);
    return sniff_image(head, n) != ImageFileKind::unknown;
}

class FolderWalk {
public:
    FolderWalk(bool recursive, ExpandedInputs& out) : recursive_(recursive), out_(out) {}

    // The images of `folder` (the argument as given) and, recursively, below it.
    bool walk(const std::string& folder, const std::string& subfolder, std::string& failed, std::string& error)
    {
        FileIdentity id;
        if (!file_identity(folder, id)) {
            failed = folder;
            error = "cannot read the folder";
            return false;
        }
        // The folder is marked before its entries are visited, so a link back to a folder still
        // being walked is caught too.
        if (!visited_.insert(id).second) {
            out_.revisited.push_back(folder);
            return true;
        }
        // Entries are collected first, so they can be sorted and the directory iterator is gone
        // before the walk goes deeper.
        std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
        std::error_code ec;
        for (fs::directory_iterator it(fs_path(folder), ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = utf8_string(it->path().filename());
            if (name.empty() || name[0] == '.') continue;
            // Kept apart from ec, so an entry whose type cannot be read, such as a dangling link,
            // is passed over without ending the listing.
            std::error_code kind;
            if (it->is_directory(kind)) {
                if (recursive_) entries.emplace_back(name, true);
            } else if (it->is_regular_file(kind)) {
                entries.emplace_back(name, false);
            }
        }
        if (ec) {
            failed = folder;
            error = "cannot read the folder: " + ec.message();
            return false;
        }
        std::sort(entries.begin(), entries.end());
        for (const auto& [name, is_folder] : entries) {
            const std::string path = utf8_string(fs_path(folder) / fs_path(name));
            if (is_folder) {
                // Grows by one name per folder: from the argument itself "" becomes "ui", then
                // "icons" joined below "ui".
                const std::string below = subfolder.empty() ? name : utf8_string(fs_path(subfolder) / fs_path(name));
                if (!walk(path, below, failed, error)) return false;
            } else if (is_image_file(path)) {
                out_.files.push_back({path, subfolder});
            } else {
                out_.skipped.push_back(path);
            }
        }
        return true;
    }

private:
    const bool recursive_;
    ExpandedInputs& out_;
    std::set<FileIdentity> visited_;
};

bool is_folder(const std::string& path)
{
    // An error reads as not a folder, so a missing path is passed on as a file name.
    std::error_code ec;
    return fs::is_directory(fs_path(path), ec);
}

} // namespace

std::vector<std::string> list_lines(const std::vector<uint8_t>& bytes)
{
    std::string text(bytes.begin(), bytes.end());
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its newline.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool expand_inputs(const std::vector<std::string>& arguments, bool recursive, ExpandedInputs& out,
                   std::string& failed_argument, std::string& error)
{
    out = ExpandedInputs{};
    auto add = [&](const std::string& path) {
        if (!is_folder(path)) {
            out.files.push_back({path, ""});
            return true;
        }
        // The visited set lives only as long as this walk, so a folder named in two arguments
        // gives its files twice.
        FolderWalk walk(recursive, out);  // each folder argument's tree on its own
        const size_t before = out.files.size();
        if (!walk.walk(path, "", failed_argument, error)) return false;
        // A folder holding only skipped files counts as empty too.
        if (out.files.size() == before) out.empty.push_back(path);
        return true;
    };
    for (const std::string& argument : arguments) {
        // A lone "@" is taken as a file name.
        if (argument.size() < 2 || argument[0] != '@') {
            if (!add(argument)) return false;
            continue;
        }
        const std::string list = argument.substr(1);
        std::vector<uint8_t> bytes;
        if (is_folder(list)) {
            failed_argument = argument;
            error = "is a folder, not a list of inputs";
            return false;
        }
        if (!read_whole_file(list, bytes, error)) {
            failed_argument = argument;
            error = "cannot read the list: " + error;
            return false;
        }
        // Lines go to add, not back through this loop, so a list cannot include another. If a
        // folder fails here, failed_argument names that folder, not the list.
        for (const std::string& line : list_lines(bytes))
            if (!add(line)) return false;
    }
    return true;
}

} // namespace bcforge::tools

// The inputs of compress as users name them: files, folders of images (-r: and the folders below,
// mirrored under --out-dir) and @LIST files of one input per line, expanded into the files to read.
#pragma once

#include <string>
#include <vector>

namespace bcforge::tools {

struct InputFileName {
    std::string path;       // as the argument or list gives it, a folder's files joined to it
    std::string subfolder;  // below the folder argument that held it ("" for a file named itself)
};

struct ExpandedInputs {
    std::vector<InputFileName> files;
    std::vector<std::string> skipped;  // files in folders that are no PNG, JPEG or TGA image, by their content
    std::vector<std::string> revisited;  // folders not entered again: reached before in the same tree (a link)
    std::vector<std::string> empty;      // folder arguments (or list lines) that held no image
};

// Expands the arguments in their order. A folder gives its regular files (symbolic links to them
// included) whose first bytes are a PNG, JPEG or TGA image's, sorted by name; names that start
// with a dot are left out; with `recursive`, the files of every folder below too (symbolic links
// to folders followed), each folder of one argument's tree entered once, by its identity, so a
// link back up the tree makes no loop. @LIST gives
// the lines of the file LIST, each a path as if given on the command line (a folder is expanded,
// another @ is a file name): a line's trailing carriage return and blank lines are dropped. Any
// other argument is a file, read later. Fails, naming the argument, on a list or folder that
// cannot be read.
bool expand_inputs(const std::vector<std::string>& arguments, bool recursive, ExpandedInputs& out,
                   std::string& failed_argument, std::string& error);

// The lines of a list file's bytes: a UTF-8 byte order mark, carriage returns before each line
// end and blank lines dropped.
std::vector<std::string> list_lines(const std::vector<uint8_t>& bytes);

} // namespace bcforge::tools

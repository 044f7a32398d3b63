/*
 * Matches a path's extension against the table of writable containers and builds the list shown in
 * messages from that same table, so a new entry reaches both.
 */
#include "output_formats.h"

#include "file_io.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace bcforge::tools {

bool has_extension(const std::string& path, const WritableFile& file)
{
    std::string ext = utf8_string(fs_path(path).extension());
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // UTF-8 bytes above 127 are where char is signed.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == file.extension;
}

const WritableContainer* texture_container_for(const std::string& path)
{
    for (const WritableContainer& c : kTextureContainers)
        if (has_extension(path, c.file)) return &c;
    return nullptr;
}

std::string texture_container_list()
{
    std::string list;
    const size_t count = std::size(kTextureContainers);
    for (size_t i = 0; i < count; ++i) {
        // Three entries would read "A, B or C".
        if (i > 0) list += i + 1 == count ? " or " : ", ";
        list += std::string(kTextureContainers[i].file.name) + " (" + kTextureContainers[i].file.extension + ")";
    }
    return list;
}

} // namespace bcforge::tools

/*
 * Recognises output files by comparing their extension with the kTextureContainers table, and
 * builds the list of types for messages from the same table, so a row added there reaches both.
 */
#include "output_formats.h"

#include "file_io.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace bcforge::tools {

bool has_extension(const std::string& path, const char* extension)
{
    std::string ext = utf8_string(fs_path(path).extension());
    // std::tolower is undefined for negative values, which bytes of a UTF-8 name can be as plain
    // char.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == extension;
}

bool texture_container_for(const std::string& path, TextureContainer& container)
{
    for (size_t i = 0; i < std::size(kTextureContainers); ++i)
        if (has_extension(path, kTextureContainers[i].extension)) {
            // The row index becomes the enum value, so the table must keep TextureContainer's
            // order.
            container = TextureContainer(i);
            return true;
        }
    return false;
}

std::string file_type_text(const WritableFile& file) { return std::string(file.label) + " (" + file.extension + ")"; }

std::string texture_container_list()
{
    std::string list;
    const size_t count = std::size(kTextureContainers);
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) list += i + 1 == count ? " or " : ", ";
        list += file_type_text({kTextureContainers[i].extension, kTextureContainers[i].label});
    }
    return list;
}

} // namespace bcforge::tools

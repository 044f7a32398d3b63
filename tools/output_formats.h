// The files the tool writes, known by their extension: the texture containers (their table is in
// image/texture.h) and PNG.
#pragma once

#include "image/texture.h"

#include <string>

namespace bcforge::tools {

// The tool's decoded images and heat maps.
struct WritableFile {
    const char* extension;  // lower case, with the dot
    const char* label;      // as a user knows it
};
inline constexpr WritableFile kImageFile = {".png", "PNG"};

// The container compress writes for path by its extension (compared without case); false for
// an extension of none.
bool texture_container_for(const std::string& path, TextureContainer& container);

// "DDS (.dds) or KTX2 (.ktx2)", "PNG (.png)": for messages and help.
std::string texture_container_list();
std::string file_type_text(const WritableFile& file);

// True if path ends in the extension (any case).
bool has_extension(const std::string& path, const char* extension);

} // namespace bcforge::tools

// The files the tool can write, known by their extension. Adding a container is one entry in
// kTextureContainers and one case where compress writes the file.
#pragma once

#include <string>

namespace bcforge::tools {

enum class TextureContainer { dds, ktx2 };

struct WritableFile {
    const char* extension;  // lower case, with the dot
    const char* name;       // as a user knows it
};

struct WritableContainer {
    WritableFile file;
    TextureContainer container;
};

inline constexpr WritableContainer kTextureContainers[] = {
    {{".dds", "DDS"}, TextureContainer::dds},
    {{".ktx2", "KTX2"}, TextureContainer::ktx2},
};

// The tool's decoded images and heat maps.
inline constexpr WritableFile kImageFile = {".png", "PNG"};

// The container compress writes for path by its extension (compared without case), or nullptr.
const WritableContainer* texture_container_for(const std::string& path);

// "DDS (.dds)", or "DDS (.dds) or KTX2 (.ktx2)": for messages and help.
std::string texture_container_list();

// True if path ends in the file's extension (any case).
bool has_extension(const std::string& path, const WritableFile& file);

} // namespace bcforge::tools

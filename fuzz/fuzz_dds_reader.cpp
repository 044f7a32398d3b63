// The tool's DDS reading path on any bytes: read_dds either fails with a message or describes
// levels of every surface (face, layer) that lie inside the file with the sizes their format and
// dimensions give, and every level then decodes (as the tool's decompress and compare commands do) without a fault.
#include <vector>

#include "codecs/dds.h"
#include "codecs/decode.h"
#include "fuzz_check.h"

using namespace bcforge::tools;
using bcforge_fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DdsImage dds;
    std::string error;
    if (!read_dds(data, size, dds, error)) {
        require(!error.empty(), "a refused DDS says why");
        return 0;
    }
    require(!dds.levels.empty(), "an accepted DDS has a level");
    require(dds.levels[0].width == dds.width && dds.levels[0].height == dds.height, "level 0 is the image");
    require(dds.faces == 1 || dds.faces == kCubeFaces, "one face or a cube map's six");
    const uint32_t surfaces = dds.faces * dds.layers;
    for (uint32_t surface = 0; surface < surfaces; ++surface)
        for (size_t l = 0; l < dds.levels.size(); ++l) {
            const DdsLevel& level = dds.levels[l];
            const size_t offset = surface_offset(dds, surface, uint32_t(l));
            require(level.width > 0 && level.height > 0, "levels are not empty");
            require(offset <= size && level.size <= size - offset, "levels lie inside the file");
            require(level.size == image_bytes(dds.format, level.width, level.height), "level size fits its format");
            std::vector<uint8_t> rgba(size_t(level.width) * level.height * 4);
            decode_image_rgba(dds.format, data + offset, level.width, level.height, rgba.data());
        }
    return 0;
}

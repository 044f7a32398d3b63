// The tool's DDS reading path on any bytes: read_dds either fails with a message or describes
// levels that lie inside the file with the sizes their format and dimensions give, and every
// level then decodes (as the tool's decompress and compare commands do) without a fault.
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
    for (const DdsLevel& level : dds.levels) {
        require(level.width > 0 && level.height > 0, "levels are not empty");
        require(level.offset <= size && level.size <= size - level.offset, "levels lie inside the file");
        require(level.size == image_bytes(dds.format, level.width, level.height), "level size fits its format");
        std::vector<uint8_t> rgba(size_t(level.width) * level.height * 4);
        decode_image_rgba(dds.format, data + level.offset, level.width, level.height, rgba.data());
    }
    return 0;
}

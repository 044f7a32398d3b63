// The tool's KTX2 reading path on any bytes: read_ktx2 either fails with a message or returns
// levels that tile its inflated payload with the sizes their format and dimensions give, and
// every level then decodes (as the tool's decompress and compare commands do) without a fault.
#include <algorithm>
#include <vector>

#include "codecs/decode.h"
#include "codecs/image_limits.h"
#include "codecs/ktx2.h"
#include "fuzz_check.h"

using namespace bcforge::tools;
using bcforge_fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ktx2Image ktx;
    std::string error;
    if (!read_ktx2(data, size, ktx, error)) {
        require(!error.empty(), "a refused KTX2 file says why");
        return 0;
    }
    require(!ktx.levels.empty(), "an accepted KTX2 file has a level");
    require(ktx.levels[0].width == ktx.width && ktx.levels[0].height == ktx.height, "level 0 is the image");
    // A chain of the largest image holds less than 2 bytes per texel of its top level; every
    // surface (face, layer) together are at most a cube map of it.
    require(ktx.payload.size() <= 2 * kMaxSurfaceTexels, "inflation is bounded by the image-size limit");
    require(ktx.faces == 1 || (ktx.faces == kCubeFaces && ktx.width == ktx.height), "cube maps have six square faces");
    size_t offset = 0;
    for (const DdsLevel& level : ktx.levels) {
        require(level.width > 0 && level.height > 0, "levels are not empty");
        require(level.offset == offset, "levels follow each other, level 0 first");
        require(level.size == image_bytes(ktx.format, level.width, level.height), "level size fits its format");
        offset += level.size;
    }
    require(offset == ktx.surface_bytes, "a surface is its levels");
    const size_t surfaces = size_t(ktx.faces) * ktx.layers;
    require(ktx.payload.size() == ktx.surface_bytes * surfaces, "the surfaces fill the payload");
    for (size_t s = 0; s < surfaces; ++s)
        for (const DdsLevel& level : ktx.levels) {
            // Large levels are only checked for their place: decoding them would only cost time.
            if (uint64_t(level.width) * level.height > (1u << 20)) continue;
            std::vector<uint8_t> rgba(size_t(level.width) * level.height * 4);
            decode_image_rgba(ktx.format, ktx.payload.data() + level.offset + s * ktx.surface_bytes, level.width,
                              level.height, rgba.data());
        }
    return 0;
}

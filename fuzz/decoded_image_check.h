// What an image reader's result on any bytes must be: a refusal that says why and leaves no
// image, or width * height RGBA texels, which the compress command then pads to whole blocks
// and halves for mipmaps, all without a fault.
#pragma once

#include <string>
#include <vector>

#include "codecs/byte_source.h"
#include "fuzz_check.h"
#include "image/image_ops.h"
#include "image/mipmaps.h"
#include "image/texture.h"

namespace bcforge_fuzz {

inline void check_decoded(bool ok, const bcforge::tools::Image& img, const std::string& error)
{
    using namespace bcforge::tools;
    if (!ok) {
        require(!error.empty(), "a refused image says why");
        require(img.width == 0 && img.height == 0 && img.rgba.empty(), "a refused image leaves no image");
        return;
    }
    require(img.width > 0 && img.height > 0, "an accepted image has texels");
    require(img.rgba.size() == size_t(img.width) * img.height * 4, "RGBA8, tightly packed");
    const size_t padded = size_t((img.width + 3) / 4 * 4) * ((img.height + 3) / 4 * 4);
    for (int channels : {3, 4})
        require(padded_texels(img, channels).size() == padded * size_t(channels), "padded to whole blocks");
    const std::vector<Image> chain = mip_chain(img, 2, MipSettings{});
    require(chain.size() == 2, "two levels asked, two made");
    const Image& half = chain[1];
    require(half.width == (img.width > 1 ? img.width / 2 : 1) && half.height == (img.height > 1 ? img.height / 2 : 1) &&
                half.rgba.size() == size_t(half.width) * half.height * 4,
            "the next mipmap level");
}

// The bytes as a stream of unknown size (a pipe): reader must outlive the source.
inline bcforge::tools::ByteSource pipe_source(bcforge::tools::MemoryReader& reader)
{
    bcforge::tools::ByteSource s = reader.source();
    s.size = UINT64_MAX;
    return s;
}

} // namespace bcforge_fuzz

// Image preparation for the encoders: padding to whole blocks, texel layouts, mipmaps.
#pragma once

#include "codecs/png_io.h"

#include <cstdint>
#include <vector>

namespace bcforge::tools {

// The texels of img in `channels` (3: RGB8, 4: RGBA8) per texel, padded to a multiple of 4 in
// both directions by repeating the last column and the last row.
std::vector<uint8_t> padded_texels(const Image& img, int channels);

// The next level of a mipmap chain: max(1, w / 2) x max(1, h / 2), each texel the area-weighted
// mean of the source texels it covers (a 2x2 box; 3 texels wide across an odd size), rounded.
Image half_size(const Image& img);

} // namespace bcforge::tools

// Image preparation for the encoders: padding to whole blocks, texel layouts.
#pragma once

#include "codecs/png_io.h"

#include <cstdint>
#include <vector>

namespace bcforge::tools {

// The texels of img in `channels` (3: RGB8, 4: RGBA8) per texel, padded to a multiple of 4 in
// both directions by repeating the last column and the last row.
std::vector<uint8_t> padded_texels(const Image& img, int channels);

} // namespace bcforge::tools

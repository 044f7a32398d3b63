// Image preparation for the encoders: padding to whole blocks, texel layouts.
#pragma once

#include "texture.h"

#include <cstdint>
#include <vector>

namespace bcforge::tools {

// The texels of img in `channels` (3: RGB8, 4: RGBA8) per texel, padded to a multiple of 4 in
// both directions by repeating the last column and the last row.
std::vector<uint8_t> padded_texels(const Image& img, int channels);

// One row of `width` RGBA8 texels as `channels` bytes per texel, padded to `padded_width`
// (>= width) by repeating its last texel.
void pad_row(const uint8_t* rgba, uint32_t width, uint32_t padded_width, int channels, uint8_t* out);

// Blue of a BC5 normal map rebuilt from red and green: x and y are red and green mapped from
// 0..255 to -1..1, z = sqrt(1 - x^2 - y^2) (0 where x^2 + y^2 > 1), mapped back to 0..255.
void rebuild_normal_z(Image& img);

// An RGB8 picture of where two images of one size differ: each texel's largest error over the
// channels in channel_mask (bit 0 = R), coloured as kHeatMapLegend says.
std::vector<uint8_t> error_heat_map(const Image& original, const Image& decoded, unsigned channel_mask);
inline constexpr const char* kHeatMapLegend = "black 0, blue 4, green 8, yellow 16, red 32, white 64 or more";

// The heat map's colour of one error value.
void heat_colour(int error, uint8_t* rgb);

} // namespace bcforge::tools

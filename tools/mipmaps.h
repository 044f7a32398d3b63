// Mipmap chains: every level filtered from the full-resolution image (never from the level
// before it), separably, in float, with a choice of filter. Colour is filtered in linear light
// when the texels are sRGB-encoded, weighted by alpha when alpha is straight, and normal maps are
// filtered as unit vectors.
#pragma once

#include "codecs/colour_space.h"
#include "codecs/png_io.h"

#include <cstdint>
#include <vector>

namespace bcforge::tools {

enum class MipFilter {
    box,     // area average of the texels each level texel covers
    kaiser,  // Kaiser-windowed sinc, 3 level texels each side, beta 4: sharper, less aliasing
};

// "box" or "kaiser".
const char* mip_filter_name(MipFilter filter);

struct MipSettings {
    MipFilter filter = MipFilter::kaiser;
    ColourSpace colour_space = ColourSpace::linear;  // sRGB: RGB decoded to linear light, alpha never
    bool alpha_weighted = false;   // colour weighted by alpha (premultiply, filter, divide back)
    bool normal_map = false;       // RGB is a normal in [-1, 1]; levels hold renormalised normals
    float alpha_coverage = -1.0f;  // in (0, 1]: keep the top level's fraction of alpha >= this
};

// Levels 0 .. count - 1 of img's chain: level l is max(1, w >> l) x max(1, h >> l). Level 0 is
// img itself, except that a normal map's texels are renormalised. Normal maps: z comes from
// blue, or is rebuilt from red and green when every blue is 0 (a two-channel source); every
// level stores the unit normal in RGB.
std::vector<Image> mip_chain(const Image& img, uint32_t count, const MipSettings& settings);

// Texels whose alpha counts as covered at threshold t (what --alpha-coverage keeps).
uint64_t covered_texels(const Image& img, float threshold);

} // namespace bcforge::tools

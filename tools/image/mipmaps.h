// Mipmap chains: every level filtered from the full-resolution image (never from the level
// before it), separably, in float, with a choice of filter. Colour is filtered in linear light
// when the texels are sRGB-encoded, weighted by alpha when alpha is straight, and normal maps are
// filtered as unit vectors.
//
// The image is read once, a few rows at a time: each row is converted to float once and filtered
// across for every level in the same sweep; each level keeps only the filtered rows its next
// rows still need. No float copy of the image is made, so the memory of a chain is the image,
// its levels (a third of it) and a few rows per level.
#pragma once

#include "colour_space.h"
#include "texture.h"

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
    bool wrap = false;             // the image repeats at its edges (a tiling texture), else it is mirrored
};

// Levels 1 .. count - 1 of img's chain (none when count <= 1): level l is max(1, w >> l) x
// max(1, h >> l). Normal maps: z comes from blue, or is rebuilt from red and green when every
// blue is 0 (a two-channel source); every level stores the unit normal in RGB. The result does
// not depend on the number of threads (an OpenMP team over rows for large images) nor on the
// instruction set.
std::vector<Image> mip_levels_below_top(const Image& img, uint32_t count, const MipSettings& settings);

// img resampled to width x height (either side larger or smaller) by the mip filter's kernel,
// as a level is filtered (linear light, alpha weighting, normals), mirrored at the edges;
// --alpha-coverage is not applied. An empty image for an empty img.
Image resampled_image(const Image& img, uint32_t width, uint32_t height, const MipSettings& settings);

// At most the memory mip_levels_below_top takes for an image of this size besides the image
// and the levels it returns (and --alpha-coverage's alpha of the levels, 4 bytes a texel): the
// rows the levels keep and each thread's own, for a team of `threads`.
uint64_t mip_filter_bytes(uint32_t width, uint32_t height, uint32_t threads);

// Levels 0 .. count - 1: level 0 is img itself, except that a normal map's texels are
// renormalised (renormalise_normals), then mip_levels_below_top.
std::vector<Image> mip_chain(const Image& img, uint32_t count, const MipSettings& settings);

// Whether a normal map's blue holds z (some blue above 0); else z is rebuilt from red and green.
bool blue_holds_z(const Image& img);

// Level 0 of a normal map as mip_chain stores it, for `count` RGBA8 texels: each texel's normal
// renormalised, alpha kept. in and out may be the same.
void renormalise_normals(const uint8_t* in, size_t count, bool blue_is_z, uint8_t* out);

// Texels whose alpha counts as covered at threshold t (what --alpha-coverage keeps).
uint64_t covered_texels(const Image& img, float threshold);

} // namespace bcforge::tools

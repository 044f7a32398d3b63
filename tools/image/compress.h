// From a decoded image to a texture file's bytes: the blocks of every level through the library's
// encoders, then the DDS or KTX2 file around them.
#pragma once

#include "codecs/dds.h"
#include "colour_space.h"
#include "mipmaps.h"
#include "prepare.h"
#include "team.h"
#include "texture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bcforge::tools {

struct CompressedTexture {
    DdsDescription desc;
    std::vector<uint8_t> blocks;  // every level, level 0 first
    double encode_seconds = 0.0;  // time spent inside the library (the mean of a team whose threads each call it)
    double mip_seconds = 0.0;     // time spent filtering the levels below the top
    uint64_t texels_encoded = 0;  // padded texels of every level
};

// How a texture is made from an image, besides its block format.
struct TextureSettings {
    int32_t solid_threshold = 0;
    uint32_t mip_levels = 1;  // the full-size level included; 0, or more than the full chain has: the full chain
    ColourSpace colour_space = ColourSpace::linear;  // sRGB: BC1 and BC7 only
    MipFilter mip_filter = MipFilter::kaiser;
    bool wrap = false;             // the mip filter (and resampling) repeats the image at its edges, else mirrors it
    bool normal_map = false;       // BC5 only: levels of renormalised unit normals
    float alpha_coverage = -1.0f;  // BC7 and BC3 only: alpha-test coverage to keep at this threshold
    int channel = 0;               // BC4 only: the channel it stores, 0 (red) to 3 (alpha)
    // What prepare_image does first, in this order:
    Swizzle swizzle;               // the channels rearranged
    bool flip_green = false;       // green inverted, after the swizzle
    SizeRule size;                 // resampled by the mip filter's kernel (mip_filter, colour_space)
    TeamSize team;                 // of each library call and filter region: the calling thread's, given back after
};

// BC1 and BC5 get RGB8 texels, BC7 RGBA8; BC4 is settings.channel through encode_bc5, two blocks
// a call, and BC3 encode_bc1's colour after alpha so made. Each level is padded to whole blocks and
// keeps its true size in the description. BC7 and BC3 with alpha filter colour weighted by
// alpha. The settings are valid for the format (no sRGB BC4 or BC5, normal maps BC5 only:
// asserted, as the tool checks its options first). Fails only on an image of no texels or over the tool's size
// limit (codecs/image_limits.h), whose sides all fit the library's 32-bit widths and heights.
bool compress_texture(const Image& img, BlockFormat format, const TextureSettings& settings,
                      CompressedTexture& out, std::string& error);

// The image as settings.swizzle, flip_green and size make it, in place, before compress_texture:
// a new size resampled by the mip filter's kernel as a level would be (linear light for sRGB, alpha
// weighted where the format keeps alpha, normals as unit vectors). Fails on a size over the tool's
// limit.
bool prepare_image(Image& img, BlockFormat format, const TextureSettings& settings, std::string& error);

// Surfaces compressed one at a time, each as a file alone is, stacked into one texture: a cube
// map's six faces (+X, -X, +Y, -Y, +Z, -Z) layer by layer, or an array's layers. append_surface
// adds surface `index`, the first giving the description; it fails, in words about that surface,
// when its size is not the first's (named `first` in the message) or a cube map's face is not square.
bool append_surface(CompressedTexture& texture, const CompressedTexture& surface, size_t index, bool cube,
                    const std::string& first, std::string& error);
// Once every one of `count` surfaces is in: faces (6 or 1) a layer, an array or not.
void finish_surfaces(CompressedTexture& texture, uint32_t faces, size_t count, bool array);

// The bytes of the texture's file: DDS, or KTX2 with every level supercompressed by Zstandard at
// zstd_level (1 to 22; 0 stores them as they are). Fails as write_dds and write_ktx2 do.
bool write_texture_file(const CompressedTexture& texture, TextureContainer container, int zstd_level,
                        std::vector<uint8_t>& out, std::string& error);

// The team compress_texture gives a library call over `texels` texels that cost what encoding
// them as `format` does: size.threads when fixed, else no more threads than the work is worth
// (size.threads 0: none is set).
uint32_t call_team(TeamSize size, BlockFormat format, uint64_t texels);

// One library call over whole blocks (BC1 and BC5 from RGB8 texels, BC7 from RGBA8) on the calling
// thread's OpenMP team; returns the seconds spent in it.
double encode_blocks(BlockFormat format, const uint8_t* texels, uint32_t width, uint32_t height, int32_t solid_threshold,
                     uint8_t* dst);

// The most memory compressing one width x height image takes at once, its decoded texels
// included, for a team of settings.team.threads (0: the runtime's default): what a file in flight
// counts against the run's memory budget. The one estimate of it; it follows compress_texture
// and mip_levels_below_top.
uint64_t compress_memory_bytes(uint32_t width, uint32_t height, BlockFormat format, const TextureSettings& settings);

} // namespace bcforge::tools

// Images the benchmark encodes: the developers' corpus and three synthetic kinds, each in the
// texel layout a format reads (RGB8 for BC1 and BC5, RGBA8 for BC7).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bcforge::bench {

struct Raster {
    int32_t width = 0;
    int32_t height = 0;
    int texel_bytes = 0;  // 3 (RGB8) or 4 (RGBA8)
    std::vector<uint8_t> texels;

    int64_t pixels() const { return int64_t(width) * height; }
};

// What the corpus manifest says a file holds.
enum class CorpusKind { colour, normal, alpha };

struct CorpusImage {
    std::string file;
    CorpusKind kind;
    Raster rgba;  // always RGBA8; opaque files get alpha 255
};

// Reads every PNG the directory's MANIFEST.md lists (its table's first two columns: file,
// kind). Returns false with a message when the manifest or an image cannot be read.
bool load_corpus(const std::string& dir, std::vector<CorpusImage>& out, std::string& error);

// Uniform noise in every channel, from a fixed seed so that every run sees the same texels.
Raster make_noise(int32_t width, int32_t height, int texel_bytes, uint32_t seed);
// Smooth ramps: red across, green down, blue diagonally, alpha against red.
Raster make_gradient(int32_t width, int32_t height, int texel_bytes);
// One colour everywhere: every block takes the solid path.
Raster make_flat(int32_t width, int32_t height, int texel_bytes);

// The same texels with texel_bytes channels: drops alpha, or adds an opaque one.
Raster convert_texels(const Raster& src, int texel_bytes);
// The top-left width x height texels (clamped to the image).
Raster crop(const Raster& src, int32_t width, int32_t height);
// A size x size image of tiles of size / 4, tile i showing images[i % n] repeated from its
// top-left corner. Image sizes are whole blocks, so every block is a block of a source image.
Raster make_mosaic(const std::vector<const Raster*>& images, int32_t size);
// The image and every level below it down to 1 x 1, each the 2 x 2 box average of the one
// above (sides halved and rounded down, at least 1; an odd last row or column is dropped).
std::vector<Raster> make_mip_chain(const Raster& base);

} // namespace bcforge::bench

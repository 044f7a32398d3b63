// Whole-image goldens: one 64-bit hash of every export's output for a few seeded images of
// mixed content under several thresholds. The hashes are those of the scalar block encoders,
// the reference; every SIMD level and every export must give them too. A change of a single
// rounding anywhere (an addition grouped differently, in the encoder and the kernels alike)
// changes some blocks of these images and so fails here; a deliberate change of the bytes is a
// visible edit of the table below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "image_cases.h"

using namespace bcforge_test;

namespace {

// ---- the images: 4x4 blocks of mixed kinds, in RGBA (BC7) and its RGB part (BC1, BC5) ------
// Noise, a smooth gradient across the image, flat 16x16 areas, pure colours (0 or 255 per
// channel), near-flat blocks (a base +- 0..3), two-colour blocks, and alpha at its extremes
// (0, 1, 254, 255). The size is not a multiple of 4: the partial edge blocks are never read.
constexpr int32_t kWidth = 514, kHeight = 258;

std::vector<uint8_t> mixed_image(uint64_t seed)
{
    std::vector<uint8_t> img(size_t(kWidth) * kHeight * 4);
    Rng rng(seed);
    const auto texel = [&img](int32_t x, int32_t y) { return &img[(size_t(y) * kWidth + size_t(x)) * 4]; };
    for (int32_t by = 0; by < kHeight / 4 + 1; ++by)
        for (int32_t bx = 0; bx < kWidth / 4 + 1; ++bx) {
            const uint32_t kind = rng.below(12);
            uint8_t base[4], other[4];
            for (int c = 0; c < 4; ++c) { base[c] = rng.byte(); other[c] = rng.byte(); }
            const uint64_t area = (uint64_t(bx / 4) * 7919u + uint64_t(by / 4) * 104729u + seed) * 0x9E3779B97F4A7C15ull;
            for (int k = 0; k < 16; ++k) {
                const int32_t x = 4 * bx + k % 4, y = 4 * by + k / 4;
                if (x >= kWidth || y >= kHeight) continue;
                uint8_t* t = texel(x, y);
                for (int c = 0; c < 4; ++c) {
                    int v;
                    switch (kind) {
                    case 0: case 1: case 2: case 3: v = rng.byte(); break;  // noise
                    case 4: v = (x * (c + 1) + y * (3 - c) + int(seed)) & 255; break;  // gradient
                    case 5: v = int(area >> (8 * c)) & 255; break;  // flat area
                    case 6: v = rng.below(2) ? 255 : 0; break;  // pure colours
                    case 7: v = std::min(255, base[c] + int(rng.below(4))); break;  // near-flat
                    case 8: v = rng.below(2) ? base[c] : other[c]; break;  // two colours
                    case 9: v = c == 3 ? (rng.below(2) ? 255 : 0) : rng.byte(); break;  // alpha 0 / 255
                    case 10: v = c == 3 ? int((0xFFFE0100u >> (8 * rng.below(4))) & 255) : base[c]; break;
                    default: v = c == 3 ? 255 : (base[c] + 3 * (k % 4) + 5 * (k / 4)) & 255; break;  // opaque ramp
                    }
                    t[c] = uint8_t(v);
                }
            }
        }
    return img;
}

std::vector<uint8_t> rgb_of(const std::vector<uint8_t>& rgba)
{
    std::vector<uint8_t> rgb(rgba.size() / 4 * 3);
    for (size_t i = 0; i < rgba.size() / 4; ++i)
        std::memcpy(&rgb[3 * i], &rgba[4 * i], 3);
    return rgb;
}

constexpr uint64_t kSeeds[] = {1, 2, 3};

const std::vector<uint8_t>& image(size_t seed_index, int texel_bytes)
{
    static const std::vector<std::vector<uint8_t>> rgba = [] {
        std::vector<std::vector<uint8_t>> v;
        for (uint64_t seed : kSeeds) v.push_back(mixed_image(seed));
        return v;
    }();
    static const std::vector<std::vector<uint8_t>> rgb = [] {
        std::vector<std::vector<uint8_t>> v;
        for (const auto& img : rgba) v.push_back(rgb_of(img));
        return v;
    }();
    return texel_bytes == 4 ? rgba[seed_index] : rgb[seed_index];
}

// ---- the table: export, image seed, threshold (the plain exports use 0), hash ----------------
struct Golden {
    const char* format;  // bc1, bc5, bc7
    bool plain;          // encode_bc1 (threshold 0) rather than encode_bc1_ex
    uint64_t seed;
    int32_t threshold;
    uint64_t hash;
};

const Golden kGoldens[] = {
    {"bc1", true, 1, 0, 0xd8de6b3fe5d64f3cull},
    {"bc1", false, 1, -1, 0xd8de6b3fe5d64f3cull},
    {"bc1", false, 1, 4, 0x8226f1d2c7debc74ull},
    {"bc1", false, 1, 32, 0x74a34a8c629f509full},
    {"bc1", false, 1, 600, 0x1d3656ccdc647e45ull},
    {"bc1", true, 2, 0, 0x61b6c0f6f24aa142ull},
    {"bc1", false, 2, -1, 0x61b6c0f6f24aa142ull},
    {"bc1", false, 2, 4, 0x578067e48d1014d3ull},
    {"bc1", false, 2, 32, 0x34dde697f248da3eull},
    {"bc1", false, 2, 600, 0x2bed472ac3fa1759ull},
    {"bc1", true, 3, 0, 0x103f5ad62c683d19ull},
    {"bc1", false, 3, -1, 0x103f5ad62c683d19ull},
    {"bc1", false, 3, 4, 0xcf561298445ed682ull},
    {"bc1", false, 3, 32, 0x398150d58c625fd2ull},
    {"bc1", false, 3, 600, 0xbb0672423697db05ull},
    {"bc5", true, 1, 0, 0x0c83edbe678794c8ull},
    {"bc5", false, 1, -1, 0x0c83edbe678794c8ull},
    {"bc5", false, 1, 4, 0xc9eb616448920596ull},
    {"bc5", false, 1, 32, 0x34e120a86c8c7673ull},
    {"bc5", false, 1, 600, 0xa649e7a56b670445ull},
    {"bc5", true, 2, 0, 0x0084092bb06e8c0dull},
    {"bc5", false, 2, -1, 0x0084092bb06e8c0dull},
    {"bc5", false, 2, 4, 0xbe5ee58316cb7461ull},
    {"bc5", false, 2, 32, 0xb07a8b7344651bf8ull},
    {"bc5", false, 2, 600, 0xd664719e4f711a55ull},
    {"bc5", true, 3, 0, 0xab7c46207afbd13full},
    {"bc5", false, 3, -1, 0xab7c46207afbd13full},
    {"bc5", false, 3, 4, 0xec6acfe8a0f22da3ull},
    {"bc5", false, 3, 32, 0xfca22752f507d6b9ull},
    {"bc5", false, 3, 600, 0xd6760aba0aaad5edull},
    {"bc7", true, 1, 0, 0x8355c03957e86247ull},
    {"bc7", false, 1, -1, 0xf89555c8fd0616d0ull},
    {"bc7", false, 1, 4, 0x5b72ecdff2022e1eull},
    {"bc7", false, 1, 32, 0xce57691dca84c7b5ull},
    {"bc7", false, 1, 600, 0xdc7c9b6678abebc5ull},
    {"bc7", true, 2, 0, 0x655fa6665bde8436ull},
    {"bc7", false, 2, -1, 0x0895a5e3378e4b90ull},
    {"bc7", false, 2, 4, 0x31a2d4938ae808dbull},
    {"bc7", false, 2, 32, 0xc780fb553f0f3e01ull},
    {"bc7", false, 2, 600, 0xf86d7b638452155aull},
    {"bc7", true, 3, 0, 0xa9ea1cdaaa011f84ull},
    {"bc7", false, 3, -1, 0x7622e54149b7bf07ull},
    {"bc7", false, 3, 4, 0x0476f225fb7f5d98ull},
    {"bc7", false, 3, 32, 0x7d7a32b10202d9d9ull},
    {"bc7", false, 3, 600, 0x777374651994ed10ull},
};

const ImageFormat& format_named(const std::string& name)
{
    for (const ImageFormat& f : image_formats())
        if (name == f.name) return f;
    throw std::runtime_error("no format " + name);
}

size_t seed_index(uint64_t seed)
{
    for (size_t i = 0; i < sizeof kSeeds / sizeof kSeeds[0]; ++i)
        if (kSeeds[i] == seed) return i;
    throw std::runtime_error("no image of seed " + std::to_string(seed));
}

std::string hex(uint64_t h)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%016" PRIx64, h);
    return buf;
}

class WholeImage : public testing::TestWithParam<std::tuple<std::string, Path>> {
protected:
    void SetUp() override { BCFORGE_SKIP_UNSUPPORTED(std::get<1>(GetParam())); }
};

// Every golden of one format, by the exports themselves or on one level (the scalar path or a
// SIMD level).
TEST_P(WholeImage, EveryExportAndLevelGivesTheGoldenHash)
{
    const std::string& format = std::get<0>(GetParam());
    const Path& path = std::get<1>(GetParam());
    const ImageFormat& f = format_named(format);
    int rows = 0;
    for (const Golden& g : kGoldens) {
        if (format != g.format) continue;
        ++rows;
        const std::vector<uint8_t>& src = image(seed_index(g.seed), f.texel_bytes);
        std::vector<uint8_t> out(output_bytes(f, kWidth, kHeight));
        const std::string what = std::string(g.format) + (g.plain ? " plain" : " _ex") + ", image " +
                                 std::to_string(g.seed) + ", threshold " + std::to_string(g.threshold);
        if (!path.exports)
            f.image(path.level, src.data(), kWidth, kHeight, g.plain ? 0 : g.threshold, out.data());
        else if (g.plain)
            f.plain(src.data(), kWidth, kHeight, out.data());
        else
            f.ex(src.data(), kWidth, kHeight, g.threshold, out.data());
        EXPECT_EQ(hex(fnv1a(out)), hex(g.hash)) << what << " (" << path.name << ")";
    }
    EXPECT_GT(rows, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, WholeImage,
                         testing::Combine(testing::Values("bc1", "bc5", "bc7"), testing::ValuesIn(all_paths())),
                         [](const auto& info) {
                             return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
                         });

} // namespace

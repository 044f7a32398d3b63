// Shared by the block fuzz targets: reading a block and a threshold from the fuzzer's bytes,
// failing loudly, and checking that every SIMD path of the image encoders gives the scalar
// encoder's bytes for blocks made from the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "front/dispatch.h"
#include "fuzz_check.h"

namespace bcforge_fuzz {

// The first N bytes are the block, the next four the threshold (little-endian, any value);
// missing bytes read as zero, extra bytes are ignored.
template <size_t N>
struct BlockInput {
    uint8_t block[N] = {};
    int32_t threshold = 0;

    BlockInput(const uint8_t* data, size_t size)
    {
        std::memcpy(block, data, size < N ? size : N);
        uint8_t t[4] = {};
        if (size > N) std::memcpy(t, data + N, size - N < 4 ? size - N : 4);
        threshold = int32_t(uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24);
    }
};

// Blocks per row of the image the SIMD paths are checked on: on every level each kernel that
// takes a share of a row gets a batch (BC5's 32, 16 and 8 blocks, the others' 16, 8 and 4) and
// blocks are left over for the block-by-block tail.
constexpr int kImageBlocks = 63;

// Texel k of the image's block j: the input's texel (k + j) mod 16, inverted in odd blocks.
// Every block keeps the input's structure (its ranges, how flat it is) in another arrangement.
inline uint8_t variant_byte(const uint8_t* texels, int texel_bytes, int j, int k, int channel)
{
    const uint8_t v = texels[((k + j) % 16) * texel_bytes + channel];
    return j % 2 ? uint8_t(255 - v) : v;
}

// Encodes a one-block-row image (with a partial column and row beside it) on every level and
// compares each block with the scalar encoder's bytes for it, expected(j, out).
template <int TexelBytes, int BlockBytes, class Fill, class Expected>
void check_every_level(void (*encode_image)(bcforge::SimdLevel, const uint8_t*, int32_t, int32_t, int32_t, uint8_t*),
                       int32_t threshold, Fill fill_texel, Expected expected)
{
    constexpr int32_t width = 4 * kImageBlocks + 3, height = 5;
    uint8_t image[width * height * TexelBytes];
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            fill_texel(x / 4, 4 * (y % 4) + x % 4, image + (y * width + x) * TexelBytes);

    uint8_t want[kImageBlocks * BlockBytes];
    for (int j = 0; j < kImageBlocks; ++j) expected(j, want + j * BlockBytes);

    for (bcforge::SimdLevel l : bcforge::kSimdLevels) {
        if (!bcforge::simd_level_supported(l)) {
            static unsigned told = 0;  // once per level and program: the replays run many inputs
            if ((told >> int(l) & 1) == 0) std::fprintf(stderr, "skipped level %d: this processor lacks it\n", int(l));
            told |= 1u << int(l);
            continue;
        }
        uint8_t got[kImageBlocks * BlockBytes];
        encode_image(l, image, width, height, threshold, got);
        if (std::memcmp(got, want, sizeof want) != 0) {
            std::fprintf(stderr, "level %d differs from the scalar block encoder\n", int(l));
            fail("every path gives the scalar bytes");
        }
    }
}

} // namespace bcforge_fuzz

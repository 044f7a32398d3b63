// The three formats side by side, as the block driver (block_driver.h) sees them: texel and
// block sizes, the scalar path for one block, and the batch kernels with their batch sizes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "block_driver.h"
#include "../encoders/block_formats.h"
#include "../encoders/encoders.h"
#include "../encoders/kernels.h"

namespace bcforge {

// BC1: 3-byte RGB texels gathered into 48 bytes, 8-byte blocks.
struct Bc1Format {
    static constexpr int kTexelBytes = 3;
    static constexpr int kBlockBytes = kBc1BlockBytes;

    static void encode_block(const uint8_t* src, ptrdiff_t pitch, uint8_t* out, int32_t solid_threshold)
    {
        uint8_t block[16 * kTexelBytes];
        gather_block<kTexelBytes>(src, pitch, block);
        encode_bc1_block(block, out, solid_threshold);
    }

#if defined(BCFORGE_X86_KERNELS)
    static constexpr BatchKernel* kSse41Kernel = encode_bc1_blocks_sse41;
    static constexpr int32_t kSse41Blocks = kBc1BlocksSse41;
    static constexpr BatchKernel* kAvx2Kernel = encode_bc1_blocks_avx2;
    static constexpr int32_t kAvx2Blocks = kBc1BlocksAvx2;
#endif
#if defined(BCFORGE_NEON_KERNELS)
    static constexpr BatchKernel* kNeonKernel = encode_bc1_blocks_neon;
    static constexpr int32_t kNeonBlocks = kBc1BlocksNeon;
#endif
#if defined(BCFORGE_SIMD128_KERNELS)
    static constexpr BatchKernel* kSimd128Kernel = encode_bc1_blocks_simd128;
    static constexpr int32_t kSimd128Blocks = kBc1BlocksSimd128;
#endif
};

// BC5: the red and green bytes of 3-byte texels split into two 16-byte arrays, each encoded
// as a BC4 block (red first); blue is never read.
struct Bc5Format {
    static constexpr int kTexelBytes = 3;
    static constexpr int kBlockBytes = kBc5BlockBytes;

    static void encode_block(const uint8_t* src, ptrdiff_t pitch, uint8_t* out, int32_t solid_threshold)
    {
        uint8_t red[16], green[16];
        for (int y = 0; y < 4; ++y) {
            const uint8_t* row = src + y * pitch;
            for (int x = 0; x < 4; ++x) {
                red[4 * y + x] = row[kTexelBytes * x];
                green[4 * y + x] = row[kTexelBytes * x + 1];
            }
        }
        encode_bc4_block(red, out, solid_threshold);
        encode_bc4_block(green, out + kBc4BlockBytes, solid_threshold);
    }

#if defined(BCFORGE_X86_KERNELS)
    static constexpr BatchKernel* kSse41Kernel = encode_bc5_blocks_sse41;
    static constexpr int32_t kSse41Blocks = kBc5BlocksSse41;
    static constexpr BatchKernel* kAvx2Kernel = encode_bc5_blocks_avx2;
    static constexpr int32_t kAvx2Blocks = kBc5BlocksAvx2;
#endif
#if defined(BCFORGE_NEON_KERNELS)
    static constexpr BatchKernel* kNeonKernel = encode_bc5_blocks_neon;
    static constexpr int32_t kNeonBlocks = kBc5BlocksNeon;
#endif
#if defined(BCFORGE_SIMD128_KERNELS)
    static constexpr BatchKernel* kSimd128Kernel = encode_bc5_blocks_simd128;
    static constexpr int32_t kSimd128Blocks = kBc5BlocksSimd128;
#endif
};

// BC7: 4-byte RGBA texels gathered into 64 bytes, 16-byte mode 6 blocks.
struct Bc7Format {
    static constexpr int kTexelBytes = 4;
    static constexpr int kBlockBytes = kBc7BlockBytes;

    static void encode_block(const uint8_t* src, ptrdiff_t pitch, uint8_t* out, int32_t solid_threshold)
    {
        uint8_t block[16 * kTexelBytes];
        gather_block<kTexelBytes>(src, pitch, block);
        encode_bc7_block(block, out, solid_threshold);
    }

#if defined(BCFORGE_X86_KERNELS)
    static constexpr BatchKernel* kSse41Kernel = encode_bc7_blocks_sse41;
    static constexpr int32_t kSse41Blocks = kBc7BlocksSse41;
    static constexpr BatchKernel* kAvx2Kernel = encode_bc7_blocks_avx2;
    static constexpr int32_t kAvx2Blocks = kBc7BlocksAvx2;
#endif
#if defined(BCFORGE_NEON_KERNELS)
    static constexpr BatchKernel* kNeonKernel = encode_bc7_blocks_neon;
    static constexpr int32_t kNeonBlocks = kBc7BlocksNeon;
#endif
#if defined(BCFORGE_SIMD128_KERNELS)
    static constexpr BatchKernel* kSimd128Kernel = encode_bc7_blocks_simd128;
    static constexpr int32_t kSimd128Blocks = kBc7BlocksSimd128;
#endif
};

} // namespace bcforge

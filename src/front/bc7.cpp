// BC7 entry points: 4-byte RGBA texels gathered into 64 bytes, 16-byte mode 6 blocks.
#include "bcforge.h"
#include "block_driver.h"
#include "dispatch.h"
#include "../encoders/block_formats.h"
#include "../encoders/encoders.h"
#include "../encoders/kernels.h"

namespace bcforge {
namespace {

// Encodes tightly packed 4-byte texels into BC7 blocks. The exported functions select the best
// SIMD level and reach the block driver through encode_bc7_image. The driver works through block
// rows in parallel, using the batch kernels below where the level has one and encode_block for
// what is left of a row.
struct Bc7Format {
    static constexpr int kTexelBytes = 4;
    static constexpr int kBlockBytes = kBc7BlockBytes;

    static void encode_block(const uint8_t* src, ptrdiff_t pitch, uint8_t* out, int32_t solid_threshold)
    {
        uint8_t block[16 * kTexelBytes];
        // Makes the four rows contiguous: row y lands at byte 16 * y of the stack block.
        gather_block<kTexelBytes>(src, pitch, block);
        encode_bc7_block(block, out, solid_threshold);
    }

#if defined(BCFORGE_X86_KERNELS)
    static constexpr auto kSse41Kernel = encode_bc7_blocks_sse41;
    // This batch is four blocks, so a row of 10 blocks sends 8 to the kernel and 2 to
    // encode_block.
    static constexpr int32_t kSse41Blocks = kBc7BlocksSse41;
    static constexpr auto kAvx2Kernel = encode_bc7_blocks_avx2;
    static constexpr int32_t kAvx2Blocks = kBc7BlocksAvx2;
#endif
};

} // namespace

void encode_bc7_image(SimdLevel level, const uint8_t* src, int32_t width, int32_t height, int32_t solid_threshold,
                      uint8_t* dst)
{
    run_block_driver<Bc7Format>(level, src, width, height, solid_threshold, dst);
}

} // namespace bcforge

extern "C" {

// dst receives (width / 4) * (height / 4) blocks in row order; with either size below 4 nothing is
// written.
BCFORGE_API void encode_bc7_rgba_ex(const uint8_t* src, int32_t width, int32_t height,
                                    int32_t solid_threshold, uint8_t* dst)
{
    bcforge::encode_bc7_image(bcforge::best_simd_level(), src, width, height, solid_threshold, dst);
}

BCFORGE_API void encode_bc7_rgba(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst)
{
    encode_bc7_rgba_ex(src, width, height, 0, dst);
}

} // extern "C"

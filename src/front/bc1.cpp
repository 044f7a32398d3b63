// BC1 entry points: 3-byte RGB texels gathered into 48 bytes, 8-byte blocks.
#include "bcforge.h"
#include "block_driver.h"
#include "dispatch.h"
#include "../encoders/block_formats.h"
#include "../encoders/encoders.h"
#include "../encoders/kernels.h"

namespace bcforge {
namespace {

// Encodes tightly packed 3-byte texels into BC1 blocks. The exported functions choose the best
// SIMD level and pass it to encode_bc1_image, which runs the shared block driver with this format.
// The format supplies the texel and block sizes and the code that encodes blocks singly or in
// batches.
struct Bc1Format {
    static constexpr int kTexelBytes = 3;
    static constexpr int kBlockBytes = kBc1BlockBytes;

    static void encode_block(const uint8_t* src, ptrdiff_t pitch, uint8_t* out, int32_t solid_threshold)
    {
        uint8_t block[16 * kTexelBytes];
        // The rows of a block lie pitch bytes apart in the image, but the scalar encoder takes
        // them contiguous, so they are copied to the stack first.
        gather_block<kTexelBytes>(src, pitch, block);
        encode_bc1_block(block, out, solid_threshold);
    }

    // The largest multiple of the kernel's batch; the driver encodes the rest block by block.
    static int32_t encode_batch(SimdLevel level, const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst,
                                int32_t solid_threshold)
    {
#if defined(BCFORGE_X86_KERNELS)
        if (level == SimdLevel::avx2) {
            // Integer division rounds down, so n never exceeds count; fewer blocks than one batch
            // give 0 and the kernel is not called.
            const int32_t n = count / kBc1BlocksAvx2 * kBc1BlocksAvx2;
            if (n > 0)
                encode_bc1_blocks_avx2(src, pitch, n, dst, solid_threshold);
            return n;
        }
        if (level == SimdLevel::sse41) {
            const int32_t n = count / kBc1BlocksSse41 * kBc1BlocksSse41;
            if (n > 0)
                encode_bc1_blocks_sse41(src, pitch, n, dst, solid_threshold);
            return n;
        }
#else
        (void)level, (void)src, (void)pitch, (void)count, (void)dst, (void)solid_threshold;
#endif
        // Zero reports that no block was encoded here.
        return 0;
    }
};

} // namespace

// Takes the level as a parameter, so a caller can choose the kernels instead of using the detected
// best.
void encode_bc1_image(SimdLevel level, const uint8_t* src, int32_t width, int32_t height, int32_t solid_threshold,
                      uint8_t* dst)
{
    run_block_driver<Bc1Format>(level, src, width, height, solid_threshold, dst);
}

} // namespace bcforge

extern "C" {

// Only whole blocks are encoded: a 10x9 image gives 2x2 blocks, and dst needs room for four of
// them.
BCFORGE_API void encode_bc1_ex(const uint8_t* src, int32_t width, int32_t height,
                               int32_t solid_threshold, uint8_t* dst)
{
    bcforge::encode_bc1_image(bcforge::best_simd_level(), src, width, height, solid_threshold, dst);
}

BCFORGE_API void encode_bc1(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst)
{
    encode_bc1_ex(src, width, height, 0, dst);
}

} // extern "C"

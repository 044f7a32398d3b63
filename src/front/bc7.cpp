// BC7 entry points: 4-byte RGBA texels gathered into 64 bytes, 16-byte mode 6 blocks.
#include "bcforge.h"
#include "block_driver.h"
#include "dispatch.h"
#include "../encoders/block_formats.h"
#include "../encoders/encoders.h"
#include "../encoders/kernels.h"

namespace bcforge {
namespace {

struct Bc7Format {
    static constexpr int kTexelBytes = 4;
    static constexpr int kBlockBytes = kBc7BlockBytes;

    static void encode_block(const uint8_t* src, ptrdiff_t pitch, uint8_t* out, int32_t solid_threshold)
    {
        uint8_t block[16 * kTexelBytes];
        gather_block<kTexelBytes>(src, pitch, block);
        encode_bc7_block(block, out, solid_threshold);
    }

    static int32_t encode_batch(SimdLevel level, const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst,
                                int32_t solid_threshold)
    {
#if defined(BCFORGE_X86_KERNELS)
        if (level == SimdLevel::avx2) {
            const int32_t done = count / kBc7BlocksAvx2 * kBc7BlocksAvx2;
            encode_bc7_blocks_avx2(src, pitch, done, dst, solid_threshold);
            return done;
        }
        if (level == SimdLevel::sse41) {
            const int32_t done = count / kBc7BlocksSse41 * kBc7BlocksSse41;
            encode_bc7_blocks_sse41(src, pitch, done, dst, solid_threshold);
            return done;
        }
#else
        (void)level, (void)src, (void)pitch, (void)count, (void)dst, (void)solid_threshold;
#endif
        return 0;
    }
};

} // namespace

void encode_bc7_image(SimdLevel level, const uint8_t* src, int32_t width, int32_t height, int32_t solid_threshold,
                      uint8_t* dst)
{
    run_block_driver<Bc7Format>(level, src, width, height, solid_threshold, dst);
}

} // namespace bcforge

extern "C" {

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

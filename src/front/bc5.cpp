// BC5 entry points: the red and green bytes of 3-byte texels split into two 16-byte arrays,
// each encoded as a BC4 block (red first); blue is never read.
#include "bcforge.h"
#include "block_driver.h"
#include "dispatch.h"
#include "../encoders/block_formats.h"
#include "../encoders/encoders.h"
#include "../encoders/kernels.h"

namespace bcforge {
namespace {

// Encodes the first two channels of 3-byte texels into BC5 blocks. The exported functions add the
// best SIMD level and call encode_bc5_image, which runs the block driver with this format. The
// driver gives whole batches of a block row to the kernel named here for that level, and the
// remaining blocks to encode_block.
struct Bc5Format {
    static constexpr int kTexelBytes = 3;
    static constexpr int kBlockBytes = kBc5BlockBytes;

    static void encode_block(const uint8_t* src, ptrdiff_t pitch, uint8_t* out, int32_t solid_threshold)
    {
        uint8_t red[16], green[16];
        for (int y = 0; y < 4; ++y) {
            const uint8_t* row = src + y * pitch;
            for (int x = 0; x < 4; ++x) {
                // Texel x = 2 of row y = 1 goes to index 6, with red from row[6] and green from
                // row[7].
                red[4 * y + x] = row[kTexelBytes * x];
                green[4 * y + x] = row[kTexelBytes * x + 1];
            }
        }
        encode_bc4_block(red, out, solid_threshold);
        // The two halves are encoded independently, and the threshold applies to each channel on
        // its own.
        encode_bc4_block(green, out + kBc4BlockBytes, solid_threshold);
    }

#if defined(BCFORGE_X86_KERNELS)
    // The driver passes these as template arguments, so they must be compile-time constants, and
    // each batch size must belong to its kernel.
    static constexpr auto kSse41Kernel = encode_bc5_blocks_sse41;
    static constexpr int32_t kSse41Blocks = kBc5BlocksSse41;
    static constexpr auto kAvx2Kernel = encode_bc5_blocks_avx2;
    static constexpr int32_t kAvx2Blocks = kBc5BlocksAvx2;
#endif
};

} // namespace

void encode_bc5_image(SimdLevel level, const uint8_t* src, int32_t width, int32_t height, int32_t solid_threshold,
                      uint8_t* dst)
{
    run_block_driver<Bc5Format>(level, src, width, height, solid_threshold, dst);
}

} // namespace bcforge

extern "C" {

// Rows are taken as width * 3 bytes with no padding; texels beyond the last whole 4x4 block are
// not encoded.
BCFORGE_API void encode_bc5_ex(const uint8_t* src, int32_t width, int32_t height,
                               int32_t solid_threshold, uint8_t* dst)
{
    bcforge::encode_bc5_image(bcforge::best_simd_level(), src, width, height, solid_threshold, dst);
}

BCFORGE_API void encode_bc5(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst)
{
    encode_bc5_ex(src, width, height, 0, dst);
}

} // extern "C"

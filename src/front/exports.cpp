// The six exported entry points and the whole-image functions behind them: every one is the
// block driver over one of the formats in formats.h, at the widest level this processor has.
#include "bcforge.h"
#include "block_driver.h"
#include "dispatch.h"
#include "formats.h"

namespace bcforge {

// The level is handed on as given, so the caller must already know that this processor supports
// it; the exports below get it from best_simd_level.
void encode_bc1_image(SimdLevel level, const uint8_t* src, int32_t width, int32_t height, int32_t solid_threshold,
                      uint8_t* dst)
{
    run_block_driver<Bc1Format>(level, src, width, height, solid_threshold, dst);
}

void encode_bc5_image(SimdLevel level, const uint8_t* src, int32_t width, int32_t height, int32_t solid_threshold,
                      uint8_t* dst)
{
    run_block_driver<Bc5Format>(level, src, width, height, solid_threshold, dst);
}

void encode_bc7_image(SimdLevel level, const uint8_t* src, int32_t width, int32_t height, int32_t solid_threshold,
                      uint8_t* dst)
{
    run_block_driver<Bc7Format>(level, src, width, height, solid_threshold, dst);
}

} // namespace bcforge

extern "C" {

// The level is asked for afresh on each call, and solid_threshold goes through unchanged, negative
// values included.
BCFORGE_API void encode_bc1_ex(const uint8_t* src, int32_t width, int32_t height,
                               int32_t solid_threshold, uint8_t* dst)
{
    bcforge::encode_bc1_image(bcforge::best_simd_level(), src, width, height, solid_threshold, dst);
}

// Threshold 0 keeps the solid path for blocks of a single colour; a block mixing red 4 and 5 has
// range 1 and is encoded in full.
BCFORGE_API void encode_bc1(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst)
{
    encode_bc1_ex(src, width, height, 0, dst);
}

// Bc5Format passes the same threshold to the red and the green encode, so each channel is judged
// on its own values alone.
BCFORGE_API void encode_bc5_ex(const uint8_t* src, int32_t width, int32_t height,
                               int32_t solid_threshold, uint8_t* dst)
{
    bcforge::encode_bc5_image(bcforge::best_simd_level(), src, width, height, solid_threshold, dst);
}

BCFORGE_API void encode_bc5(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst)
{
    encode_bc5_ex(src, width, height, 0, dst);
}

// Texels are 4 bytes here, not 3: a 4x4 block is 64 bytes in and 16 out.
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

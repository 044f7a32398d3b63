// BC5 batch kernel with AVX2 (256-bit) registers; the algorithm is in bc5_lanes.h.
#include "bc5_lanes.h"

#include "../kernels.h"

namespace bcforge {

static_assert(Bc5Lanes<Avx2Lanes>::kBlocks == kBc5BlocksAvx2, "kernels.h states the batch size");

void encode_bc5_blocks_avx2(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst,
                            int32_t solid_threshold)
{
    Bc5Lanes<Avx2Lanes>::encode_blocks(src, pitch, count, dst, solid_threshold);
}

} // namespace bcforge

// BC1 batch kernel with SSE4.1 (128-bit) registers; the algorithm is in bc1_lanes.h.
#include "bc1_lanes.h"

#include "../kernels.h"

namespace bcforge {

static_assert(Bc1Lanes<Sse41Lanes>::kLanes == kBc1BlocksSse41, "kernels.h states the batch size");

void encode_bc1_blocks_sse41(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst,
                             int32_t solid_threshold)
{
    Bc1Lanes<Sse41Lanes>::encode_blocks(src, pitch, count, dst, solid_threshold);
}

} // namespace bcforge

// BC7 mode 6, four blocks at a time (built with -msse4.1 only).
#include "../kernels.h"

#include "lanes_sse41.h"
#include "bc7_lanes.h"

namespace bcforge {

void encode_bc7_blocks_sse41(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst,
                             int32_t solid_threshold)
{
    // Two groups at a time where there are two, so that their float analyses overlap.
    constexpr int kLanes = Sse41Lanes::kLanes;
    constexpr ptrdiff_t kSourceStride = 16;  // four RGBA texels: one block's row
    int32_t j = 0;
    for (; j + 2 * kLanes <= count; j += 2 * kLanes)
        Bc7Mode6Lanes<Sse41Lanes>::encode<2>(src + j * kSourceStride, pitch, dst + ptrdiff_t(j) * kBc7BlockBytes,
                                      solid_threshold);
    if (j + kLanes <= count)
        Bc7Mode6Lanes<Sse41Lanes>::encode<1>(src + j * kSourceStride, pitch, dst + ptrdiff_t(j) * kBc7BlockBytes,
                                      solid_threshold);
}

} // namespace bcforge

// BC7 mode 6, four blocks at a time (built with -msse4.1 only).
#include "../kernels.h"

#include "lanes_sse41.h"
#include "bc7_lanes.h"

namespace bcforge {

void encode_bc7_blocks_sse41(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst,
                             int32_t solid_threshold)
{
    constexpr int kLanes = Sse41Lanes::kLanes;
    constexpr ptrdiff_t kSourceStride = 16;  // four RGBA texels: one block's row
    for (int32_t j = 0; j + kLanes <= count; j += kLanes)
        Bc7Mode6Lanes<Sse41Lanes>::encode(src + j * kSourceStride, pitch, dst + ptrdiff_t(j) * kBc7BlockBytes,
                                   solid_threshold);
}

} // namespace bcforge

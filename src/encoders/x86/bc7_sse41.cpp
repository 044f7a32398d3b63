// BC7 mode 6, four blocks at a time (built with -msse4.1 only).
#include "../kernels.h"

#include "bc7_lanes.h"

namespace bcforge {

static_assert(Sse41Lanes::kLanes == kBc7BlocksSse41, "kernels.h states the lane count");

void encode_bc7_blocks_sse41(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst,
                             int32_t solid_threshold)
{
    encode_bc7_mode6_row<Sse41Lanes>(src, pitch, count, dst, solid_threshold);
}

} // namespace bcforge

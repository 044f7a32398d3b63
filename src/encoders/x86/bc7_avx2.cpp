// BC7 mode 6, eight blocks at a time (built with -mavx2 only).
#include "../kernels.h"

#include "bc7_lanes.h"

namespace bcforge {

static_assert(Avx2Lanes::kLanes == kBc7BlocksAvx2, "kernels.h states the lane count");

void encode_bc7_blocks_avx2(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst,
                            int32_t solid_threshold)
{
    encode_bc7_mode6_row<Avx2Lanes>(src, pitch, count, dst, solid_threshold);
}

} // namespace bcforge

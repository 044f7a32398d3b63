// The three batch kernels with NEON (128-bit) registers. NEON is part of every AArch64
// processor, so this file needs no flags of its own; built for any other processor it is
// empty. The algorithms are in ../lanes/*_lanes.h, written once for any lane width.
#include "../kernels.h"

#if defined(BCFORGE_NEON_KERNELS)

#include "../lanes/bc1_lanes.h"
#include "../lanes/bc5_lanes.h"
#include "../lanes/bc7_lanes.h"

namespace bcforge {

static_assert(Bc1Lanes<NeonLanes>::kBlocks == kBc1BlocksNeon, "kernels.h states the batch size");
static_assert(Bc5Lanes<NeonLanes>::kBlocks == kBc5BlocksNeon, "kernels.h states the batch size");
static_assert(Bc7Lanes<NeonLanes>::kBlocks == kBc7BlocksNeon, "kernels.h states the batch size");

void encode_bc1_blocks_neon(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst, int32_t solid_threshold)
{
    Bc1Lanes<NeonLanes>::encode_blocks(src, pitch, count, dst, solid_threshold);
}

void encode_bc5_blocks_neon(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst, int32_t solid_threshold)
{
    Bc5Lanes<NeonLanes>::encode_blocks(src, pitch, count, dst, solid_threshold);
}

void encode_bc7_blocks_neon(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst, int32_t solid_threshold)
{
    Bc7Lanes<NeonLanes>::encode_blocks(src, pitch, count, dst, solid_threshold);
}

} // namespace bcforge

#endif

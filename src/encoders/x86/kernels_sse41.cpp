// The three batch kernels with SSE4.1 (128-bit) registers (built with -msse4.1 only). The algorithms
// are in ../lanes/*_lanes.h, written once for any lane width. Compiled for any other processor
// (one architecture of a multi-architecture build), this file is empty.
#include "../kernels.h"

#if defined(BCFORGE_X86_KERNELS)

#include "../lanes/bc1_lanes.h"
#include "../lanes/bc5_lanes.h"
#include "../lanes/bc7_lanes.h"

namespace bcforge {

static_assert(Bc1Lanes<Sse41Lanes>::kBlocks == kBc1BlocksSse41, "kernels.h states the batch size");
static_assert(Bc5Lanes<Sse41Lanes>::kBlocks == kBc5BlocksSse41, "kernels.h states the batch size");
static_assert(Bc7Lanes<Sse41Lanes>::kBlocks == kBc7BlocksSse41, "kernels.h states the batch size");

void encode_bc1_blocks_sse41(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst, int32_t solid_threshold)
{
    Bc1Lanes<Sse41Lanes>::encode_blocks(src, pitch, count, dst, solid_threshold);
}

void encode_bc5_blocks_sse41(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst, int32_t solid_threshold)
{
    Bc5Lanes<Sse41Lanes>::encode_blocks(src, pitch, count, dst, solid_threshold);
}

void encode_bc7_blocks_sse41(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst, int32_t solid_threshold)
{
    Bc7Lanes<Sse41Lanes>::encode_blocks(src, pitch, count, dst, solid_threshold);
}

} // namespace bcforge

#endif

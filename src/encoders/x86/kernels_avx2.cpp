// The three batch kernels with AVX2 (256-bit) registers (built with -mavx2 only). The algorithms
// are in ../lanes/*_lanes.h, written once for any lane width. Compiled for any other processor
// (one architecture of a multi-architecture build), this file is empty.
#include "../kernels.h"

#if defined(BCFORGE_X86_KERNELS)

#include "../lanes/bc1_lanes.h"
#include "../lanes/bc5_lanes.h"
#include "../lanes/bc7_lanes.h"

namespace bcforge {

static_assert(Bc1Lanes<Avx2Lanes>::kBlocks == kBc1BlocksAvx2, "kernels.h states the batch size");
static_assert(Bc5Lanes<Avx2Lanes>::kBlocks == kBc5BlocksAvx2, "kernels.h states the batch size");
static_assert(Bc7Lanes<Avx2Lanes>::kBlocks == kBc7BlocksAvx2, "kernels.h states the batch size");

void encode_bc1_blocks_avx2(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst, int32_t solid_threshold)
{
    Bc1Lanes<Avx2Lanes>::encode_blocks(src, pitch, count, dst, solid_threshold);
}

void encode_bc5_blocks_avx2(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst, int32_t solid_threshold)
{
    Bc5Lanes<Avx2Lanes>::encode_blocks(src, pitch, count, dst, solid_threshold);
}

void encode_bc7_blocks_avx2(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst, int32_t solid_threshold)
{
    Bc7Lanes<Avx2Lanes>::encode_blocks(src, pitch, count, dst, solid_threshold);
}

} // namespace bcforge

#endif

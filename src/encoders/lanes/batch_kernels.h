// Defines one instruction set's three batch kernels, encode_bc{1,5,7}_blocks_<suffix>, from the
// algorithms written once for any lane width, and checks them against the batch sizes that
// kernels.h states. Included by one source per instruction set, inside namespace bcforge.
#pragma once

#include "bc1_lanes.h"
#include "bc5_lanes.h"
#include "bc7_lanes.h"

#define BCFORGE_BATCH_KERNEL(format, Algorithm, Lanes, suffix)                                            \
    void encode_##format##_blocks_##suffix(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst, \
                                           int32_t solid_threshold)                                       \
    {                                                                                                     \
        Algorithm<Lanes>::encode_blocks(src, pitch, count, dst, solid_threshold);                         \
    }

#define BCFORGE_BATCH_KERNELS(Lanes, suffix, Suffix)                                                       \
    static_assert(Bc1Lanes<Lanes>::kBlocks == kBc1Blocks##Suffix, "kernels.h states the batch size");   \
    static_assert(Bc5Lanes<Lanes>::kBlocks == kBc5Blocks##Suffix, "kernels.h states the batch size");   \
    static_assert(Bc7Lanes<Lanes>::kBlocks == kBc7Blocks##Suffix, "kernels.h states the batch size");   \
    BCFORGE_BATCH_KERNEL(bc1, Bc1Lanes, Lanes, suffix)                                                    \
    BCFORGE_BATCH_KERNEL(bc5, Bc5Lanes, Lanes, suffix)                                                    \
    BCFORGE_BATCH_KERNEL(bc7, Bc7Lanes, Lanes, suffix)


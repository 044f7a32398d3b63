// The three batch kernels with AVX2 (256-bit) registers (built with -mavx2 only). The algorithms
// are in ../lanes/*_lanes.h, written once for any lane width. Compiled for any other processor
// (one architecture of a multi-architecture build), this file is empty.
#include "../kernels.h"

#if defined(BCFORGE_X86_KERNELS)

#include "../lanes/batch_kernels.h"

namespace bcforge {

BCFORGE_BATCH_KERNELS(Avx2Lanes, avx2, Avx2)

} // namespace bcforge

#endif

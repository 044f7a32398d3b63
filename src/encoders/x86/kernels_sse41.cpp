// The three batch kernels with SSE4.1 (128-bit) registers (built with -msse4.1 only). The algorithms
// are in ../lanes/*_lanes.h, written once for any lane width. Compiled for any other processor
// (one architecture of a multi-architecture build), this file is empty.
#include "../kernels.h"

#if defined(BCFORGE_X86_KERNELS)

#include "../lanes/batch_kernels.h"

namespace bcforge {

BCFORGE_BATCH_KERNELS(Sse41Lanes, sse41, Sse41)

} // namespace bcforge

#endif

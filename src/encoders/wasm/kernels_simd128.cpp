// The three batch kernels with WebAssembly SIMD128 (128-bit) vectors (built with -msimd128
// only, never -mrelaxed-simd). The algorithms are in ../lanes/*_lanes.h, written once for any
// lane width. Compiled for any other target, this file is empty.
#include "../kernels.h"

#if defined(BCFORGE_SIMD128_KERNELS)

#include "../lanes/batch_kernels.h"

namespace bcforge {

BCFORGE_BATCH_KERNELS(Simd128Lanes, simd128, Simd128)

} // namespace bcforge

#endif

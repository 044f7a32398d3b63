// The three batch kernels with AVX-512 (512-bit) registers (built with -mavx512f -mavx512bw
// -mavx512dq -mavx512vl -mavx512vnni only). The algorithms are in ../lanes/*_lanes.h, written
// once for any lane width. Compiled for any other processor (one architecture of a
// multi-architecture build), this file is empty.
#include "../kernels.h"

#if defined(BCFORGE_X86_KERNELS)

#include "../lanes/avx512_lanes.h"
#include "../lanes/batch_kernels.h"

namespace bcforge {

BCFORGE_BATCH_KERNELS(Avx512Lanes, avx512, Avx512)

} // namespace bcforge

#endif

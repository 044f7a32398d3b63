// The three batch kernels with NEON (128-bit) registers. NEON is part of every AArch64
// processor, so this file needs no flags of its own; built for any other processor it is
// empty. The algorithms are in ../lanes/*_lanes.h, written once for any lane width.
#include "../kernels.h"

#if defined(BCFORGE_NEON_KERNELS)

#include "../lanes/batch_kernels.h"

namespace bcforge {

BCFORGE_BATCH_KERNELS(NeonLanes, neon, Neon)

} // namespace bcforge

#endif

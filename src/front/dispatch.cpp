#include "dispatch.h"

namespace bcforge {

SimdLevel best_simd_level()
{
    // Batch kernels are not built yet: every level encodes one block at a time.
    return SimdLevel::scalar;
}

} // namespace bcforge

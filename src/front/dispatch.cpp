#include "dispatch.h"

namespace bcforge {

SimdLevel best_simd_level()
{
    // Asked on every call: cheap, and nothing is done when the library is loaded.
#if defined(BCFORGE_X86_KERNELS)
    if (__builtin_cpu_supports("avx2"))
        return SimdLevel::avx2;
    if (__builtin_cpu_supports("sse4.1"))
        return SimdLevel::sse41;
#endif
    return SimdLevel::scalar;
}

} // namespace bcforge

// The one place that picks an instruction set: asked on every call (a read of the processor
// flags the compiler runtime recorded at start-up; AVX2 counts only when the operating system
// saves the 256-bit registers), so nothing runs when the library is loaded and nothing is
// cached. Builds without the x86 kernels always encode one block at a time.
#include "dispatch.h"

namespace bcforge {

SimdLevel best_simd_level()
{
#if defined(BCFORGE_X86_KERNELS)
    if (__builtin_cpu_supports("avx2"))
        return SimdLevel::avx2;
    if (__builtin_cpu_supports("sse4.1"))
        return SimdLevel::sse41;
#endif
    return SimdLevel::scalar;
}

} // namespace bcforge

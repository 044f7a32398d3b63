// The one place that picks an instruction set: asked on every call (on x86-64 a read of the
// processor flags the compiler runtime recorded at start-up; AVX2 counts only when the
// operating system saves the 256-bit registers), so nothing runs when the library is loaded
// and nothing is cached. NEON is part of every AArch64 processor; a WebAssembly module with
// SIMD128 kernels loads only where the engine has SIMD128. Builds without kernels always encode
// one block at a time.
#include "dispatch.h"

namespace bcforge {

bool simd_level_supported(SimdLevel level)
{
    switch (level) {
    case SimdLevel::scalar:
        return true;
#if defined(BCFORGE_X86_KERNELS)
    case SimdLevel::sse41:
        return __builtin_cpu_supports("sse4.1");
    case SimdLevel::avx2:
        return __builtin_cpu_supports("avx2");
#endif
#if defined(BCFORGE_NEON_KERNELS)
    case SimdLevel::neon:
        return true;
#endif
#if defined(BCFORGE_SIMD128_KERNELS)
    case SimdLevel::simd128:
        return true;
#endif
    default:
        return false;
    }
}

SimdLevel best_simd_level()
{
#if defined(BCFORGE_X86_KERNELS)
    if (__builtin_cpu_supports("avx2"))
        return SimdLevel::avx2;
    if (__builtin_cpu_supports("sse4.1"))
        return SimdLevel::sse41;
#endif
#if defined(BCFORGE_NEON_KERNELS)
    return SimdLevel::neon;
#elif defined(BCFORGE_SIMD128_KERNELS)
    return SimdLevel::simd128;
#else
    return SimdLevel::scalar;
#endif
}

} // namespace bcforge

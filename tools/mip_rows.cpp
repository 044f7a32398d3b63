// The mip filter's loops for the target's baseline instruction set (SSE2 on x86-64, NEON on
// AArch64), and the one place that picks an instruction set for them.
#include "mip_rows_impl.h"

namespace bcforge::tools {

const MipRowKernels& mip_rows_baseline()
{
    static const MipRowKernels kernels = {mip_rows_impl::across<2>, mip_rows_impl::down, "baseline"};
    return kernels;
}

const MipRowKernels& mip_rows()
{
#if (defined(__x86_64__) || defined(_M_X64)) && defined(BCFORGE_MIP_ROWS_AVX2)
    // AVX2 counts only when the operating system saves the 256-bit registers (the compiler
    // runtime checks that).
    if (__builtin_cpu_supports("avx2")) return mip_rows_avx2();
#endif
    return mip_rows_baseline();
}

} // namespace bcforge::tools

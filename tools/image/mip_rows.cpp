// The mip filter's loops for the target's baseline instruction set (SSE2 on x86-64, NEON on
// AArch64), and the one place that picks an instruction set for them.
#include "mip_rows_impl.h"

namespace bcforge::tools {

const MipRowKernels& mip_rows_baseline()
{
    static const MipRowKernels kernels = {mip_rows_impl::across<2>, mip_rows_impl::down, "baseline"};
    return kernels;
}

std::vector<const MipRowKernels*> supported_mip_rows()
{
    std::vector<const MipRowKernels*> kernels = {&mip_rows_baseline()};
#if (defined(__x86_64__) || defined(_M_X64)) && defined(BCFORGE_MIP_ROWS_X86)
    // Each counts only when the operating system saves its registers (the compiler runtime
    // checks that).
    if (__builtin_cpu_supports("avx2")) kernels.push_back(&mip_rows_avx2());
    if (__builtin_cpu_supports("avx512f")) kernels.push_back(&mip_rows_avx512());
#endif
    return kernels;
}

const MipRowKernels& mip_rows()
{
    static const MipRowKernels* const widest = supported_mip_rows().back();
    return *widest;
}

} // namespace bcforge::tools

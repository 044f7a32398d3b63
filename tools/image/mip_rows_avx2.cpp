// The mip filter's loops for AVX2 (this file alone is compiled with -mavx2, never with FMA).
#include "mip_rows_impl.h"

#if (defined(__x86_64__) || defined(_M_X64)) && defined(BCFORGE_MIP_ROWS_X86)

namespace bcforge::tools {

const MipRowKernels& mip_rows_avx2()
{
    static const MipRowKernels kernels = {mip_rows_impl::across<4>, mip_rows_impl::down, "avx2"};
    return kernels;
}

} // namespace bcforge::tools

#endif

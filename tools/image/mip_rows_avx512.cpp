// The mip filter's loops for AVX-512F (this file alone is compiled with -mavx512f; the filter
// is built with -ffp-contract=off, so no product is fused into a sum).
#include "mip_rows_impl.h"

#if (defined(__x86_64__) || defined(_M_X64)) && defined(BCFORGE_MIP_ROWS_X86)

namespace bcforge::tools {

const MipRowKernels& mip_rows_avx512()
{
    static const MipRowKernels kernels = {mip_rows_impl::across<4>, mip_rows_impl::down, "avx512f"};
    return kernels;
}

} // namespace bcforge::tools

#endif

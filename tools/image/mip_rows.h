// The mip filter's two inner loops, over rows of floats. Each output value is a sum of products
// taken in the order of its taps, one rounding per step, in its own SIMD lane: every
// instruction set gives the same floats. One file per instruction set builds them; mip_rows()
// picks the widest this processor runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bcforge::tools {

// Source rows filtered across together, and the floats of one source texel of such a group:
// texel x of row r, channel c at [x * kFilterLanes + r * 4 + c].
constexpr int kFilterRows = 4;
constexpr int kFilterLanes = kFilterRows * 4;

struct MipRowKernels {
    // Across a group of rows: destination texel d reads the `taps` texels from first[d] on,
    // and row r of the group gets rows[r][4 d + c] = sum over k of
    // weights[d * taps + k] * src[(first[d] + k) * kFilterLanes + 4 r + c].
    void (*across)(const float* src, const uint32_t* first, const float* weights, uint32_t taps, uint32_t count,
                   float* const* rows);
    // Down: out[i] = sum over k < taps of weights[k] * rows[k][i], for i < length.
    void (*down)(const float* const* rows, const float* weights, uint32_t taps, size_t length, float* out);
    const char* name;
};

// The kernels of one instruction set (mip_rows_*.cpp), and the widest this processor runs.
const MipRowKernels& mip_rows_baseline();
#if (defined(__x86_64__) || defined(_M_X64)) && defined(BCFORGE_MIP_ROWS_X86)
const MipRowKernels& mip_rows_avx2();
const MipRowKernels& mip_rows_avx512();
#endif
const MipRowKernels& mip_rows();

// Every instruction set of this build that this processor runs, baseline first.
std::vector<const MipRowKernels*> supported_mip_rows();

} // namespace bcforge::tools

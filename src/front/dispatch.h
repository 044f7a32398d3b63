// The one place that decides which instruction set encodes a call. The exported functions
// encode with the widest path this processor supports; tests and benchmarks name a path.
#pragma once

#include <cstdint>

#include "../encoders/kernels.h"

namespace bcforge {

enum class SimdLevel : int {
    scalar = 0,  // the block encoders in src/encoders, one block at a time
    sse41 = 1,   // x86-64
    avx2 = 2,    // x86-64
    neon = 3,    // AArch64
    simd128 = 5, // WebAssembly
};

// Every level this build has kernels for, scalar first, then by width. Which of them this
// processor runs is simd_level_supported's answer.
constexpr SimdLevel kSimdLevels[] = {
    SimdLevel::scalar,
#if defined(BCFORGE_X86_KERNELS)
    SimdLevel::sse41,
    SimdLevel::avx2,
#endif
#if defined(BCFORGE_NEON_KERNELS)
    SimdLevel::neon,
#endif
#if defined(BCFORGE_SIMD128_KERNELS)
    SimdLevel::simd128,
#endif
};

// Whether this build and this processor (and its operating system) can encode on level.
bool simd_level_supported(SimdLevel level);

// The widest level this processor supports: the last supported one of kSimdLevels.
SimdLevel best_simd_level();

// Whole images on a given path, which must be supported. Every level gives the same bytes.
void encode_bc1_image(SimdLevel level, const uint8_t* src, int32_t width, int32_t height,
                      int32_t solid_threshold, uint8_t* dst);
void encode_bc5_image(SimdLevel level, const uint8_t* src, int32_t width, int32_t height,
                      int32_t solid_threshold, uint8_t* dst);
void encode_bc7_image(SimdLevel level, const uint8_t* src, int32_t width, int32_t height,
                      int32_t solid_threshold, uint8_t* dst);

} // namespace bcforge

// The one place that decides which instruction set encodes a call. The exported functions
// encode with the widest path this processor supports; tests and benchmarks name a path.
#pragma once

#include <cstdint>

namespace bcforge {

enum class SimdLevel : int {
    scalar = 0,  // the block encoders in src/encoders, one block at a time
    sse41 = 1,
    avx2 = 2,
};

// The widest level this processor (and its operating system) supports.
SimdLevel best_simd_level();

// Whole images on a given path; a level above best_simd_level() must not be asked for.
// Every level gives the same bytes.
void encode_bc1_image(SimdLevel level, const uint8_t* src, int32_t width, int32_t height,
                      int32_t solid_threshold, uint8_t* dst);
void encode_bc5_image(SimdLevel level, const uint8_t* src, int32_t width, int32_t height,
                      int32_t solid_threshold, uint8_t* dst);
void encode_bc7_image(SimdLevel level, const uint8_t* src, int32_t width, int32_t height,
                      int32_t solid_threshold, uint8_t* dst);

} // namespace bcforge

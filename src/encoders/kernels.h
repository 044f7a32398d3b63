// Batch kernels: several blocks of one block row at a time, one block per SIMD lane. Each
// lane follows the scalar encoder's operation order exactly, so every kernel gives the same
// bytes as encoders.h, block for block.
//
// Common signature: encode `count` consecutive blocks of a row (count a multiple of the
// kernel's lane count). Block j's top-left texel is at src + j * 4 * T (T bytes per texel),
// its rows pitch bytes apart; its output goes to dst + j * B. A kernel reads only the bytes
// of its blocks (never past a block's last texel) and writes only their output bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bcforge {

// x86 kernels, built only for x86 targets, each file with its own instruction-set flag; call
// one only where the processor has that instruction set (dispatch.h).
#if defined(BCFORGE_X86_KERNELS)
// BC7 mode 6 (T = 4, B = 16), the bytes of encode_bc7_block; count a multiple of the lanes.
constexpr int32_t kBc7Avx2Lanes = 8;
constexpr int32_t kBc7Sse41Lanes = 4;
void encode_bc7_blocks_avx2(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst,
                            int32_t solid_threshold);
void encode_bc7_blocks_sse41(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst,
                             int32_t solid_threshold);
#endif

} // namespace bcforge

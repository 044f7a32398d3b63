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

} // namespace bcforge

// The scalar block encoders: the reference for every faster path. Each turns one gathered
// block into its encoded bytes and knows nothing of images or threads.
#pragma once

#include <cstdint>

#include "exact_float.h"  // the compile-time checks of the arithmetic

namespace bcforge {

// Choices of these encoders rather than of the formats, shared by the scalar encoders and
// every batch kernel: the power-iteration steps, and the axis length below which the
// iteration stops (the block's variance along the axis has vanished).
constexpr int kBc1PowerIterations = 5;
constexpr int kBc7PowerIterations = 6;
constexpr float kMinAxisLength = 1e-5f;

// 16 RGB8 texels (48 bytes, row-major) -> one 8-byte BC1 block.
void encode_bc1_block(const uint8_t* block, uint8_t* out, int32_t solid_threshold);

// 16 single-channel values -> one 8-byte BC4 (UNORM) block.
void encode_bc4_block(const uint8_t* values, uint8_t* out, int32_t solid_threshold);

// 16 RGBA8 texels (64 bytes, row-major) -> one 16-byte BC7 mode 6 block.
void encode_bc7_block(const uint8_t* block, uint8_t* out, int32_t solid_threshold);

} // namespace bcforge

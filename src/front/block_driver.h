// The one block driver behind every entry point: cuts the image into whole 4x4 blocks, shares
// the block rows out in one OpenMP region with a static schedule, and has the format encode
// each block into its place in the dense, block-row-major output.
//
// A format instance provides
//   kTexelBytes, kBlockBytes
//   encode_block(src, pitch, out, solid_threshold): gather the block whose top-left texel is at
//       src (rows pitch bytes apart) onto the stack and encode it with the scalar encoder.
//   encode_batch(level, src, pitch, count, out, solid_threshold) -> blocks done: encode the
//       first blocks of a row of count blocks several at a time with the batch kernel of the
//       given level, and return how many it did; the driver encodes the rest with
//       encode_block. Both give the same bytes.
//
// Offsets are 64-bit, so images over 2 GiB work; sizes stay int32_t in the interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dispatch.h"

namespace bcforge {

// Copies the block at src (rows pitch bytes apart) into a row-major gathered block.
template <int TexelBytes>
inline void gather_block(const uint8_t* src, ptrdiff_t pitch, uint8_t* block)
{
    for (int y = 0; y < 4; ++y)
        std::memcpy(block + 4 * TexelBytes * y, src + y * pitch, 4 * TexelBytes);
}

template <class Format>
void encode_block_row(SimdLevel level, const uint8_t* src_row, ptrdiff_t pitch, int32_t block_cols,
                      uint8_t* dst_row, int32_t solid_threshold)
{
    int32_t col = 0;
    if (block_cols > 0)
        col = Format::encode_batch(level, src_row, pitch, block_cols, dst_row, solid_threshold);
    for (; col < block_cols; ++col)
        Format::encode_block(src_row + ptrdiff_t(col) * 4 * Format::kTexelBytes, pitch,
                             dst_row + ptrdiff_t(col) * Format::kBlockBytes, solid_threshold);
}

template <class Format>
void run_block_driver(SimdLevel level, const uint8_t* src, int32_t width, int32_t height,
                      int32_t solid_threshold, uint8_t* dst)
{
    const int32_t block_cols = width / 4;
    // Rows without a whole block are no rows at all: with a width below 4 (null or negative)
    // not even their addresses may be formed.
    const int32_t block_rows = block_cols > 0 ? height / 4 : 0;
    const ptrdiff_t pitch = ptrdiff_t(width) * Format::kTexelBytes;
    const ptrdiff_t src_block_row = 4 * pitch;
    const ptrdiff_t dst_block_row = ptrdiff_t(block_cols) * Format::kBlockBytes;

    // Always entered, as the runtime's default team; a thread without rows just leaves.
#pragma omp parallel
    {
#pragma omp for schedule(static)
        for (int32_t row = 0; row < block_rows; ++row)
            encode_block_row<Format>(level, src + ptrdiff_t(row) * src_block_row, pitch, block_cols,
                                     dst + ptrdiff_t(row) * dst_block_row, solid_threshold);
    }
}

} // namespace bcforge

// The one block driver behind every entry point: cuts the image into whole 4x4 blocks, shares
// the block rows out in one OpenMP region with a static schedule (a team of at most one thread
// per block row), and has the format encode each block into its place in the dense,
// block-row-major output. The three format instances are in formats.h.
//
// A format instance provides
//   kTexelBytes, kBlockBytes
//   encode_block(src, pitch, out, solid_threshold): gather the block whose top-left texel is at
//       src (rows pitch bytes apart) onto the stack and encode it with the scalar encoder;
// and where the kernels are built, its batch kernels (kernels.h, one BatchKernel shape) and
// their batch sizes:
//   kSse41Kernel, kSse41Blocks, kAvx2Kernel, kAvx2Blocks (x86-64), kNeonKernel, kNeonBlocks
//   (AArch64), kSimd128Kernel, kSimd128Blocks (WebAssembly).
// The driver hands the whole batches of each row to the kernel of the call's level and the rest
// to encode_block; both give the same bytes.
//
// Every thread of the region, the calling one included, encodes under the default floating-point
// state (fp_state.h) and has its own state back when the call returns.
//
// Offsets are 64-bit, so images over 2 GiB work; sizes stay int32_t in the interface.
//
// WebAssembly builds have no OpenMP: there the pragmas are inert and the calling thread encodes
// every row (JavaScript callers share work among workers, one call each).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_OPENMP)
#include <omp.h>
#elif !defined(__wasm__)
#error "bcforge's block driver is built with OpenMP on every native target"
#endif

#include "dispatch.h"
#include "fp_state.h"

namespace bcforge {

// Copies the block at src (rows pitch bytes apart) into a row-major gathered block.
template <int TexelBytes>
inline void gather_block(const uint8_t* src, ptrdiff_t pitch, uint8_t* block)
{
    for (int y = 0; y < 4; ++y)
        std::memcpy(block + 4 * TexelBytes * y, src + y * pitch, 4 * TexelBytes);
}

// The largest multiple of Batch blocks of a row, by Kernel; returns how many it encoded.
template <auto Kernel, int32_t Batch>
int32_t encode_whole_batches(const uint8_t* src_row, ptrdiff_t pitch, int32_t block_cols, uint8_t* dst_row,
                             int32_t solid_threshold)
{
    const int32_t count = block_cols / Batch * Batch;
    if (count > 0)
        Kernel(src_row, pitch, count, dst_row, solid_threshold);
    return count;
}

template <class Format>
void encode_block_row(SimdLevel level, const uint8_t* src_row, ptrdiff_t pitch, int32_t block_cols,
                      uint8_t* dst_row, int32_t solid_threshold)
{
    int32_t col = 0;
    switch (level) {
#if defined(BCFORGE_X86_KERNELS)
    case SimdLevel::avx2:
        col = encode_whole_batches<Format::kAvx2Kernel, Format::kAvx2Blocks>(src_row, pitch, block_cols,
                                                                             dst_row, solid_threshold);
        break;
    case SimdLevel::sse41:
        col = encode_whole_batches<Format::kSse41Kernel, Format::kSse41Blocks>(src_row, pitch, block_cols,
                                                                               dst_row, solid_threshold);
        break;
#endif
#if defined(BCFORGE_NEON_KERNELS)
    case SimdLevel::neon:
        col = encode_whole_batches<Format::kNeonKernel, Format::kNeonBlocks>(src_row, pitch, block_cols,
                                                                             dst_row, solid_threshold);
        break;
#endif
#if defined(BCFORGE_SIMD128_KERNELS)
    case SimdLevel::simd128:
        col = encode_whole_batches<Format::kSimd128Kernel, Format::kSimd128Blocks>(src_row, pitch, block_cols,
                                                                                   dst_row, solid_threshold);
        break;
#endif
    default:  // scalar, and levels this build has no kernels for
        break;
    }
    for (; col < block_cols; ++col)
        Format::encode_block(src_row + ptrdiff_t(col) * 4 * Format::kTexelBytes, pitch,
                             dst_row + ptrdiff_t(col) * Format::kBlockBytes, solid_threshold);
}

template <class Format>
void run_block_driver(SimdLevel level, const uint8_t* src, int32_t width, int32_t height,
                      int32_t solid_threshold, uint8_t* dst)
{
    const int32_t block_cols = width / 4;
    // No column of blocks means no block at all: the loop stays empty and src is never offset.
    const int32_t block_rows = block_cols > 0 ? height / 4 : 0;
    const ptrdiff_t pitch = ptrdiff_t(width) * Format::kTexelBytes;
    const ptrdiff_t src_block_row = 4 * pitch;
    const ptrdiff_t dst_block_row = ptrdiff_t(block_cols) * Format::kBlockBytes;

    // The runtime's default team, but never more threads than block rows, and no other
    // thread at all for a single row: starting idle threads costs more than a small image's
    // (or a mip tail's) whole encode. The bytes do not depend on the team. Every thread
    // encodes under the default floating-point state and gets its own back at the end.
    //
    // Windows: a team smaller than the previous one makes the runtime end its surplus threads,
    // and winpthreads can deadlock when threads end while the process exits (the host's last
    // call on a small image, then return from main). There a region of several rows takes the
    // full default team, so no call ends a thread; a single row still starts none (a one-thread
    // region leaves the runtime's threads alone).
#if defined(_OPENMP)
    const int32_t max_team = int32_t(omp_get_max_threads());
#else
    const int32_t max_team = 1;
#endif
#if defined(_WIN32)
    const int team = block_rows > 1 ? int(max_team) : 1;
#else
    [[maybe_unused]] const int team = int(std::min(std::max(block_rows, int32_t(1)), max_team));
#endif
#pragma omp parallel num_threads(team) if (team > 1)
    {
        const DefaultFpState fp_state;
#pragma omp for schedule(static)
        for (int32_t row = 0; row < block_rows; ++row)
            encode_block_row<Format>(level, src + ptrdiff_t(row) * src_block_row, pitch, block_cols,
                                     dst + ptrdiff_t(row) * dst_block_row, solid_threshold);
    }
}

} // namespace bcforge

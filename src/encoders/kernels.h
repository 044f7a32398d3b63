// Batch kernels: several blocks of one block row at a time, one block per SIMD lane. Each
// lane follows the scalar encoder's operation order exactly, so every kernel gives the same
// bytes as encoders.h, block for block.
//
// Every kernel has the one entry shape BatchKernel: encode `count` consecutive blocks of a row
// (count a multiple of the kernel's batch size). Block j's top-left texel is at src + j * 4 * T
// (T bytes per texel), its rows pitch bytes apart; its output goes to dst + j * B. A kernel
// reads only the bytes of its blocks (never past a block's last texel) and writes only their
// output bytes. Each instruction set has one source file that instantiates all three.
#pragma once

#include <cstddef>
#include <cstdint>

#include "exact_float.h"  // the compile-time checks of the arithmetic

namespace bcforge {

using BatchKernel = void(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst,
                         int32_t solid_threshold);

// Which kernels exist is decided by the compiler's own target, not by the build system's idea
// of the processor, so that a build for several architectures at once (a universal binary, an
// ARM64 build on an x64 host) compiles each family's kernels for that family only.
//  - x86-64: where the build compiles the x86 kernel sources with their instruction-set flags
//    (BCFORGE_X86_KERNEL_SOURCES; compilers without per-file flags encode one block at a time).
//  - AArch64: NEON is part of every such processor, so its kernels need neither flags nor a
//    run-time check.
//  - WebAssembly: where the build compiles the SIMD128 kernel source with -msimd128
//    (BCFORGE_SIMD128_KERNEL_SOURCES). An engine validates a module as a whole and refuses one
//    with instructions it lacks, so a module that loads runs them: no run-time check either.
// A scalar-only build (BCFORGE_SIMD=OFF: BCFORGE_SCALAR_ONLY) has none.
#if (defined(__x86_64__) || defined(_M_X64)) && defined(BCFORGE_X86_KERNEL_SOURCES)
#define BCFORGE_X86_KERNELS 1
#endif
#if (defined(__aarch64__) || defined(_M_ARM64)) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(BCFORGE_SCALAR_ONLY)
#define BCFORGE_NEON_KERNELS 1
#endif
#if defined(__wasm__) && defined(BCFORGE_SIMD128_KERNEL_SOURCES)
#define BCFORGE_SIMD128_KERNELS 1
#endif

// x86 kernels: compiled with their own instruction-set flags, called only after the
// processor was checked (front/dispatch.cpp).
#if defined(BCFORGE_X86_KERNELS)
// BC1 (T = 3, B = 8): one block per lane.
constexpr int32_t kBc1BlocksSse41 = 4;
constexpr int32_t kBc1BlocksAvx2 = 8;
// BC5 (T = 3, B = 16) from the red and green bytes (blue is never read), one BC4 encode per
// byte lane.
constexpr int32_t kBc5BlocksSse41 = 8;
constexpr int32_t kBc5BlocksAvx2 = 16;
// BC7 mode 6 (T = 4, B = 16): one block per lane.
constexpr int32_t kBc7BlocksSse41 = 4;
constexpr int32_t kBc7BlocksAvx2 = 8;

BatchKernel encode_bc1_blocks_sse41, encode_bc5_blocks_sse41, encode_bc7_blocks_sse41;  // kernels_sse41.cpp
BatchKernel encode_bc1_blocks_avx2, encode_bc5_blocks_avx2, encode_bc7_blocks_avx2;     // kernels_avx2.cpp
#endif

// AArch64 kernels: 128-bit NEON registers, the SSE4.1 lane layout.
#if defined(BCFORGE_NEON_KERNELS)
constexpr int32_t kBc1BlocksNeon = 4;
constexpr int32_t kBc5BlocksNeon = 8;
constexpr int32_t kBc7BlocksNeon = 4;

BatchKernel encode_bc1_blocks_neon, encode_bc5_blocks_neon, encode_bc7_blocks_neon;  // kernels_neon.cpp
#endif

// WebAssembly kernels: 128-bit SIMD128 vectors, the SSE4.1 lane layout.
#if defined(BCFORGE_SIMD128_KERNELS)
constexpr int32_t kBc1BlocksSimd128 = 4;
constexpr int32_t kBc5BlocksSimd128 = 8;
constexpr int32_t kBc7BlocksSimd128 = 4;

BatchKernel encode_bc1_blocks_simd128, encode_bc5_blocks_simd128, encode_bc7_blocks_simd128;  // kernels_simd128.cpp
#endif

} // namespace bcforge

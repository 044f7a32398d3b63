// Lane-vector wrappers, the only ones: every batch kernel (BC1, BC5, BC7) is written once
// against these names and compiled for each instruction set: 128-bit SSE4.1 and 256-bit AVX2
// registers on x86-64, 128-bit NEON registers on AArch64, 128-bit SIMD128 vectors on
// WebAssembly. Each operation means what the x86 instruction it is named after does
// (tests/lanes_test.cpp holds the models); NEON and SIMD128 give the same results. Integer operations name their element width (add32, add16, add8); float ones
// do not. A 256-bit register is used as two 128-bit halves wherever a byte shuffle or an
// interleave is involved (those act within each half), so a kernel loads "halves" from two
// addresses and stores them back the same way.
//
// Everything here has internal linkage: each instruction-set source file gets its own copy,
// so the linker can never merge an AVX2 body into code that runs on an SSE4.1-only processor.
// Each wrapper exists only where the compiler targets its instruction set.
#pragma once

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#elif defined(__aarch64__) || defined(_M_ARM64)
#include <arm_neon.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include <cstddef>
#include <cstdint>

// Fixed-count loops over texels, palette entries and lane groups are unrolled in full, so
// that their arrays live in registers and no loop control sits between the lane operations.
#define BCFORGE_UNROLL _Pragma("GCC unroll 16")

// An asm operand that names a value as living in (and changed in) a vector register: "+x" on
// x86, "+w" on AArch64, "+r" (a local) on WebAssembly.
#if defined(__aarch64__)
#define BCFORGE_VREG(value) "+w"(value)
#elif defined(__wasm__)
#define BCFORGE_VREG(value) "+r"(value)
#else
#define BCFORGE_VREG(value) "+x"(value)
#endif

namespace bcforge {
namespace {

// Byte shuffles that spread bytes 0, 1 (or 2, 3) of each 32-bit lane into its two 16-bit
// halves, zero-extended: (R, G) and (B, A) of a packed texel.
alignas(16) constexpr uint8_t kLowBytesToWords[16] = {0, 0x80, 1, 0x80, 4, 0x80, 5, 0x80,
                                                       8, 0x80, 9, 0x80, 12, 0x80, 13, 0x80};
alignas(16) constexpr uint8_t kHighBytesToWords[16] = {2, 0x80, 3, 0x80, 6, 0x80, 7, 0x80,
                                                        10, 0x80, 11, 0x80, 14, 0x80, 15, 0x80};

#if defined(__SSE4_1__)
struct Sse41Lanes {
    using F = __m128;   // float lanes
    using I = __m128i;  // integer lanes: 4 x 32, 8 x 16 or 16 x 8 bits
    static constexpr int kLanes = 4;  // 32-bit lanes per register
    static constexpr int kHalves = 1;

    // ---- loads and stores ----
    // One 16-byte half per register: the second address is for the AVX2 upper half.
    static I load_halves(const uint8_t* lo, const uint8_t*) { return _mm_loadu_si128((const __m128i*)lo); }
    static I broadcast_half(const uint8_t* table) { return _mm_loadu_si128((const __m128i*)table); }
    static void store_halves(uint8_t* lo, uint8_t*, I v) { _mm_storeu_si128((__m128i*)lo, v); }

    // ---- float ----
    static F set1(float v) { return _mm_set1_ps(v); }
    static F zero_f() { return _mm_setzero_ps(); }
    static F add(F a, F b) { return _mm_add_ps(a, b); }
    static F sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F div(F a, F b) { return _mm_div_ps(a, b); }
    static F sqrt(F a) { return _mm_sqrt_ps(a); }
    static F min(F a, F b) { return _mm_min_ps(a, b); }  // a < b ? a : b
    static F max(F a, F b) { return _mm_max_ps(a, b); }  // a > b ? a : b
    // Comparisons give all-ones masks and are false on NaN.
    static F cmp_lt(F a, F b) { return _mm_cmplt_ps(a, b); }
    static F cmp_gt(F a, F b) { return _mm_cmpgt_ps(a, b); }
    static F cmp_ge(F a, F b) { return _mm_cmpge_ps(a, b); }
    static F and_f(F a, F b) { return _mm_and_ps(a, b); }
    static F blend(F a, F b, F mask) { return _mm_blendv_ps(a, b, mask); }  // mask ? b : a
    static F to_float(I v) { return _mm_cvtepi32_ps(v); }
    static I truncate(F v) { return _mm_cvttps_epi32(v); }
    static I as_int(F v) { return _mm_castps_si128(v); }
    static F as_float(I v) { return _mm_castsi128_ps(v); }
    static int mask_bits(F m) { return _mm_movemask_ps(m); }

    // ---- 32-bit integer ----
    static I set1_32(int32_t v) { return _mm_set1_epi32(v); }
    static I zero() { return _mm_setzero_si128(); }
    static I add32(I a, I b) { return _mm_add_epi32(a, b); }
    static I sub32(I a, I b) { return _mm_sub_epi32(a, b); }
    static I mullo32(I a, I b) { return _mm_mullo_epi32(a, b); }
    static I min32(I a, I b) { return _mm_min_epi32(a, b); }
    static I max32(I a, I b) { return _mm_max_epi32(a, b); }
    static I cmpgt32(I a, I b) { return _mm_cmpgt_epi32(a, b); }
    static I cmpeq32(I a, I b) { return _mm_cmpeq_epi32(a, b); }
    template <int N> static I sll32(I a) { return _mm_slli_epi32(a, N); }
    template <int N> static I srl32(I a) { return _mm_srli_epi32(a, N); }
    template <int N> static I sra32(I a) { return _mm_srai_epi32(a, N); }
    // lo16(a) * lo16(b) + hi16(a) * hi16(b), signed, in 32 bits.
    static I madd16(I a, I b) { return _mm_madd_epi16(a, b); }
    // madd16(a, b) + madd16(c, d), wrapping: one chain of widening multiply-accumulates on NEON.
    static I madd16_sum(I a, I b, I c, I d) { return add32(madd16(a, b), madd16(c, d)); }
    // In each 16-bit half: a's two bytes, unsigned, times b's two bytes, signed, the two
    // products added and saturated to a signed 16-bit value (a0 b0 + a1 b1 with byte 0 the
    // lower one); callers keep the sums within +-32767, where nothing saturates.
    static I madd8(I a, I b) { return _mm_maddubs_epi16(a, b); }

    // ---- bitwise ----
    static I and_(I a, I b) { return _mm_and_si128(a, b); }
    static I andnot(I mask, I b) { return _mm_andnot_si128(mask, b); }  // ~mask & b
    static I or_(I a, I b) { return _mm_or_si128(a, b); }
    static I xor_(I a, I b) { return _mm_xor_si128(a, b); }
    static I blend8(I a, I b, I mask) { return _mm_blendv_epi8(a, b, mask); }  // per byte, mask ? b : a
    static int mask_bits8(I m) { return _mm_movemask_epi8(m); }

    // ---- 16-bit integer ----
    static I set1_16(int16_t v) { return _mm_set1_epi16(v); }
    static I add16(I a, I b) { return _mm_add_epi16(a, b); }
    static I sub16(I a, I b) { return _mm_sub_epi16(a, b); }
    static I min16(I a, I b) { return _mm_min_epi16(a, b); }
    static I mulhi_u16(I a, I b) { return _mm_mulhi_epu16(a, b); }
    // Signed 16-bit a * b rounded to its bits 15 to 30: (a * b + 2^14) >> 15, in 16 bits
    // (only -32768 * -32768 overflows; callers never form it).
    static I mulhrs16(I a, I b) { return _mm_mulhrs_epi16(a, b); }
    template <int N> static I sll16(I a) { return _mm_slli_epi16(a, N); }
    template <int N> static I srl16(I a) { return _mm_srli_epi16(a, N); }
    template <int N> static I sra16(I a) { return _mm_srai_epi16(a, N); }
    static I pack_u8(I a, I b) { return _mm_packus_epi16(a, b); }

    // ---- 8-bit integer ----
    static I set1_8(int8_t v) { return _mm_set1_epi8(v); }
    static I add8(I a, I b) { return _mm_add_epi8(a, b); }
    static I sub8(I a, I b) { return _mm_sub_epi8(a, b); }
    static I min_u8(I a, I b) { return _mm_min_epu8(a, b); }
    static I max_u8(I a, I b) { return _mm_max_epu8(a, b); }
    static I avg_u8(I a, I b) { return _mm_avg_epu8(a, b); }
    static I cmpeq8(I a, I b) { return _mm_cmpeq_epi8(a, b); }
    static I cmpgt8(I a, I b) { return _mm_cmpgt_epi8(a, b); }

    // ---- shuffles and interleaves (within each 128-bit half) ----
    static I shuffle8(I table, I idx) { return _mm_shuffle_epi8(table, idx); }
    static I unpacklo8(I a, I b) { return _mm_unpacklo_epi8(a, b); }
    static I unpackhi8(I a, I b) { return _mm_unpackhi_epi8(a, b); }
    static I unpacklo16(I a, I b) { return _mm_unpacklo_epi16(a, b); }
    static I unpackhi16(I a, I b) { return _mm_unpackhi_epi16(a, b); }
    static I unpacklo32(I a, I b) { return _mm_unpacklo_epi32(a, b); }
    static I unpackhi32(I a, I b) { return _mm_unpackhi_epi32(a, b); }
    static I unpacklo64(I a, I b) { return _mm_unpacklo_epi64(a, b); }
    static I unpackhi64(I a, I b) { return _mm_unpackhi_epi64(a, b); }
};
#endif

#if defined(__AVX2__)
struct Avx2Lanes {
    using F = __m256;
    using I = __m256i;
    static constexpr int kLanes = 8;
    static constexpr int kHalves = 2;

    static I load_halves(const uint8_t* lo, const uint8_t* hi)
    {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128((const __m128i*)lo)),
                                       _mm_loadu_si128((const __m128i*)hi), 1);
    }
    static I broadcast_half(const uint8_t* table)
    {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i*)table));
    }
    static void store_halves(uint8_t* lo, uint8_t* hi, I v)
    {
        _mm_storeu_si128((__m128i*)lo, _mm256_castsi256_si128(v));
        _mm_storeu_si128((__m128i*)hi, _mm256_extracti128_si256(v, 1));
    }

    static F set1(float v) { return _mm256_set1_ps(v); }
    static F zero_f() { return _mm256_setzero_ps(); }
    static F add(F a, F b) { return _mm256_add_ps(a, b); }
    static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static F div(F a, F b) { return _mm256_div_ps(a, b); }
    static F sqrt(F a) { return _mm256_sqrt_ps(a); }
    static F min(F a, F b) { return _mm256_min_ps(a, b); }
    static F max(F a, F b) { return _mm256_max_ps(a, b); }
    static F cmp_lt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static F cmp_gt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    static F cmp_ge(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
    static F and_f(F a, F b) { return _mm256_and_ps(a, b); }
    static F blend(F a, F b, F mask) { return _mm256_blendv_ps(a, b, mask); }
    static F to_float(I v) { return _mm256_cvtepi32_ps(v); }
    static I truncate(F v) { return _mm256_cvttps_epi32(v); }
    static I as_int(F v) { return _mm256_castps_si256(v); }
    static F as_float(I v) { return _mm256_castsi256_ps(v); }
    static int mask_bits(F m) { return _mm256_movemask_ps(m); }

    static I set1_32(int32_t v) { return _mm256_set1_epi32(v); }
    static I zero() { return _mm256_setzero_si256(); }
    static I add32(I a, I b) { return _mm256_add_epi32(a, b); }
    static I sub32(I a, I b) { return _mm256_sub_epi32(a, b); }
    static I mullo32(I a, I b) { return _mm256_mullo_epi32(a, b); }
    static I min32(I a, I b) { return _mm256_min_epi32(a, b); }
    static I max32(I a, I b) { return _mm256_max_epi32(a, b); }
    static I cmpgt32(I a, I b) { return _mm256_cmpgt_epi32(a, b); }
    static I cmpeq32(I a, I b) { return _mm256_cmpeq_epi32(a, b); }
    template <int N> static I sll32(I a) { return _mm256_slli_epi32(a, N); }
    template <int N> static I srl32(I a) { return _mm256_srli_epi32(a, N); }
    template <int N> static I sra32(I a) { return _mm256_srai_epi32(a, N); }
    static I madd16(I a, I b) { return _mm256_madd_epi16(a, b); }
    static I madd16_sum(I a, I b, I c, I d) { return add32(madd16(a, b), madd16(c, d)); }
    static I madd8(I a, I b) { return _mm256_maddubs_epi16(a, b); }

    static I and_(I a, I b) { return _mm256_and_si256(a, b); }
    static I andnot(I mask, I b) { return _mm256_andnot_si256(mask, b); }
    static I or_(I a, I b) { return _mm256_or_si256(a, b); }
    static I xor_(I a, I b) { return _mm256_xor_si256(a, b); }
    static I blend8(I a, I b, I mask) { return _mm256_blendv_epi8(a, b, mask); }
    static int mask_bits8(I m) { return _mm256_movemask_epi8(m); }

    static I set1_16(int16_t v) { return _mm256_set1_epi16(v); }
    static I add16(I a, I b) { return _mm256_add_epi16(a, b); }
    static I sub16(I a, I b) { return _mm256_sub_epi16(a, b); }
    static I min16(I a, I b) { return _mm256_min_epi16(a, b); }
    static I mulhi_u16(I a, I b) { return _mm256_mulhi_epu16(a, b); }
    static I mulhrs16(I a, I b) { return _mm256_mulhrs_epi16(a, b); }
    template <int N> static I sll16(I a) { return _mm256_slli_epi16(a, N); }
    template <int N> static I srl16(I a) { return _mm256_srli_epi16(a, N); }
    template <int N> static I sra16(I a) { return _mm256_srai_epi16(a, N); }
    static I pack_u8(I a, I b) { return _mm256_packus_epi16(a, b); }

    static I set1_8(int8_t v) { return _mm256_set1_epi8(v); }
    static I add8(I a, I b) { return _mm256_add_epi8(a, b); }
    static I sub8(I a, I b) { return _mm256_sub_epi8(a, b); }
    static I min_u8(I a, I b) { return _mm256_min_epu8(a, b); }
    static I max_u8(I a, I b) { return _mm256_max_epu8(a, b); }
    static I avg_u8(I a, I b) { return _mm256_avg_epu8(a, b); }
    static I cmpeq8(I a, I b) { return _mm256_cmpeq_epi8(a, b); }
    static I cmpgt8(I a, I b) { return _mm256_cmpgt_epi8(a, b); }

    static I shuffle8(I table, I idx) { return _mm256_shuffle_epi8(table, idx); }
    static I unpacklo8(I a, I b) { return _mm256_unpacklo_epi8(a, b); }
    static I unpackhi8(I a, I b) { return _mm256_unpackhi_epi8(a, b); }
    static I unpacklo16(I a, I b) { return _mm256_unpacklo_epi16(a, b); }
    static I unpackhi16(I a, I b) { return _mm256_unpackhi_epi16(a, b); }
    static I unpacklo32(I a, I b) { return _mm256_unpacklo_epi32(a, b); }
    static I unpackhi32(I a, I b) { return _mm256_unpackhi_epi32(a, b); }
    static I unpacklo64(I a, I b) { return _mm256_unpacklo_epi64(a, b); }
    static I unpackhi64(I a, I b) { return _mm256_unpackhi_epi64(a, b); }
};
#endif

#if defined(__ARM_NEON) && defined(__aarch64__)
// 128-bit NEON registers, four float lanes: the same lane layout as SSE4.1, so every kernel
// compiles unchanged. Each operation gives the SSE4.1 instruction's result for every input the
// kernels can pass (stated where that is narrower than every input). Operations without a
// NEON counterpart take the fewest instructions that give that result exactly.
struct NeonLanes {
    using F = float32x4_t;
    using I = int32x4_t;  // the integer lanes of any width, reinterpreted where an operation needs it
    static constexpr int kLanes = 4;
    static constexpr int kHalves = 1;

    static uint8x16_t u8(I v) { return vreinterpretq_u8_s32(v); }
    static int8x16_t s8(I v) { return vreinterpretq_s8_s32(v); }
    static uint16x8_t u16(I v) { return vreinterpretq_u16_s32(v); }
    static int16x8_t s16(I v) { return vreinterpretq_s16_s32(v); }
    static uint32x4_t u32(I v) { return vreinterpretq_u32_s32(v); }
    static I of(uint8x16_t v) { return vreinterpretq_s32_u8(v); }
    static I of(int8x16_t v) { return vreinterpretq_s32_s8(v); }
    static I of(uint16x8_t v) { return vreinterpretq_s32_u16(v); }
    static I of(int16x8_t v) { return vreinterpretq_s32_s16(v); }
    static I of(uint32x4_t v) { return vreinterpretq_s32_u32(v); }
    static I of(uint64x2_t v) { return vreinterpretq_s32_u64(v); }
    static F mask_f(uint32x4_t m) { return vreinterpretq_f32_u32(m); }
    static uint32x4_t mask_u(F m) { return vreinterpretq_u32_f32(m); }

    // ---- loads and stores ----
    static I load_halves(const uint8_t* lo, const uint8_t*) { return of(vld1q_u8(lo)); }
    static I broadcast_half(const uint8_t* table) { return of(vld1q_u8(table)); }
    static void store_halves(uint8_t* lo, uint8_t*, I v) { vst1q_u8(lo, u8(v)); }

    // ---- float ---- (every operation IEEE single precision, rounded to nearest, on its own)
    static F set1(float v) { return vdupq_n_f32(v); }
    static F zero_f() { return vdupq_n_f32(0.0f); }
    static F add(F a, F b) { return vaddq_f32(a, b); }
    static F sub(F a, F b) { return vsubq_f32(a, b); }
    static F mul(F a, F b) { return vmulq_f32(a, b); }
    static F div(F a, F b) { return vdivq_f32(a, b); }
    static F sqrt(F a) { return vsqrtq_f32(a); }
    // fmin/fmax differ from minps/maxps for NaN and for -0 against +0: select instead (the
    // compiler shares the comparison with the kernel's own test of the same pair).
    static F min(F a, F b) { return vbslq_f32(vcltq_f32(a, b), a, b); }  // a < b ? a : b
    static F max(F a, F b) { return vbslq_f32(vcgtq_f32(a, b), a, b); }  // a > b ? a : b
    static F cmp_lt(F a, F b) { return mask_f(vcltq_f32(a, b)); }
    static F cmp_gt(F a, F b) { return mask_f(vcgtq_f32(a, b)); }
    static F cmp_ge(F a, F b) { return mask_f(vcgeq_f32(a, b)); }
    static F and_f(F a, F b) { return mask_f(vandq_u32(mask_u(a), mask_u(b))); }
    // mask lanes are all ones or all zeros (a comparison's result): blendv reads only the sign
    // bit, bsl every bit, and the two agree on such masks.
    static F blend(F a, F b, F mask) { return vbslq_f32(mask_u(mask), b, a); }
    static F to_float(I v) { return vcvtq_f32_s32(v); }
    // Truncation toward zero for values inside the int32 range (the kernels convert 0..256).
    static I truncate(F v) { return vcvtq_s32_f32(v); }
    static I as_int(F v) { return vreinterpretq_s32_f32(v); }
    static F as_float(I v) { return vreinterpretq_f32_s32(v); }
    // movmskps: lane i's sign bit as bit i. The sign bits shifted down to bit 0, moved to bit
    // i, and added across the register.
    static int mask_bits(F m)
    {
        static constexpr int32_t kBit[4] = {0, 1, 2, 3};
        return int(vaddvq_u32(vshlq_u32(vshrq_n_u32(mask_u(m), 31), vld1q_s32(kBit))));
    }

    // ---- 32-bit integer ----
    static I set1_32(int32_t v) { return vdupq_n_s32(v); }
    static I zero() { return vdupq_n_s32(0); }
    static I add32(I a, I b) { return vaddq_s32(a, b); }
    static I sub32(I a, I b) { return vsubq_s32(a, b); }
    static I mullo32(I a, I b) { return vmulq_s32(a, b); }
    static I min32(I a, I b) { return vminq_s32(a, b); }
    static I max32(I a, I b) { return vmaxq_s32(a, b); }
    static I cmpgt32(I a, I b) { return of(vcgtq_s32(a, b)); }
    static I cmpeq32(I a, I b) { return of(vceqq_s32(a, b)); }
    template <int N> static I sll32(I a) { return vshlq_n_s32(a, N); }
    template <int N> static I srl32(I a)
    {
        if constexpr (N == 0) return a;
        else return of(vshrq_n_u32(u32(a), N));
    }
    template <int N> static I sra32(I a)
    {
        if constexpr (N == 0) return a;
        else return vshrq_n_s32(a, N);
    }
    // pmaddwd: the eight signed 16 x 16 products widened to 32 bits (low and high register
    // halves), then neighbours added pairwise, wrapping as pmaddwd does in its one overflow
    // case (-32768 * -32768 twice).
    static I madd16(I a, I b)
    {
        const int32x4_t lo = vmull_s16(vget_low_s16(s16(a)), vget_low_s16(s16(b)));
        const int32x4_t hi = vmull_high_s16(s16(a), s16(b));
        return vpaddq_s32(lo, hi);
    }
    // Two pmaddwd summed: both products of each half accumulate before the one pairwise add
    // (sums modulo 2^32 in any order are the same).
    static I madd16_sum(I a, I b, I c, I d)
    {
        const int32x4_t lo = vmlal_s16(vmull_s16(vget_low_s16(s16(a)), vget_low_s16(s16(b))), vget_low_s16(s16(c)),
                                       vget_low_s16(s16(d)));
        const int32x4_t hi = vmlal_high_s16(vmull_high_s16(s16(a), s16(b)), s16(c), s16(d));
        return vpaddq_s32(lo, hi);
    }
    // pmaddubsw: per 16-bit half, unsigned byte times signed byte twice, the sum saturated. The
    // even and odd bytes taken apart in place (mask, shifts), their 16-bit products (at most
    // 255 * 128 in size) added with saturation.
    static I madd8(I a, I b)
    {
        const int16x8_t a_even = vreinterpretq_s16_u16(vandq_u16(u16(a), vdupq_n_u16(0xFF)));
        const int16x8_t a_odd = vreinterpretq_s16_u16(vshrq_n_u16(u16(a), 8));
        const int16x8_t b_even = vshrq_n_s16(vshlq_n_s16(s16(b), 8), 8);
        const int16x8_t b_odd = vshrq_n_s16(s16(b), 8);
        return of(vqaddq_s16(vmulq_s16(a_even, b_even), vmulq_s16(a_odd, b_odd)));
    }

    // ---- bitwise ----
    static I and_(I a, I b) { return vandq_s32(a, b); }
    static I andnot(I mask, I b) { return vbicq_s32(b, mask); }  // ~mask & b
    static I or_(I a, I b) { return vorrq_s32(a, b); }
    static I xor_(I a, I b) { return veorq_s32(a, b); }
    // Per byte, mask ? b : a, for mask bytes 0x00 or 0xFF (see blend).
    static I blend8(I a, I b, I mask) { return of(vbslq_u8(u8(mask), u8(b), u8(a))); }
    // pmovmskb: byte i's top bit as bit i. Each top bit is moved to bit i % 8 of its byte and
    // the bytes summed pairwise three times, which leaves bytes 0-7's bits in byte 0 and bytes
    // 8-15's in byte 1.
    static int mask_bits8(I m)
    {
        static constexpr int8_t kBit[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
        uint8x16_t bits = vshlq_u8(vshrq_n_u8(u8(m), 7), vld1q_s8(kBit));
        bits = vpaddq_u8(bits, bits);
        bits = vpaddq_u8(bits, bits);
        bits = vpaddq_u8(bits, bits);
        return vgetq_lane_u16(vreinterpretq_u16_u8(bits), 0);
    }

    // ---- 16-bit integer ----
    static I set1_16(int16_t v) { return of(vdupq_n_s16(v)); }
    static I add16(I a, I b) { return of(vaddq_s16(s16(a), s16(b))); }
    static I sub16(I a, I b) { return of(vsubq_s16(s16(a), s16(b))); }
    static I min16(I a, I b) { return of(vminq_s16(s16(a), s16(b))); }
    // pmulhuw: the high 16 bits of each unsigned 16 x 16 product. Widening multiplies of the
    // low and high halves, then the odd (high) 16-bit halves of the products taken in order.
    static I mulhi_u16(I a, I b)
    {
        const uint32x4_t lo = vmull_u16(vget_low_u16(u16(a)), vget_low_u16(u16(b)));
        const uint32x4_t hi = vmull_high_u16(u16(a), u16(b));
        return of(vuzp2q_u16(vreinterpretq_u16_u32(lo), vreinterpretq_u16_u32(hi)));
    }
    // pmulhrsw: (a * b + 2^14) >> 15 is sqrdmulh's (2 a b + 2^15) >> 16. They differ only for
    // -32768 * -32768, which pmulhrsw wraps to -32768 and sqrdmulh saturates to 32767; callers
    // never form it.
    static I mulhrs16(I a, I b) { return of(vqrdmulhq_s16(s16(a), s16(b))); }
    template <int N> static I sll16(I a) { return of(vshlq_n_s16(s16(a), N)); }
    template <int N> static I srl16(I a)
    {
        if constexpr (N == 0) return a;
        else return of(vshrq_n_u16(u16(a), N));
    }
    template <int N> static I sra16(I a)
    {
        if constexpr (N == 0) return a;
        else return of(vshrq_n_s16(s16(a), N));
    }
    // packuswb: signed 16-bit values saturated to 0..255, a's eight then b's eight.
    static I pack_u8(I a, I b) { return of(vqmovun_high_s16(vqmovun_s16(s16(a)), s16(b))); }

    // ---- 8-bit integer ----
    static I set1_8(int8_t v) { return of(vdupq_n_s8(v)); }
    static I add8(I a, I b) { return of(vaddq_u8(u8(a), u8(b))); }
    static I sub8(I a, I b) { return of(vsubq_u8(u8(a), u8(b))); }
    static I min_u8(I a, I b) { return of(vminq_u8(u8(a), u8(b))); }
    static I max_u8(I a, I b) { return of(vmaxq_u8(u8(a), u8(b))); }
    static I avg_u8(I a, I b) { return of(vrhaddq_u8(u8(a), u8(b))); }  // (a + b + 1) >> 1
    static I cmpeq8(I a, I b) { return of(vceqq_u8(u8(a), u8(b))); }
    static I cmpgt8(I a, I b) { return of(vcgtq_s8(s8(a), s8(b))); }

    // ---- shuffles and interleaves ----
    // pshufb for index bytes 0..15 (pick that byte) and bytes with the top bit set (zero), the
    // only ones the kernels use; tbl gives zero for every index from 16 up.
    static I shuffle8(I table, I idx) { return of(vqtbl1q_u8(u8(table), u8(idx))); }
    static I unpacklo8(I a, I b) { return of(vzip1q_u8(u8(a), u8(b))); }
    static I unpackhi8(I a, I b) { return of(vzip2q_u8(u8(a), u8(b))); }
    static I unpacklo16(I a, I b) { return of(vzip1q_u16(u16(a), u16(b))); }
    static I unpackhi16(I a, I b) { return of(vzip2q_u16(u16(a), u16(b))); }
    static I unpacklo32(I a, I b) { return vzip1q_s32(a, b); }
    static I unpackhi32(I a, I b) { return vzip2q_s32(a, b); }
    static I unpacklo64(I a, I b) { return of(vzip1q_u64(vreinterpretq_u64_s32(a), vreinterpretq_u64_s32(b))); }
    static I unpackhi64(I a, I b) { return of(vzip2q_u64(vreinterpretq_u64_s32(a), vreinterpretq_u64_s32(b))); }
};
#endif

#if defined(__wasm_simd128__)
// WebAssembly SIMD128 (fixed-width, never the relaxed instructions): four float lanes, the
// SSE4.1 lane layout, so every kernel compiles unchanged. Each operation gives the SSE4.1
// instruction's result for every input the kernels can pass (stated where that is narrower
// than every input). WebAssembly arithmetic always rounds to nearest and keeps subnormals, and
// has no fused multiply-add outside the relaxed set. Float vectors are their own type, so that
// the float and integer forms of an operation stay apart as they do on the other processors.
struct Simd128Lanes {
    using F = __f32x4;  // float lanes
    using I = v128_t;   // integer lanes: 4 x 32, 8 x 16 or 16 x 8 bits
    static constexpr int kLanes = 4;
    static constexpr int kHalves = 1;

    static I bits(F v) { return I(v); }
    static F floats(I v) { return F(v); }
    // WebAssembly shifts count modulo the lane width, x86 immediates past it clear the lane:
    // the kernels shift by less.
    template <int N, int Bits> static constexpr int shift()
    {
        static_assert(N >= 0 && N < Bits, "a shift within the lane");
        return N;
    }

    // ---- loads and stores ----
    static I load_halves(const uint8_t* lo, const uint8_t*) { return wasm_v128_load(lo); }
    static I broadcast_half(const uint8_t* table) { return wasm_v128_load(table); }
    static void store_halves(uint8_t* lo, uint8_t*, I v) { wasm_v128_store(lo, v); }

    // ---- float ---- (every operation IEEE single precision, rounded to nearest, on its own)
    static F set1(float v) { return floats(wasm_f32x4_splat(v)); }
    static F zero_f() { return set1(0.0f); }
    static F add(F a, F b) { return floats(wasm_f32x4_add(bits(a), bits(b))); }
    static F sub(F a, F b) { return floats(wasm_f32x4_sub(bits(a), bits(b))); }
    static F mul(F a, F b) { return floats(wasm_f32x4_mul(bits(a), bits(b))); }
    static F div(F a, F b) { return floats(wasm_f32x4_div(bits(a), bits(b))); }
    static F sqrt(F a) { return floats(wasm_f32x4_sqrt(bits(a))); }
    // The pseudo-minimum pmin(x, y) is y < x ? y : x, so pmin(b, a) is minps's a < b ? a : b,
    // for NaN and signed zeros too (f32x4.min would give NaN or -0); likewise pmax.
    static F min(F a, F b) { return floats(wasm_f32x4_pmin(bits(b), bits(a))); }  // a < b ? a : b
    static F max(F a, F b) { return floats(wasm_f32x4_pmax(bits(b), bits(a))); }  // a > b ? a : b
    static F cmp_lt(F a, F b) { return floats(wasm_f32x4_lt(bits(a), bits(b))); }
    static F cmp_gt(F a, F b) { return floats(wasm_f32x4_gt(bits(a), bits(b))); }
    static F cmp_ge(F a, F b) { return floats(wasm_f32x4_ge(bits(a), bits(b))); }
    static F and_f(F a, F b) { return floats(wasm_v128_and(bits(a), bits(b))); }
    // mask lanes are all ones or all zeros (a comparison's result): blendv reads only the sign
    // bit, bitselect every bit, and the two agree on such masks.
    static F blend(F a, F b, F mask) { return floats(wasm_v128_bitselect(bits(b), bits(a), bits(mask))); }
    static F to_float(I v) { return floats(wasm_f32x4_convert_i32x4(v)); }
    // Truncation toward zero for values inside the int32 range (the kernels convert 0..256).
    static I truncate(F v) { return wasm_i32x4_trunc_sat_f32x4(bits(v)); }
    static I as_int(F v) { return bits(v); }
    static F as_float(I v) { return floats(v); }
    static int mask_bits(F m) { return int(wasm_i32x4_bitmask(bits(m))); }

    // ---- 32-bit integer ----
    static I set1_32(int32_t v) { return wasm_i32x4_splat(v); }
    static I zero() { return wasm_i32x4_splat(0); }
    static I add32(I a, I b) { return wasm_i32x4_add(a, b); }
    static I sub32(I a, I b) { return wasm_i32x4_sub(a, b); }
    static I mullo32(I a, I b) { return wasm_i32x4_mul(a, b); }
    static I min32(I a, I b) { return wasm_i32x4_min(a, b); }
    static I max32(I a, I b) { return wasm_i32x4_max(a, b); }
    static I cmpgt32(I a, I b) { return wasm_i32x4_gt(a, b); }
    static I cmpeq32(I a, I b) { return wasm_i32x4_eq(a, b); }
    template <int N> static I sll32(I a) { return wasm_i32x4_shl(a, shift<N, 32>()); }
    template <int N> static I srl32(I a) { return wasm_u32x4_shr(a, shift<N, 32>()); }
    template <int N> static I sra32(I a) { return wasm_i32x4_shr(a, shift<N, 32>()); }
    // i32x4.dot_i16x8_s is pmaddwd, wrapping alike in its one overflow case.
    static I madd16(I a, I b) { return wasm_i32x4_dot_i16x8(a, b); }
    static I madd16_sum(I a, I b, I c, I d) { return add32(madd16(a, b), madd16(c, d)); }
    // pmaddubsw: per 16-bit half, unsigned byte times signed byte twice, the sum saturated. The
    // even and odd bytes taken apart in place (mask, shifts), their 16-bit products (at most
    // 255 * 128 in size) added with saturation.
    static I madd8(I a, I b)
    {
        const I a_even = wasm_v128_and(a, wasm_i16x8_splat(0xFF)), a_odd = wasm_u16x8_shr(a, 8);
        const I b_even = wasm_i16x8_shr(wasm_i16x8_shl(b, 8), 8), b_odd = wasm_i16x8_shr(b, 8);
        return wasm_i16x8_add_sat(wasm_i16x8_mul(a_even, b_even), wasm_i16x8_mul(a_odd, b_odd));
    }

    // ---- bitwise ----
    static I and_(I a, I b) { return wasm_v128_and(a, b); }
    static I andnot(I mask, I b) { return wasm_v128_andnot(b, mask); }  // ~mask & b
    static I or_(I a, I b) { return wasm_v128_or(a, b); }
    static I xor_(I a, I b) { return wasm_v128_xor(a, b); }
    // Per byte, mask ? b : a, for mask bytes 0x00 or 0xFF (see blend).
    static I blend8(I a, I b, I mask) { return wasm_v128_bitselect(b, a, mask); }
    static int mask_bits8(I m) { return int(wasm_i8x16_bitmask(m)); }

    // ---- 16-bit integer ----
    static I set1_16(int16_t v) { return wasm_i16x8_splat(v); }
    static I add16(I a, I b) { return wasm_i16x8_add(a, b); }
    static I sub16(I a, I b) { return wasm_i16x8_sub(a, b); }
    static I min16(I a, I b) { return wasm_i16x8_min(a, b); }
    // pmulhuw: the high 16 bits of each unsigned 16 x 16 product, from the widening products
    // of the low and high halves.
    static I mulhi_u16(I a, I b)
    {
        return wasm_i16x8_shuffle(wasm_u32x4_extmul_low_u16x8(a, b), wasm_u32x4_extmul_high_u16x8(a, b), 1, 3, 5, 7,
                                  9, 11, 13, 15);
    }
    // pmulhrsw: i16x8.q15mulr_sat_s is (a * b + 2^14) >> 15 too. They differ only for
    // -32768 * -32768, which pmulhrsw wraps to -32768 and q15mulr saturates to 32767; callers
    // never form it.
    static I mulhrs16(I a, I b) { return wasm_i16x8_q15mulr_sat(a, b); }
    template <int N> static I sll16(I a) { return wasm_i16x8_shl(a, shift<N, 16>()); }
    template <int N> static I srl16(I a) { return wasm_u16x8_shr(a, shift<N, 16>()); }
    template <int N> static I sra16(I a) { return wasm_i16x8_shr(a, shift<N, 16>()); }
    // packuswb: signed 16-bit values saturated to 0..255, a's eight then b's eight.
    static I pack_u8(I a, I b) { return wasm_u8x16_narrow_i16x8(a, b); }

    // ---- 8-bit integer ----
    static I set1_8(int8_t v) { return wasm_i8x16_splat(v); }
    static I add8(I a, I b) { return wasm_i8x16_add(a, b); }
    static I sub8(I a, I b) { return wasm_i8x16_sub(a, b); }
    static I min_u8(I a, I b) { return wasm_u8x16_min(a, b); }
    static I max_u8(I a, I b) { return wasm_u8x16_max(a, b); }
    static I avg_u8(I a, I b) { return wasm_u8x16_avgr(a, b); }  // (a + b + 1) >> 1
    static I cmpeq8(I a, I b) { return wasm_i8x16_eq(a, b); }
    static I cmpgt8(I a, I b) { return wasm_i8x16_gt(a, b); }

    // ---- shuffles and interleaves ----
    // pshufb for index bytes 0..15 (pick that byte) and bytes with the top bit set (zero), the
    // only ones the kernels use; swizzle gives zero for every index from 16 up.
    static I shuffle8(I table, I idx) { return wasm_i8x16_swizzle(table, idx); }
    static I unpacklo8(I a, I b)
    {
        return wasm_i8x16_shuffle(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    }
    static I unpackhi8(I a, I b)
    {
        return wasm_i8x16_shuffle(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    }
    static I unpacklo16(I a, I b) { return wasm_i16x8_shuffle(a, b, 0, 8, 1, 9, 2, 10, 3, 11); }
    static I unpackhi16(I a, I b) { return wasm_i16x8_shuffle(a, b, 4, 12, 5, 13, 6, 14, 7, 15); }
    static I unpacklo32(I a, I b) { return wasm_i32x4_shuffle(a, b, 0, 4, 1, 5); }
    static I unpackhi32(I a, I b) { return wasm_i32x4_shuffle(a, b, 2, 6, 3, 7); }
    static I unpacklo64(I a, I b) { return wasm_i64x2_shuffle(a, b, 0, 2); }
    static I unpackhi64(I a, I b) { return wasm_i64x2_shuffle(a, b, 1, 3); }
};
#endif

} // namespace
} // namespace bcforge

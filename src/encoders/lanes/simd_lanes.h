// Lane-vector wrappers, the only ones: every batch kernel (BC1, BC5, BC7) is written once
// against these names and compiled twice, with 128-bit SSE4.1 registers and with 256-bit AVX2
// registers. Integer operations name their element width (add32, add16, add8); float ones
// do not. A 256-bit register is used as two 128-bit halves wherever a byte shuffle or an
// interleave is involved (those act within each half), so a kernel loads "halves" from two
// addresses and stores them back the same way.
//
// Everything here has internal linkage: each instruction-set source file gets its own copy,
// so the linker can never merge an AVX2 body into code that runs on an SSE4.1-only processor.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

// Fixed-count loops over texels, palette entries and lane groups are unrolled in full, so
// that their arrays live in registers and no loop control sits between the lane operations.
#define BCFORGE_UNROLL _Pragma("GCC unroll 16")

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

} // namespace
} // namespace bcforge

// The 512-bit lane wrapper: AVX-512 F, BW, DQ, VL and VNNI; sixteen float lanes, four 128-bit
// parts. Every operation gives, in each 128-bit part, what the SSE4.1 operation of the same
// name gives (simd_lanes.h; tests/lanes_test.cpp holds the models), so the kernels compile
// unchanged and give the same bytes. Comparisons produce mask registers here; the kernels use masks as
// vectors (they AND them, subtract them, take their bits), so each comparison's mask is widened
// to all-ones lanes at once. Float comparisons and blends are written as vector operations of
// the compiler's own (a < b, m < 0 ? b : a) rather than intrinsics: a blend right after a
// comparison then uses the comparison's mask register, with no widening and narrowing between.
//
// Only sources built with these instruction sets include this header (the kernels', and the
// lane tests' tests/lanes/lane_ops_avx512.cpp); like the other wrappers everything here has
// internal linkage.
#pragma once

// GCC 12 warns that its own AVX-512 intrinsics read an uninitialised value (their "undefined"
// source operand, once inlined); the header is included here first, with that warning off for
// it alone.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

#include "simd_lanes.h"

#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512DQ__) && defined(__AVX512VL__) && \
    defined(__AVX512VNNI__)

namespace bcforge {
namespace {

struct Avx512Lanes {
    using F = __m512;
    using I = __m512i;
    using Floats = float __attribute__((vector_size(64)));   // F as the compiler's own vector
    using Words = int32_t __attribute__((vector_size(64)));  // its lanes as signed integers
    static constexpr int kLanes = 16;
    static constexpr int kHalves = 4;  // 128-bit parts

    // ---- loads and stores ----
    // Part h of the register is the 16 bytes at lo + h * (hi - lo): the kernels name the first
    // two parts' addresses, and the next parts of their batches lie at the same distance.
    static I load_halves(const uint8_t* lo, const uint8_t* hi)
    {
        const ptrdiff_t step = hi - lo;
        I v = _mm512_castsi128_si512(_mm_loadu_si128((const __m128i*)lo));
        v = _mm512_inserti32x4(v, _mm_loadu_si128((const __m128i*)hi), 1);
        v = _mm512_inserti32x4(v, _mm_loadu_si128((const __m128i*)(lo + 2 * step)), 2);
        return _mm512_inserti32x4(v, _mm_loadu_si128((const __m128i*)(lo + 3 * step)), 3);
    }
    static I broadcast_half(const uint8_t* table) { return _mm512_broadcast_i32x4(_mm_loadu_si128((const __m128i*)table)); }
    static void store_halves(uint8_t* lo, uint8_t* hi, I v)
    {
        const ptrdiff_t step = hi - lo;
        _mm_storeu_si128((__m128i*)lo, _mm512_castsi512_si128(v));
        _mm_storeu_si128((__m128i*)hi, _mm512_extracti32x4_epi32(v, 1));
        _mm_storeu_si128((__m128i*)(lo + 2 * step), _mm512_extracti32x4_epi32(v, 2));
        _mm_storeu_si128((__m128i*)(lo + 3 * step), _mm512_extracti32x4_epi32(v, 3));
    }

    // ---- masks ----
    // A mask register as a vector of all-ones and all-zero lanes, and back from the top bit
    // of each lane (as movmskps and pmovmskb read it).
    static I ones32(__mmask16 m) { return _mm512_movm_epi32(m); }
    static I ones8(__mmask64 m) { return _mm512_movm_epi8(m); }
    static __mmask16 top_bits32(I v) { return _mm512_movepi32_mask(v); }
    static __mmask64 top_bits8(I v) { return _mm512_movepi8_mask(v); }
    // Bitwise mask ? b : a, one instruction. For masks of all-ones or all-zero lanes of any
    // width (comparison results, as in every kernel), that is blendv's per-lane choice.
    static I select(I mask, I a, I b) { return _mm512_ternarylogic_epi32(mask, b, a, 0xCA); }

    // ---- float ----
    static F set1(float v) { return _mm512_set1_ps(v); }
    static F zero_f() { return _mm512_setzero_ps(); }
    static F add(F a, F b) { return _mm512_add_ps(a, b); }
    static F sub(F a, F b) { return _mm512_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm512_mul_ps(a, b); }
    static F div(F a, F b) { return _mm512_div_ps(a, b); }
    static F sqrt(F a) { return _mm512_sqrt_ps(a); }
    static F min(F a, F b) { return _mm512_min_ps(a, b); }  // a < b ? a : b, as minps
    static F max(F a, F b) { return _mm512_max_ps(a, b); }  // a > b ? a : b, as maxps
    // Vector comparisons give all-ones (-1) or zero lanes, false on NaN; the casts between
    // vector types keep the bits.
    static F cmp_lt(F a, F b) { return F(Floats(a) < Floats(b)); }
    static F cmp_gt(F a, F b) { return F(Floats(a) > Floats(b)); }
    static F cmp_ge(F a, F b) { return F(Floats(a) >= Floats(b)); }
    static F and_f(F a, F b) { return _mm512_and_ps(a, b); }
    static F blend(F a, F b, F mask) { return F(Words(mask) < 0 ? Words(b) : Words(a)); }  // blendv: the sign bit
    static F to_float(I v) { return _mm512_cvtepi32_ps(v); }
    static I truncate(F v) { return _mm512_cvttps_epi32(v); }
    static I as_int(F v) { return _mm512_castps_si512(v); }
    static F as_float(I v) { return _mm512_castsi512_ps(v); }
    static int mask_bits(F m) { return int(top_bits32(as_int(m))); }

    // ---- 32-bit integer ----
    static I set1_32(int32_t v) { return _mm512_set1_epi32(v); }
    static I zero() { return _mm512_setzero_si512(); }
    static I add32(I a, I b) { return _mm512_add_epi32(a, b); }
    static I sub32(I a, I b) { return _mm512_sub_epi32(a, b); }
    static I mullo32(I a, I b) { return _mm512_mullo_epi32(a, b); }
    static I min32(I a, I b) { return _mm512_min_epi32(a, b); }
    static I max32(I a, I b) { return _mm512_max_epi32(a, b); }
    static I cmpgt32(I a, I b) { return ones32(_mm512_cmpgt_epi32_mask(a, b)); }
    static I cmpeq32(I a, I b) { return ones32(_mm512_cmpeq_epi32_mask(a, b)); }
    template <int N> static I sll32(I a) { return _mm512_slli_epi32(a, N); }
    template <int N> static I srl32(I a) { return _mm512_srli_epi32(a, N); }
    template <int N> static I sra32(I a) { return _mm512_srai_epi32(a, N); }
    static I madd16(I a, I b) { return _mm512_madd_epi16(a, b); }
    // VNNI's vpdpwssd adds c and d's products to madd16(a, b) in one step, wrapping as the add
    // does (the BC1 index search's keys, the BC7 tables and word-form search).
    static I madd16_sum(I a, I b, I c, I d) { return _mm512_dpwssd_epi32(madd16(a, b), c, d); }
    static I madd8(I a, I b) { return _mm512_maddubs_epi16(a, b); }

    // ---- bitwise ----
    static I and_(I a, I b) { return _mm512_and_si512(a, b); }
    static I andnot(I mask, I b) { return _mm512_andnot_si512(mask, b); }
    static I or_(I a, I b) { return _mm512_or_si512(a, b); }
    static I xor_(I a, I b) { return _mm512_xor_si512(a, b); }
    static I blend8(I a, I b, I mask) { return select(mask, a, b); }
    // 64 bytes, 64 bits: wider than the other wrappers' int.
    static uint64_t mask_bits8(I m) { return uint64_t(top_bits8(m)); }

    // ---- 16-bit integer ----
    static I set1_16(int16_t v) { return _mm512_set1_epi16(v); }
    static I add16(I a, I b) { return _mm512_add_epi16(a, b); }
    static I sub16(I a, I b) { return _mm512_sub_epi16(a, b); }
    static I min16(I a, I b) { return _mm512_min_epi16(a, b); }
    static I mulhi_u16(I a, I b) { return _mm512_mulhi_epu16(a, b); }
    static I mulhrs16(I a, I b) { return _mm512_mulhrs_epi16(a, b); }
    template <int N> static I sll16(I a) { return _mm512_slli_epi16(a, N); }
    template <int N> static I srl16(I a) { return _mm512_srli_epi16(a, N); }
    template <int N> static I sra16(I a) { return _mm512_srai_epi16(a, N); }
    static I pack_u8(I a, I b) { return _mm512_packus_epi16(a, b); }

    // ---- 8-bit integer ----
    static I set1_8(int8_t v) { return _mm512_set1_epi8(v); }
    static I add8(I a, I b) { return _mm512_add_epi8(a, b); }
    static I sub8(I a, I b) { return _mm512_sub_epi8(a, b); }
    static I min_u8(I a, I b) { return _mm512_min_epu8(a, b); }
    static I max_u8(I a, I b) { return _mm512_max_epu8(a, b); }
    static I avg_u8(I a, I b) { return _mm512_avg_epu8(a, b); }
    static I cmpeq8(I a, I b) { return ones8(_mm512_cmpeq_epi8_mask(a, b)); }
    static I cmpgt8(I a, I b) { return ones8(_mm512_cmpgt_epi8_mask(a, b)); }

    // ---- shuffles and interleaves (within each 128-bit part) ----
    static I shuffle8(I table, I idx) { return _mm512_shuffle_epi8(table, idx); }
    static I unpacklo8(I a, I b) { return _mm512_unpacklo_epi8(a, b); }
    static I unpackhi8(I a, I b) { return _mm512_unpackhi_epi8(a, b); }
    static I unpacklo16(I a, I b) { return _mm512_unpacklo_epi16(a, b); }
    static I unpackhi16(I a, I b) { return _mm512_unpackhi_epi16(a, b); }
    static I unpacklo32(I a, I b) { return _mm512_unpacklo_epi32(a, b); }
    static I unpackhi32(I a, I b) { return _mm512_unpackhi_epi32(a, b); }
    static I unpacklo64(I a, I b) { return _mm512_unpacklo_epi64(a, b); }
    static I unpackhi64(I a, I b) { return _mm512_unpackhi_epi64(a, b); }
};

} // namespace
} // namespace bcforge

#endif

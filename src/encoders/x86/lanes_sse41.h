// Four 32-bit lanes on SSE4.1, one block per lane. Only bc7_sse41.cpp includes this header, and
// everything here has internal linkage, so no SSE4.1 code can be merged into a baseline caller.
#pragma once

#include <smmintrin.h>

#include <cstddef>
#include <cstdint>

namespace bcforge {
namespace {

// Supplies the SSE4.1 operations that the lane-generic encoder templates are instantiated with.
// Texels enter through load_texel_row, which puts the same texel of four neighbouring blocks into
// one register. The arithmetic then advances four blocks at once, with comparisons and select
// taking the place of per-block branches. store_blocks turns the finished words back into four
// consecutive 16-byte blocks. There is no state: values pass through the Float and Int wrappers,
// whose distinct types also choose between overloads of the same name.
struct Sse41Lanes {
    static constexpr int kLanes = 4;

    struct Float { __m128 v; };
    struct Int { __m128i v; };

    static Float splat(float x) { return {_mm_set1_ps(x)}; }
    static Int splat(int32_t x) { return {_mm_set1_epi32(x)}; }
    // Fills both 16-bit halves of each lane, so 1 becomes 0x00010001, the form the 16-bit
    // operations below expect.
    static Int splat16(int16_t x) { return {_mm_set1_epi16(x)}; }
    static Int zero() { return {_mm_setzero_si128()}; }

    // Row y of each block: lane j receives texel x (4 bytes) of block j.
    static void load_texel_row(const uint8_t* row, Int texel[4])
    {
        __m128i r[4];
        // Each 16-byte load is one block's four texels of this row, so 64 bytes from row must be
        // readable; no alignment is needed.
        for (int j = 0; j < 4; ++j)
            r[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16 * j));
        transpose(r);
        for (int x = 0; x < 4; ++x)
            texel[x] = {r[x]};
    }

    // Lane j's four words d[0..3] become the 16 bytes at out + 16 * j.
    static void store_blocks(const Int d[4], uint8_t* out)
    {
        __m128i r[4] = {d[0].v, d[1].v, d[2].v, d[3].v};
        transpose(r);
        for (int j = 0; j < 4; ++j)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * j), r[j]);
    }

    // In-place 4x4 transpose of 32-bit words. It is its own inverse, which is why loading and
    // storing can share it.
    static void transpose(__m128i r[4])
    {
        // Interleaves pairs first: t0 holds r0[0], r1[0], r0[1], r1[1]. All four temporaries must
        // exist before r is overwritten below.
        const __m128i t0 = _mm_unpacklo_epi32(r[0], r[1]);
        const __m128i t1 = _mm_unpacklo_epi32(r[2], r[3]);
        const __m128i t2 = _mm_unpackhi_epi32(r[0], r[1]);
        const __m128i t3 = _mm_unpackhi_epi32(r[2], r[3]);
        // Joining the low halves of t0 and t1 gives word 0 of all four inputs, in lane order.
        r[0] = _mm_unpacklo_epi64(t0, t1);
        r[1] = _mm_unpackhi_epi64(t0, t1);
        r[2] = _mm_unpacklo_epi64(t2, t3);
        r[3] = _mm_unpackhi_epi64(t2, t3);
    }

    // ---- float lanes; comparisons give all-ones masks and are false on NaN
    static Float add(Float a, Float b) { return {_mm_add_ps(a.v, b.v)}; }
    static Float sub(Float a, Float b) { return {_mm_sub_ps(a.v, b.v)}; }
    static Float mul(Float a, Float b) { return {_mm_mul_ps(a.v, b.v)}; }
    static Float div(Float a, Float b) { return {_mm_div_ps(a.v, b.v)}; }
    static Float sqrt(Float a) { return {_mm_sqrt_ps(a.v)}; }
    static Float less(Float a, Float b) { return {_mm_cmplt_ps(a.v, b.v)}; }
    static Float greater(Float a, Float b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
    static Float greater_equal(Float a, Float b) { return {_mm_cmpge_ps(a.v, b.v)}; }
    // A comparison mask as one operand keeps the other operand where true and leaves +0.0 where
    // false.
    static Float mask_and(Float a, Float b) { return {_mm_and_ps(a.v, b.v)}; }
    // The blend takes its second operand where the mask's sign bit is set, hence no before yes.
    static Float select(Float mask, Float yes, Float no) { return {_mm_blendv_ps(no.v, yes.v, mask.v)}; }
    static bool any(Float mask) { return _mm_movemask_ps(mask.v) != 0; }
    static Float to_float(Int a) { return {_mm_cvtepi32_ps(a.v)}; }
    // Rounds toward zero whatever the rounding mode: 2.9 gives 2 and -2.9 gives -2. NaN and
    // out-of-range values give 0x80000000.
    static Int truncate(Float a) { return {_mm_cvttps_epi32(a.v)}; }
    // Reinterprets the bits without converting, so a float comparison mask can drive the integer
    // select.
    static Int as_int(Float a) { return {_mm_castps_si128(a.v)}; }

    // ---- 32-bit integer lanes
    static Int add(Int a, Int b) { return {_mm_add_epi32(a.v, b.v)}; }
    static Int sub(Int a, Int b) { return {_mm_sub_epi32(a.v, b.v)}; }
    static Int min(Int a, Int b) { return {_mm_min_epi32(a.v, b.v)}; }
    static Int max(Int a, Int b) { return {_mm_max_epi32(a.v, b.v)}; }
    static Int greater(Int a, Int b) { return {_mm_cmpgt_epi32(a.v, b.v)}; }
    static Int bit_and(Int a, Int b) { return {_mm_and_si128(a.v, b.v)}; }
    static Int bit_or(Int a, Int b) { return {_mm_or_si128(a.v, b.v)}; }
    static Int bit_xor(Int a, Int b) { return {_mm_xor_si128(a.v, b.v)}; }
    // Chooses byte by byte from each mask byte's top bit, so every byte of a chosen lane must be
    // set, as comparison masks guarantee.
    static Int select(Int mask, Int yes, Int no) { return {_mm_blendv_epi8(no.v, yes.v, mask.v)}; }
    // Tests only the top bit of each byte: a lane holding 1 counts as false, so pass masks, not
    // plain values.
    static bool any(Int mask) { return _mm_movemask_epi8(mask.v) != 0; }
    template <int N> static Int shl(Int a) { return {_mm_slli_epi32(a.v, N)}; }
    // Shifts in zeros, while sra copies the sign: for -8 and N = 1, shr gives 0x7FFFFFFC and sra
    // gives -4.
    template <int N> static Int shr(Int a) { return {_mm_srli_epi32(a.v, N)}; }
    template <int N> static Int sra(Int a) { return {_mm_srai_epi32(a.v, N)}; }

    // ---- bytes and 16-bit halves of each lane
    static Int min_u8(Int a, Int b) { return {_mm_min_epu8(a.v, b.v)}; }
    static Int max_u8(Int a, Int b) { return {_mm_max_epu8(a.v, b.v)}; }
    // Wraps modulo 256, so 3 - 5 gives 254; subtracting a min_u8 result from the max_u8 of the
    // same inputs cannot wrap.
    static Int sub_u8(Int a, Int b) { return {_mm_sub_epi8(a.v, b.v)}; }
    // Reads 16 pattern bytes. Each index counts from the start of the whole register, not of its
    // lane, and a negative index writes zero.
    static Int shuffle_bytes(Int a, const int8_t* pattern)
    {
        return {_mm_shuffle_epi8(a.v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern)))};
    }
    static Int add16(Int a, Int b) { return {_mm_add_epi16(a.v, b.v)}; }
    static Int sub16(Int a, Int b) { return {_mm_sub_epi16(a.v, b.v)}; }
    static Int min16(Int a, Int b) { return {_mm_min_epi16(a.v, b.v)}; }
    // Keeps the low 16 bits of each product: 300 * 300 = 90000 comes out as 24464.
    static Int mul16(Int a, Int b) { return {_mm_mullo_epi16(a.v, b.v)}; }
    template <int N> static Int shl16(Int a) { return {_mm_slli_epi16(a.v, N)}; }
    template <int N> static Int sra16(Int a) { return {_mm_srai_epi16(a.v, N)}; }
    // lo16(a) * lo16(b) + hi16(a) * hi16(b), signed, in 32 bits.
    static Int madd16(Int a, Int b) { return {_mm_madd_epi16(a.v, b.v)}; }
};

} // namespace
} // namespace bcforge

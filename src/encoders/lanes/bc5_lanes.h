// BC5 batch kernel: the red and green BC4 encodes of many blocks at once, one encode per byte
// lane (16 per 128 bits: 8 blocks, red and green side by side), written once for any lane
// width (simd_lanes.h). Integer only; every lane gives the scalar BC4 encoder's bytes.
//
// Code choice without distances. Sort the palette by value: q0 = max, q1..q6 = the entries
// of codes 2..7 (non-increasing, since they round a decreasing sequence), q7 = min; position s
// carries code 0, 2, 3, 4, 5, 6, 7, 1. The scalar search returns the lowest code among the
// entries nearest to v. All entries of one value are equally near, so it picks a value w and
// then that value's lowest code: 0 if w = max, else 1 if w = min, else s + 1 for the first
// position s holding w. That first position is N = #{s : q_s > w}, so
//     code = 0 if N = 0;  1 if w = min, i.e. N = Nmin = #{s : q_s > min};  N + 1 otherwise.
// N is a sum of tests "w < q_s". Let L_s be the largest entry value below q_s (none if
// q_s = min: the test is then always false). Values other than q_s and L_s are farther from
// every v in between, so w < q_s exactly when 2v < q_s + L_s, or when v lies exactly midway
// and the tie goes to L_s. Midway between two distinct values the scalar keeps the lower
// code: the upper value's when it is the max (code 0), the lower value's when it is the min
// (code 1, below every code 2..7), else the upper value's (its first position is earlier).
// So the tie goes to L_s exactly when L_s = min and q_s != max. Each test is v < theta_s,
// unsigned, with
//     theta_s = 0                              if q_s = min,
//             = floor((q_s + min) / 2) + 1     if L_s = min,
//             = ceil((q_s + L_s) / 2)          otherwise (the rounding byte average),
// all in 0..255. The middle case needs no "q_s != max": L_s = min with q_s = max means a range
// of 1 (for a range r >= 2 the entry of code 4, min + floor((4r + 3) / 7), lies strictly
// between min and max), so max + min is odd and floor + 1 = ceil. q7 = min contributes
// nothing, leaving seven tests. Finally N and the correction go through a 16-entry byte
// table: index N, or 7 when N = Nmin (> 0), with table[0..7] = 0 2 3 4 5 6 7 1. A block
// with max = min has every q_s = min, hence N = 0 and code 0 for every texel, as the scalar
// search gives.
#pragma once

#include "simd_lanes.h"

namespace bcforge {
namespace {

// Gathering. Four blocks' row is 48 bytes (16 texels; block j's texel x is texel 4j + x).
// The red/green pairs of texels 0 4 1 5 2 6 3 7 are shuffled from the loads at offsets 0 and
// 8, those of texels 8..15 from offsets 24 and 32 (the same masks), so no load reaches past
// byte 47. Interleaving 32-bit then 64-bit units then puts texel column x of blocks 0..7 in
// one register, block j's red and green at bytes 2j and 2j + 1.
struct Bc5GatherMasks {
    uint8_t first[16];   // from the load at 0 (or 24)
    uint8_t second[16];  // from the load at 8 (or 32)
};

constexpr Bc5GatherMasks make_bc5_gather_masks()
{
    Bc5GatherMasks t{};
    constexpr int kOrder[8] = {0, 4, 1, 5, 2, 6, 3, 7};
    for (int i = 0; i < 16; ++i) {
        const int byte = 3 * kOrder[i / 2] + i % 2;
        t.first[i] = uint8_t(byte < 16 ? byte : 0x80);
        t.second[i] = uint8_t(byte >= 16 ? byte - 8 : 0x80);
    }
    return t;
}

constexpr Bc5GatherMasks kBc5GatherMasks = make_bc5_gather_masks();

// N (or 7 for "the minimum") to the BC4 code.
alignas(16) constexpr uint8_t kPositionToCode[16] = {0, 2, 3, 4, 5, 6, 7, 1, 0, 0, 0, 0, 0, 0, 0, 0};

template <class V>
struct Bc5Lanes {
    using I = typename V::I;
    static constexpr int32_t kBlocks = 8 * V::kHalves;  // per batch

    // Texel column x of a row of four blocks starting at row, for both halves of a register:
    // returns columns {0,1} and {2,3}, each 32-bit unit holding one block's red/green pair.
    static void gather_group(const uint8_t* row, ptrdiff_t upper, I first, I second, I& x01, I& x23)
    {
        const I l0 = V::load_halves(row, row + upper), l8 = V::load_halves(row + 8, row + upper + 8);
        const I l24 = V::load_halves(row + 24, row + upper + 24), l32 = V::load_halves(row + 32, row + upper + 32);
        const I a = V::or_(V::shuffle8(l0, first), V::shuffle8(l8, second));    // texels 0 4 1 5 2 6 3 7
        const I b = V::or_(V::shuffle8(l24, first), V::shuffle8(l32, second));  // texels 8 12 9 13 ...
        x01 = V::unpacklo32(a, b);
        x23 = V::unpackhi32(a, b);
    }

    // Byte lanes of the batch's texel k: blocks 8h .. 8h + 7 in register half h.
    static void gather(const uint8_t* src, ptrdiff_t pitch, I* v)
    {
        const I first = V::broadcast_half(kBc5GatherMasks.first);
        const I second = V::broadcast_half(kBc5GatherMasks.second);
        BCFORGE_UNROLL
        for (int y = 0; y < 4; ++y) {
            const uint8_t* row = src + y * pitch;
            I p01, p23, q01, q23;
            gather_group(row, 96, first, second, p01, p23);       // blocks 0-3 (8-11 above)
            gather_group(row + 48, 96, first, second, q01, q23);  // blocks 4-7 (12-15 above)
            v[4 * y + 0] = V::unpacklo64(p01, q01);
            v[4 * y + 1] = V::unpackhi64(p01, q01);
            v[4 * y + 2] = V::unpacklo64(p23, q23);
            v[4 * y + 3] = V::unpackhi64(p23, q23);
        }
    }

    // Per byte lane: (7 max + 3 - s (max - min)) / 7 for s = 1..6, the entries of codes
    // 2..7. Numerators are at most 7 * 255 + 3 = 1788 in 16-bit lanes; 9363 / 2^16 exceeds
    // 1/7 by less than 1/91750 and 1788 / 91750 < 1/7, so the high product is the quotient.
    static void interpolants(I hi, I range, I* q)
    {
        const I zero = V::zero(), three = V::set1_16(3), seventh = V::set1_16(9363);
        I num_lo, num_hi;
        const I hi_lo = V::unpacklo8(hi, zero), hi_hi = V::unpackhi8(hi, zero);
        const I r_lo = V::unpacklo8(range, zero), r_hi = V::unpackhi8(range, zero);
        num_lo = V::add16(V::sub16(V::template sll16<3>(hi_lo), hi_lo), three);
        num_hi = V::add16(V::sub16(V::template sll16<3>(hi_hi), hi_hi), three);
        BCFORGE_UNROLL
        for (int s = 1; s <= 6; ++s) {
            num_lo = V::sub16(num_lo, r_lo);
            num_hi = V::sub16(num_hi, r_hi);
            q[s] = V::pack_u8(V::mulhi_u16(num_lo, seventh), V::mulhi_u16(num_hi, seventh));
        }
    }

    // Bytes 0-5 of the 48-bit code fields: three bytes per eight 3-bit codes. Every shifted
    // value stays inside its byte (16-bit shifts act as byte shifts here), right shifts are
    // masked.
    static void pack_codes(const I* c, I* out)
    {
        const I one = V::set1_8(1), three = V::set1_8(3);
        BCFORGE_UNROLL
        for (int h = 0; h < 2; ++h) {
            const I* t = c + 8 * h;
            out[3 * h + 0] = V::or_(V::or_(t[0], V::template sll16<3>(t[1])), V::template sll16<6>(V::and_(t[2], three)));
            out[3 * h + 1] = V::or_(V::or_(V::and_(V::template srl16<2>(t[2]), one), V::template sll16<1>(t[3])),
                                    V::or_(V::template sll16<4>(t[4]), V::template sll16<7>(V::and_(t[5], one))));
            out[3 * h + 2] = V::or_(V::or_(V::and_(V::template srl16<1>(t[5]), three), V::template sll16<2>(t[6])),
                                    V::template sll16<5>(t[7]));
        }
    }

    // Eight byte rows (endpoint 0, endpoint 1, code bytes 0-5) to each lane's 8 bytes. Lanes
    // 2j and 2j + 1 (red and green of block j of a half) end up as one 16-byte BC5 block.
    static void store(uint8_t* dst, const I* b)
    {
        const I u01l = V::unpacklo8(b[0], b[1]), u01h = V::unpackhi8(b[0], b[1]);
        const I u23l = V::unpacklo8(b[2], b[3]), u23h = V::unpackhi8(b[2], b[3]);
        const I u45l = V::unpacklo8(b[4], b[5]), u45h = V::unpackhi8(b[4], b[5]);
        const I u67l = V::unpacklo8(b[6], b[7]), u67h = V::unpackhi8(b[6], b[7]);
        const I lo[4] = {V::unpacklo16(u01l, u23l), V::unpackhi16(u01l, u23l), V::unpacklo16(u01h, u23h),
                         V::unpackhi16(u01h, u23h)};
        const I hi[4] = {V::unpacklo16(u45l, u67l), V::unpackhi16(u45l, u67l), V::unpacklo16(u45h, u67h),
                         V::unpackhi16(u45h, u67h)};
        BCFORGE_UNROLL
        for (int q = 0; q < 4; ++q) {  // blocks 2q and 2q + 1 of each half
            V::store_halves(dst + 32 * q, dst + 128 + 32 * q, V::unpacklo32(lo[q], hi[q]));
            V::store_halves(dst + 32 * q + 16, dst + 128 + 32 * q + 16, V::unpackhi32(lo[q], hi[q]));
        }
    }

    static void encode(const uint8_t* src, ptrdiff_t pitch, uint8_t* dst, int32_t solid_threshold)
    {
        I v[16];
        gather(src, pitch, v);

        I hi = v[0], lo = v[0];
        BCFORGE_UNROLL
        for (int i = 1; i < 16; ++i) {
            hi = V::max_u8(hi, v[i]);
            lo = V::min_u8(lo, v[i]);
        }
        const I range = V::sub8(hi, lo);
        // range <= solid_threshold as signed 32-bit numbers; range is 0..255.
        I solid = V::zero();
        if (solid_threshold >= 0) {
            const I t = V::set1_8(int8_t(uint8_t(solid_threshold < 255 ? solid_threshold : 255)));
            solid = V::cmpeq8(V::max_u8(range, t), t);
        }

        I q[8];
        q[0] = hi;
        q[7] = lo;
        interpolants(hi, range, q);

        // Thresholds theta_s (biased by 0x80 for signed compares), Nmin and the correction
        // 7 - Nmin (0 when max = min).
        const I bias = V::set1_8(int8_t(0x80)), one = V::set1_8(1);
        I theta[7];
        I below = lo;  // L_s, walking s downwards
        I at_min = V::zero();
        BCFORGE_UNROLL
        for (int s = 6; s >= 0; --s) {
            const I same_as_next = V::cmpeq8(q[s + 1], q[s]);
            below = V::blend8(q[s + 1], below, same_as_next);
            const I is_min = V::cmpeq8(q[s], lo);
            const I tie_low = V::cmpeq8(below, lo);
            const I ceil_mid = V::avg_u8(q[s], below);
            const I even = V::andnot(V::xor_(q[s], below), one);  // floor + 1 = ceil + even
            const I t = V::add8(ceil_mid, V::and_(even, tie_low));
            theta[s] = V::xor_(V::andnot(is_min, t), bias);
            at_min = V::sub8(at_min, is_min);
        }
        const I n_min = V::sub8(V::set1_8(7), at_min);
        const I fix = V::andnot(V::cmpeq8(hi, lo), at_min);

        const I table = V::broadcast_half(kPositionToCode);
        I codes[16];
        BCFORGE_UNROLL
        for (int i = 0; i < 16; ++i) {
            const I vb = V::xor_(v[i], bias);
            I n = V::zero();
            BCFORGE_UNROLL
            for (int s = 0; s < 7; ++s)
                n = V::sub8(n, V::cmpgt8(theta[s], vb));
            codes[i] = V::shuffle8(table, V::add8(n, V::and_(V::cmpeq8(n, n_min), fix)));
        }

        I rows[8];
        pack_codes(codes, rows + 2);
        rows[0] = hi;
        rows[1] = lo;
        if (V::mask_bits8(solid) != 0) {
            // (sum + 8) >> 4 in 16-bit lanes.
            const I zero = V::zero();
            I sum_lo = V::set1_16(8), sum_hi = sum_lo;
            BCFORGE_UNROLL
            for (int i = 0; i < 16; ++i) {
                sum_lo = V::add16(sum_lo, V::unpacklo8(v[i], zero));
                sum_hi = V::add16(sum_hi, V::unpackhi8(v[i], zero));
            }
            const I mean = V::pack_u8(V::template srl16<4>(sum_lo), V::template srl16<4>(sum_hi));
            rows[0] = V::blend8(hi, mean, solid);
            rows[1] = V::blend8(lo, mean, solid);
            BCFORGE_UNROLL
            for (int r = 2; r < 8; ++r)
                rows[r] = V::andnot(solid, rows[r]);
        }
        store(dst, rows);
    }

    static void encode_blocks(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst, int32_t solid_threshold)
    {
        for (int32_t j = 0; j < count; j += kBlocks)
            encode(src + ptrdiff_t(j) * 12, pitch, dst + ptrdiff_t(j) * 16, solid_threshold);
    }
};

} // namespace
} // namespace bcforge

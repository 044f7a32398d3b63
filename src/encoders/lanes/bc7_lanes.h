// BC7 mode 6 for groups of blocks, one block per 32-bit lane, written once for any lane width
// (simd_lanes.h). Each lane does what encode_bc7_block does for its block: its floating point
// operation for operation, and its index search in exact integer forms (proved below) that
// make the same choices, so the bytes agree.
//
// Include this only in the one source file built for a wrapper's instruction set; everything
// here has internal linkage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../block_formats.h"
#include "../encoders.h"
#include "simd_lanes.h"

namespace bcforge {
namespace {

// Byte shuffles that take channel c of each 32-bit lane into the lane's low byte, zero-extended.
alignas(16) constexpr uint8_t kChannelToLane[4][16] = {
    {0, 0x80, 0x80, 0x80, 4, 0x80, 0x80, 0x80, 8, 0x80, 0x80, 0x80, 12, 0x80, 0x80, 0x80},
    {1, 0x80, 0x80, 0x80, 5, 0x80, 0x80, 0x80, 9, 0x80, 0x80, 0x80, 13, 0x80, 0x80, 0x80},
    {2, 0x80, 0x80, 0x80, 6, 0x80, 0x80, 0x80, 10, 0x80, 0x80, 0x80, 14, 0x80, 0x80, 0x80},
    {3, 0x80, 0x80, 0x80, 7, 0x80, 0x80, 0x80, 11, 0x80, 0x80, 0x80, 15, 0x80, 0x80, 0x80},
};

// The index search's pairs of mirrored indices (i, 15 - i), i = 0..7, by the class of their
// rounding term rho (bc7_lanes search notes): class 0 never has one; class k = 1, 2, 3 has it
// in a channel whose endpoint difference D is kMirrorClassModulus[k] / 2 modulo that modulus.
constexpr int kMirrorPairClass[8] = {0, 1, 3, 3, 3, 3, 2, 2};
constexpr int kMirrorClassModulus[4] = {1, 16, 32, 64};

// P(i) + P(15 - i) - E0 - E1 for every endpoint difference, at both ends of the byte range,
// against the classes.
constexpr bool mirror_classes_hold()
{
    for (int i = 0; i < 16; ++i)
        if (kBc7Weights4[15 - i] != 64 - kBc7Weights4[i])
            return false;
    for (int d = -255; d <= 255; ++d) {
        for (int end = 0; end < 2; ++end) {
            const int e0 = end == 0 ? (d >= 0 ? 0 : -d) : (d >= 0 ? 255 - d : 255), e1 = e0 + d;
            for (int i = 0; i < 8; ++i) {
                const int rho = bc7_interpolate(e0, e1, kBc7Weights4[i]) + bc7_interpolate(e0, e1, kBc7Weights4[15 - i])
                              - e0 - e1;
                const int cls = kMirrorPairClass[i], m = kMirrorClassModulus[cls];
                const bool in_class = cls != 0 && ((d % m) + m) % m == m / 2;
                if (rho != (in_class ? 1 : 0))
                    return false;
            }
        }
    }
    return true;
}
static_assert(mirror_classes_hold(), "the mirrored pairs' rounding classes follow the weight table");

template <class V>
struct Bc7Lanes {
    using F = typename V::F;
    using I = typename V::I;
    static constexpr int kLanes = V::kLanes;
    static constexpr int32_t kBlocks = kLanes;  // per batch

    // 4x4 transpose of 32-bit words inside each 128-bit half.
    static void transpose(I r[4])
    {
        const I t0 = V::unpacklo32(r[0], r[1]), t1 = V::unpacklo32(r[2], r[3]);
        const I t2 = V::unpackhi32(r[0], r[1]), t3 = V::unpackhi32(r[2], r[3]);
        r[0] = V::unpacklo64(t0, t1);
        r[1] = V::unpackhi64(t0, t1);
        r[2] = V::unpacklo64(t2, t3);
        r[3] = V::unpackhi64(t2, t3);
    }

    // Row y of each block: lane j receives texel x (4 bytes) of block j. A 256-bit register's
    // upper half holds blocks 4 to 7, 64 bytes on.
    static void load_texel_row(const uint8_t* row, I texel[4])
    {
        for (int j = 0; j < 4; ++j)
            texel[j] = V::load_halves(row + 16 * j, row + 16 * (j + 4));
        transpose(texel);
    }

    // Lane j's four words d[0..3] become the 16 bytes at out + 16 * j.
    static void store_blocks(const I d[4], uint8_t* out)
    {
        I r[4] = {d[0], d[1], d[2], d[3]};
        transpose(r);
        for (int j = 0; j < 4; ++j)
            V::store_halves(out + 16 * j, out + 16 * (j + 4), r[j]);
    }

    // Channel c of each lane's packed texel, zero-extended: one byte shuffle.
    static I channel(I texel, int c) { return V::shuffle8(texel, V::broadcast_half(kChannelToLane[c])); }

    // Lane value (Bits wide) ORed into the block's four little-endian 32-bit words at bit Bit.
    template <int Bit, int Bits>
    static void put(I words[4], I value)
    {
        constexpr int word = Bit / 32, shift = Bit % 32;
        words[word] = V::or_(words[word], V::template sll32<shift>(value));
        if constexpr (shift + Bits > 32)
            words[word + 1] = V::or_(words[word + 1], V::template srl32<32 - shift>(value));
    }

    // Texels 1 to 15 have their 4-bit indices at bit 4k of the high 64 bits, texel k's nibble
    // position in the search's nibble words.
    static constexpr bool indices_are_nibbles()
    {
        for (int k = 1; k < 16; ++k)
            if (bc7_mode6_index_bit(k) != 64 + 4 * k)
                return false;
        return bc7_mode6_index_bit(0) == 65;
    }
    static_assert(indices_are_nibbles(), "pack() stores the index nibbles as they are");

    // The seven-bit fields q0, q1 (R, G, B, A), the p-bits and the index nibbles (texel k at bit
    // 4k of nibbles[k / 8]) as the four little-endian 32-bit words of the block.
    static void pack(const I q0[4], const I q1[4], I p0, I p1, I nibbles_lo, I nibbles_hi, I words[4])
    {
        constexpr int kBits = kBc7Mode6EndpointBits;
        words[0] = V::set1_32(1 << (kBc7Mode6ModeBits - 1));
        words[1] = words[2] = V::zero();
        put<bc7_mode6_endpoint_bit(0, 0), kBits>(words, q0[0]);
        put<bc7_mode6_endpoint_bit(1, 0), kBits>(words, q1[0]);
        put<bc7_mode6_endpoint_bit(0, 1), kBits>(words, q0[1]);
        put<bc7_mode6_endpoint_bit(1, 1), kBits>(words, q1[1]);
        put<bc7_mode6_endpoint_bit(0, 2), kBits>(words, q0[2]);
        put<bc7_mode6_endpoint_bit(1, 2), kBits>(words, q1[2]);
        put<bc7_mode6_endpoint_bit(0, 3), kBits>(words, q0[3]);
        put<bc7_mode6_endpoint_bit(1, 3), kBits>(words, q1[3]);
        put<kBc7Mode6P0Bit, 1>(words, p0);
        put<kBc7Mode6P1Bit, 1>(words, p1);
        // Texel 0's index has three bits (its top bit is 0 after the anchor rule).
        put<bc7_mode6_index_bit(0), 3>(words, V::and_(nibbles_lo, V::set1_32(7)));
        words[2] = V::or_(words[2], V::and_(nibbles_lo, V::set1_32(~15)));
        words[3] = nibbles_hi;
    }

    // G groups of kLanes blocks side by side. The groups are independent; the float analysis
    // runs them in step so that their dependency chains (square root, division) overlap.
    template <int G>
    static void encode(const uint8_t* src, ptrdiff_t pitch, uint8_t* out, int32_t solid_threshold)
    {
        constexpr ptrdiff_t kGroupSource = 16 * kLanes;  // 16 bytes per block row
        constexpr ptrdiff_t kGroupOutput = ptrdiff_t(kBc7BlockBytes) * kLanes;
        I texel[G][16];
        I full_path[G];
        I lo[G], range[G], sums[G][4];
        I solid[G][4];
        F mean[G][4];
        bool any_full = false;
        for (int g = 0; g < G; ++g) {
            for (int y = 0; y < 4; ++y)
                load_texel_row(src + g * kGroupSource + y * pitch, texel[g] + 4 * y);

            // Statistics. A sum of at most 16 x 255 is exact in float in any order, so the
            // integer sum converts to the very float that the texel-by-texel float sum gives.
            I hi = texel[g][0];
            lo[g] = texel[g][0];
            I sum[4] = {V::zero(), V::zero(), V::zero(), V::zero()};
            for (int k = 0; k < 16; ++k) {
                lo[g] = V::min_u8(lo[g], texel[g][k]);
                hi = V::max_u8(hi, texel[g][k]);
                for (int c = 0; c < 4; ++c)
                    sum[c] = V::add32(sum[c], channel(texel[g][k], c));
            }
            range[g] = V::sub8(hi, lo[g]);
            I largest = V::template sll32<1>(channel(range[g], 3));
            for (int c = 0; c < 3; ++c)
                largest = V::max32(largest, channel(range[g], c));
            for (int c = 0; c < 4; ++c)
                sums[g][c] = sum[c];
            full_path[g] = V::cmpgt32(largest, V::set1_32(solid_threshold));
            any_full = any_full || (V::mask_bits8(full_path[g]) != 0);
            for (int c = 0; c < 4; ++c)
                mean[g][c] = V::mul(V::to_float(sum[c]), V::set1(0.0625f));

            // Solid block: the rounded mean, alpha's lowest bit as both p-bits, all indices 0.
            I q[4];
            for (int c = 0; c < 4; ++c)
                q[c] = V::template srl32<1>(V::truncate(V::add(mean[g][c], V::set1(0.5f))));
            const I p = V::and_(V::truncate(V::add(mean[g][3], V::set1(0.5f))), V::set1_32(1));
            pack(q, q, p, p, V::zero(), V::zero(), solid[g]);
        }
        if (!any_full) {
            for (int g = 0; g < G; ++g)
                store_blocks(solid[g], out + g * kGroupOutput);
            return;
        }

        // Covariance over the deviations, texel by texel; Cov is symmetric bit for bit because
        // d(i) * d(j) and d(j) * d(i) round alike and are summed in the same order.
        F dev[G][16][4];
        F cov[G][10];
        for (int g = 0; g < G; ++g) {
            for (int n = 0; n < 10; ++n)
                cov[g][n] = V::set1(0.0f);
            for (int k = 0; k < 16; ++k) {
                for (int c = 0; c < 4; ++c)
                    dev[g][k][c] = V::sub(V::to_float(channel(texel[g][k], c)), mean[g][c]);
                int n = 0;
                for (int i = 0; i < 4; ++i)
                    for (int j = i; j < 4; ++j, ++n)
                        cov[g][n] = V::add(cov[g][n], V::mul(dev[g][k][i], dev[g][k][j]));
            }
        }
        static constexpr int kEntry[4][4] = {{0, 1, 2, 3}, {1, 4, 5, 6}, {2, 5, 7, 8}, {3, 6, 8, 9}};

        // Power iteration; a lane whose axis length falls below the limit keeps its axis for
        // good (its later updates are masked off), the others go on.
        F v[G][4];
        F running[G];
        for (int g = 0; g < G; ++g) {
            for (int i = 0; i < 4; ++i)
                v[g][i] = V::set1(1.0f);
            running[g] = V::cmp_lt(V::set1(0.0f), V::set1(1.0f));  // all lanes
        }
        for (int step = 0; step < kBc7PowerIterations; ++step) {
            bool any_running = false;
            for (int g = 0; g < G; ++g) {
                F w[4];
                for (int i = 0; i < 4; ++i) {
                    const int* row = kEntry[i];
                    // The first step's axis is (1, 1, 1, 1): x * 1.0f is x, so only the additions
                    // remain, in their grouping.
                    if (step == 0)
                        w[i] = V::add(V::add(cov[g][row[0]], cov[g][row[2]]), V::add(cov[g][row[1]], cov[g][row[3]]));
                    else
                        w[i] = V::add(V::add(V::mul(cov[g][row[0]], v[g][0]), V::mul(cov[g][row[2]], v[g][2])),
                                      V::add(V::mul(cov[g][row[1]], v[g][1]), V::mul(cov[g][row[3]], v[g][3])));
                }
                const F len = V::sqrt(V::add(V::add(V::mul(w[3], w[3]), V::mul(w[2], w[2])),
                                             V::add(V::mul(w[1], w[1]), V::mul(w[0], w[0]))));
                running[g] = V::and_f(running[g], V::cmp_ge(len, V::set1(kMinAxisLength)));
                any_running = any_running || (V::mask_bits(running[g]) != 0);
                const F r = V::div(V::set1(1.0f), len);
                const F f = V::sub(V::add(r, r), V::mul(V::mul(r, r), len));
                for (int i = 0; i < 4; ++i)
                    v[g][i] = V::blend(v[g][i], V::mul(f, w[i]), running[g]);
            }
            if (!any_running)
                break;
        }

        for (int g = 0; g < G; ++g) {
            if (V::mask_bits8(full_path[g]) == 0) {
                store_blocks(solid[g], out + g * kGroupOutput);
                continue;
            }
            // Extremes along the axis; strict comparisons keep the earliest texel. The texels
            // themselves are kept, not their numbers.
            F lowest = V::set1(1e30f), highest = V::set1(-1e30f);
            I low_texel = texel[g][0], high_texel = texel[g][0];
            for (int k = 0; k < 16; ++k) {
                const F* d = dev[g][k];
                const F proj = V::add(V::add(V::mul(d[0], v[g][0]), V::mul(d[2], v[g][2])),
                                      V::add(V::mul(d[1], v[g][1]), V::mul(d[3], v[g][3])));
                const F below = V::cmp_lt(proj, lowest);
                const F above = V::cmp_gt(proj, highest);
                lowest = V::blend(lowest, proj, below);
                highest = V::blend(highest, proj, above);
                low_texel = V::blend8(low_texel, texel[g][k], V::as_int(below));
                high_texel = V::blend8(high_texel, texel[g][k], V::as_int(above));
            }
            uint8_t* group_out = out + g * kGroupOutput;
            // The search's T' = sum of t - lo (at most 16 * 255) as 16-bit pairs, alpha doubled.
            I rel_sum[4];
            for (int c = 0; c < 4; ++c)
                rel_sum[c] = V::sub32(sums[g][c], V::template sll32<4>(channel(lo[g], c)));
            const I sums_rg = V::or_(rel_sum[0], V::template sll32<16>(rel_sum[1]));
            const I sums_ba = V::or_(rel_sum[2], V::template sll32<17>(rel_sum[3]));
            switch (choose_form(range[g], full_path[g], low_texel, high_texel)) {
            case SearchForm::mirror_bytes:
                search_and_pack<MirrorBytes>(texel[g], lo[g], sums_rg, sums_ba, low_texel, high_texel,
                                             full_path[g], solid[g], group_out);
                break;
            case SearchForm::plain_bytes:
                search_and_pack<PlainBytes>(texel[g], lo[g], sums_rg, sums_ba, low_texel, high_texel,
                                            full_path[g], solid[g], group_out);
                break;
            case SearchForm::mirror_words:
                search_and_pack<MirrorWords>(texel[g], lo[g], sums_rg, sums_ba, low_texel, high_texel,
                                             full_path[g], solid[g], group_out);
                break;
            }
        }
    }

    // ---- the index search ------------------------------------------------------------------
    //
    // Per block and channel c, with the error's weights w = (1, 1, 1, 2): <x, y> = sum_c w_c x_c y_c,
    // lo = the channel's least texel value, r = its range, t' = t - lo (0 to r) for a texel t.
    // For a candidate with endpoints E0, E1 and palette P(i): Q(i) = P(i) - lo and
    // K(i) = <Q(i), Q(i)>. Then
    //     err(i) = <t - P(i), t - P(i)> = <t', t'> - 2 <t', Q(i)> + K(i),
    // and <t', t'> is the same for every index and every candidate. Each form of the search
    // below writes key(i) = 2^s (err(i) - <t', t'> + b(t)) + i (s = 8 in the byte forms, 4 in
    // the word form) as 2^s K(i) + i plus a product with t', where b(t) depends on the texel and
    // the candidate but not on i. As i < 16 sits below a multiple of 2^s, one signed minimum
    // over i gives the scalar encoder's index (least error, then the lowest index) and, shifted
    // down by s, err - <t', t'> + b(t). Summed over the texels and corrected by the candidate's
    // offset -sum_t b(t), each candidate's total is short of its true total by the same block
    // constant sum_t <t', t'>, so comparing these totals picks the scalar encoder's candidate,
    // ties included.
    //
    // Plain form: with c = (E0 + E1 + 1) >> 1 (the byte average) and P'(i) = P(i) - c, Q(i) =
    // (c - lo) + P'(i), so key(i) = 2^s K(i) + i - 2^(s+1) <t', P'(i)> and b(t) = 2 <t', c - lo>.
    // P'(i) lies between E0 - c and E1 - c, within -128..127: a signed byte.
    //
    // Mirror form: the weights mirror, W(15 - i) = 64 - W(i). With D = E1 - E0 per channel,
    // P(i) = E0 + floor((W(i) D + 32) / 64) (64 E0 is a multiple of 64), and for x + 32 = 64 q + u
    // (0 <= u < 64), floor((x + 32) / 64) + floor((32 - x) / 64) = q - q + [u == 0], so
    //     P(i) + P(15 - i) = E0 + E1 + rho(i),  rho(i) = 1 if W(i) D = 32 (mod 64), else 0,
    // and rho(15 - i) = rho(i). With S = (E0 - lo) + (E1 - lo) and M(i) = P(i) - P(15 - i),
    // 2 Q(i) = S + rho(i) + M(i) and 2 Q(15 - i) = S + rho(i) - M(i), so for i = 0..7
    //     key(i)      = 2^s (K(i)      - <t', M(i)> - <t', rho(i)>) + i,
    //     key(15 - i) = 2^s (K(15 - i) + <t', M(i)> - <t', rho(i)>) + 15 - i,
    // with b(t) = <t', S>: one product <t', M(i)> serves both indices of a pair. By the weight
    // table (checked below for every D), rho is 1 only at i in {1, 14} when D = 8 (mod 16), at
    // i in {6..9} when D = 16 (mod 32), at i in {2..5, 10..13} when D = 32 (mod 64), never at
    // 0 and 15. So each class of pairs has one vector rho (one 0/1 per channel, from each
    // channel's D), -2^s <t', rho> is one value per class, and adding it to the class's least
    // key gives the least of its corrected keys (a multiple of 2^s: the index bits stay). A
    // class no full-path block of the group has is left out.
    //
    // Exactness. Endpoint channels are texel values v in [lo, lo + r] moved by at most one
    // (v - 1 only for 255 with p-bit 0), so |M(i)| <= |D| <= r + 2 and |P'(i)| <= ceil(|D| / 2).
    // The byte forms multiply t' bytes (alpha doubled) by signed bytes (M or P') in adjacent
    // pairs (R, G) and (B, A) into 16 bits, then the two pairs by -256 or -512 into 32 bits;
    // they are exact when 2 r_A <= 255, the multiplier bytes fit (mirror: |D| <= 127) and each
    // pair's bound r_R m_R + r_G m_G, r_B m_B + 2 r_A m_A stays <= 32767, m the largest |D| (or
    // its half, rounded up) over the four candidates. choose_form tests that per group of
    // blocks. The word form multiplies (-16 t'_R, -16 t'_G) and (-16 t'_B, -32 t'_A) (>= -8160)
    // by M (|M| <= 257) in 16-bit pairs: always exact. K < 5 * 256^2 and |<t', M>| <= 5 * 255 *
    // 257, so keys stay within +-2^28; totals are discussed in search().
    //
    // The word form is the fallback; measured on corpus images, a group in the plain byte form
    // runs at about the word form's speed, the mirrored byte form clearly faster.

    enum class SearchForm { mirror_bytes, plain_bytes, mirror_words };

    // The fastest form that is exact for every full-path block of the group (the others'
    // results are discarded), from the channel ranges and the largest endpoint difference
    // |D| over the four candidates.
    static SearchForm choose_form(I range, I full_path, I low_texel, I high_texel)
    {
        I widest_d = V::zero();
        for (int p0 = 0; p0 < 2; ++p0) {
            for (int p1 = 0; p1 < 2; ++p1) {
                const I e0 = endpoint(low_texel, p0), e1 = endpoint(high_texel, p1);
                widest_d = V::max_u8(widest_d, V::sub8(V::max_u8(e0, e1), V::min_u8(e0, e1)));
            }
        }
        I r[4], d[4], half_d[4];
        for (int c = 0; c < 4; ++c) {
            r[c] = channel(range, c);
            d[c] = channel(widest_d, c);
            half_d[c] = V::template srl32<1>(V::add32(d[c], V::set1_32(1)));
        }
        const I limit = V::set1_32(32767);
        // All lanes where r_A <= 127 and both pairs' bounds stay within 16 bits for table bytes
        // of at most m in size.
        const auto bytes_fit = [&](const I m[4]) {
            const I rg = V::add32(V::mullo32(r[0], m[0]), V::mullo32(r[1], m[1]));
            const I ba = V::add32(V::mullo32(r[2], m[2]), V::template sll32<1>(V::mullo32(r[3], m[3])));
            const I fails = V::or_(V::or_(V::cmpgt32(rg, limit), V::cmpgt32(ba, limit)),
                                   V::cmpgt32(r[3], V::set1_32(127)));
            return V::andnot(fails, V::set1_32(-1));
        };
        I widest = d[0];
        for (int c = 1; c < 4; ++c)
            widest = V::max32(widest, d[c]);
        const I mirror_ok = V::andnot(V::cmpgt32(widest, V::set1_32(127)), bytes_fit(d));
        if (V::mask_bits8(V::andnot(mirror_ok, full_path)) == 0)
            return SearchForm::mirror_bytes;
        if (V::mask_bits8(V::andnot(bytes_fit(half_d), full_path)) == 0)
            return SearchForm::plain_bytes;
        return SearchForm::mirror_words;
    }

    // A texel or table operand: packed bytes (R, G, B, A in each lane) or 16-bit pairs.
    struct Bytes {
        I v;
    };
    struct Words {
        I rg, ba;
    };

    // Each form: how the texels and the table entries are held, and their product.
    struct MirrorBytes {
        static constexpr bool kMirror = true;
        static constexpr int kKeyShift = 8;
        using Operand = Bytes;
        // t' bytes with alpha doubled (at most 255 where the form is chosen).
        static Operand texel(I rel) { return {V::add8(rel, V::and_(rel, V::set1_32(int32_t(0xFF000000u))))}; }
        static Operand entry(I bytes, I, I) { return {bytes}; }
        static I dot(Operand t, Operand x) { return V::madd16(V::madd8(t.v, x.v), V::set1_16(-256)); }  // -256 <t', x>
    };
    struct PlainBytes {
        static constexpr bool kMirror = false;
        static constexpr int kKeyShift = 8;
        using Operand = Bytes;
        static Operand texel(I rel) { return MirrorBytes::texel(rel); }
        static Operand entry(I bytes, I, I) { return {bytes}; }
        static I dot(Operand t, Operand x) { return V::madd16(V::madd8(t.v, x.v), V::set1_16(-512)); }  // -512 <t', x>
    };
    struct MirrorWords {
        static constexpr bool kMirror = true;
        static constexpr int kKeyShift = 4;
        using Operand = Words;
        static Operand texel(I rel)
        {
            const I rg = V::shuffle8(rel, V::broadcast_half(kLowBytesToWords));
            const I ba = V::shuffle8(rel, V::broadcast_half(kHighBytesToWords));
            const I ba2 = V::add16(ba, V::and_(ba, V::set1_32(int32_t(0xFFFF0000u))));
            return {V::sub16(V::zero(), V::template sll16<4>(rg)), V::sub16(V::zero(), V::template sll16<4>(ba2))};
        }
        static Operand entry(I, I rg, I ba) { return {rg, ba}; }
        static I dot(Operand t, Operand x) { return V::madd16_sum(t.rg, x.rg, t.ba, x.ba); }
    };

    // One candidate's tables: key bases 16 K(i) + i, the entries the texels are multiplied by
    // (mirror: M(0..7); plain: P'(0..15)), the class vectors rho (mirror; class 0 has none)
    // and the offset added to the total.
    template <class Form>
    struct Tables {
        I key[16];
        typename Form::Operand entry[16];
        typename Form::Operand rho[4];
        bool corrected[4];  // some full-path block of the group has the class's rounding term
        I offset;
    };

    // Bytes 0-7 (R, G of four lanes) and 8-15 (B, A) of a 16-bit pack back into lane order.
    static constexpr uint8_t kPackedToLanes[16] = {0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15};

    // sums_rg, sums_ba: T' = sum over the texels of t' as 16-bit pairs (T'_R, T'_G), (T'_B, 2 T'_A).
    template <class Form>
    static void build_tables(I e0, I e1, I lo, I sums_rg, I sums_ba, I full_path, Tables<Form>& t)
    {
        const I rg_words = V::broadcast_half(kLowBytesToWords), ba_words = V::broadcast_half(kHighBytesToWords);
        const I high_word = V::set1_32(int32_t(0xFFFF0000u));
        const I e0_rg = V::shuffle8(e0, rg_words), e0_ba = V::shuffle8(e0, ba_words);
        const I e1_rg = V::shuffle8(e1, rg_words), e1_ba = V::shuffle8(e1, ba_words);
        const I lo_rg = V::shuffle8(lo, rg_words), lo_ba = V::shuffle8(lo, ba_words);
        // Palette: ((64 - W) E0 + W E1 + 32) >> 6 as a byte multiply-add of the interleaved
        // endpoints (E0, E1) with (64 - W, W) (at most 64 * 255, no saturation), then a
        // rounding multiply-high by 512: (X * 512 + 2^14) >> 15 = floor((X + 32) / 64).
        const I ends_rg = V::or_(e0_rg, V::template sll16<8>(e1_rg));
        const I ends_ba = V::or_(e0_ba, V::template sll16<8>(e1_ba));
        const I to_lanes = V::broadcast_half(kPackedToLanes);
        I p_rg[16], p_ba[16], p_bytes[16];
        BCFORGE_UNROLL
        for (int i = 0; i < 16; ++i) {
            const I weights = V::set1_16(int16_t((kBc7Weights4[i] << 8) | (64 - kBc7Weights4[i])));
            p_rg[i] = V::mulhrs16(V::madd8(ends_rg, weights), V::set1_16(512));
            p_ba[i] = V::mulhrs16(V::madd8(ends_ba, weights), V::set1_16(512));
            const I q_rg = V::sub16(p_rg[i], lo_rg), q_ba = V::sub16(p_ba[i], lo_ba);
            const I k = V::madd16_sum(q_rg, q_rg, q_ba, V::add16(q_ba, V::and_(q_ba, high_word)));
            t.key[i] = V::add32(V::template sll32<Form::kKeyShift>(k), V::set1_32(i));
            p_bytes[i] = V::shuffle8(V::pack_u8(p_rg[i], p_ba[i]), to_lanes);
        }
        I centre_rg, centre_ba;  // per channel, what b(t) takes the product of t' with
        if constexpr (Form::kMirror) {
            BCFORGE_UNROLL
            for (int i = 0; i < 8; ++i)
                t.entry[i] = Form::entry(V::sub8(p_bytes[i], p_bytes[15 - i]), V::sub16(p_rg[i], p_rg[15 - i]),
                                         V::sub16(p_ba[i], p_ba[15 - i]));
            // D modulo 256 decides each class: D = m / 2 (mod m) for m = 16, 32, 64.
            const I d = V::sub8(e1, e0);
            for (int cls = 1; cls < 4; ++cls) {
                const int m = kMirrorClassModulus[cls];
                const I in_class = V::and_(V::cmpeq8(V::and_(d, V::set1_8(int8_t(m - 1))), V::set1_8(int8_t(m / 2))),
                                           full_path);
                t.corrected[cls] = V::mask_bits8(in_class) != 0;
                const I rho = V::and_(in_class, V::set1_8(1));
                t.rho[cls] = Form::entry(rho, V::shuffle8(rho, rg_words), V::shuffle8(rho, ba_words));
            }
            // b(t) = <t', S>, S = (E0 - lo) + (E1 - lo).
            centre_rg = V::sub16(V::add16(e0_rg, e1_rg), V::add16(lo_rg, lo_rg));
            centre_ba = V::sub16(V::add16(e0_ba, e1_ba), V::add16(lo_ba, lo_ba));
        } else {
            const I c = V::avg_u8(e0, e1);
            BCFORGE_UNROLL
            for (int i = 0; i < 16; ++i)
                t.entry[i] = Form::entry(V::sub8(p_bytes[i], c), V::zero(), V::zero());
            // b(t) = 2 <t', c - lo>.
            centre_rg = V::template sll16<1>(V::sub16(V::shuffle8(c, rg_words), lo_rg));
            centre_ba = V::template sll16<1>(V::sub16(V::shuffle8(c, ba_words), lo_ba));
        }
        t.offset = V::sub32(V::zero(), V::madd16_sum(sums_rg, centre_rg, sums_ba, centre_ba));
    }

    // One candidate's indices (texel k's at bit 4k of nibbles[k / 8]) and its total.
    template <class Form>
    static void search(const typename Form::Operand tex[16], const Tables<Form>& t, I& total, I& nib_lo, I& nib_hi)
    {
        // Byte forms: the keys themselves are summed (the 16 indices add up to at most 240, below
        // the key's multiple of 256), the offset scaled to match, and the sum shifted down once
        // at the end. Sums wrap modulo 2^32 on the way, but the final one, 256 times the total
        // error less sum_t <t', t'> (each within 16 * 5 * 255^2) plus the indices, lies within
        // +-2^31: it is exact. Word form: each key is shifted down on its own.
        total = Form::kKeyShift == 8 ? V::template sll32<8>(t.offset) : t.offset;
        nib_lo = nib_hi = V::zero();
        constexpr int kGroup = 4;
        // Texels from 15 down to 0, so that the nibbles can be shifted in.
        for (int k0 = 16 - kGroup; k0 >= 0; k0 -= kGroup) {
            I best[kGroup];
            if constexpr (Form::kMirror) {
                // Class by class (they are runs of pairs): the class's least key, corrected,
                // into the texel's best.
                I least[kGroup];
                BCFORGE_UNROLL
                for (int i = 0; i < 8; ++i) {
                    const int cls = kMirrorPairClass[i];
                    const bool first = i == 0 || kMirrorPairClass[i - 1] != cls;
                    const bool last = i == 7 || kMirrorPairClass[i + 1] != cls;
                    for (int g = 0; g < kGroup; ++g) {
                        const I d = Form::dot(tex[k0 + g], t.entry[i]);
                        const I pair = V::min32(V::add32(t.key[i], d), V::sub32(t.key[15 - i], d));
                        least[g] = first ? pair : V::min32(least[g], pair);
                        if (last && cls == 0)
                            best[g] = least[g];
                        else if (last)
                            best[g] = V::min32(best[g], t.corrected[cls]
                                                            ? V::add32(least[g], Form::dot(tex[k0 + g], t.rho[cls]))
                                                            : least[g]);
                    }
                }
            } else {
                for (int g = 0; g < kGroup; ++g)
                    best[g] = V::set1_32(INT32_MAX);
                BCFORGE_UNROLL
                for (int i = 0; i < 16; ++i)
                    for (int g = 0; g < kGroup; ++g)
                        best[g] = V::min32(best[g], V::add32(t.key[i], Form::dot(tex[k0 + g], t.entry[i])));
            }
            for (int g = kGroup - 1; g >= 0; --g) {
                total = V::add32(total, Form::kKeyShift == 8 ? best[g] : V::template sra32<4>(best[g]));
                const I index = V::and_(best[g], V::set1_32(15));
                if (k0 + g >= 8)
                    nib_hi = V::or_(V::template sll32<4>(nib_hi), index);
                else
                    nib_lo = V::or_(V::template sll32<4>(nib_lo), index);
            }
        }
        if constexpr (Form::kKeyShift == 8)
            total = V::template sra32<8>(total);
    }

    // Endpoint bytes of each channel for a p-bit, from texel bytes v:
    // p = 0: ((v + 1) >> 1, at most 127) << 1 = (min(v, 254) + 1) & ~1; p = 1: (v >> 1) << 1 | 1.
    static I endpoint(I texel, int p)
    {
        if (p)
            return V::or_(texel, V::set1_8(1));
        return V::and_(V::add8(V::min_u8(texel, V::set1_8(int8_t(254))), V::set1_8(1)), V::set1_8(int8_t(0xFE)));
    }

    // Index search over the four p-bit pairs in the form given, then the anchor rule and packing.
    template <class Form>
    static void search_and_pack(const I texel[16], I lo, I sums_rg, I sums_ba, I low_texel, I high_texel,
                                I full_path, const I solid[4], uint8_t* out)
    {
        typename Form::Operand tex[16];
        for (int k = 0; k < 16; ++k)
            tex[k] = Form::texel(V::sub8(texel[k], lo));

        // Endpoints of the four candidates, in the order (0, 0), (0, 1), (1, 0), (1, 1).
        const I ends0[2] = {endpoint(low_texel, 0), endpoint(low_texel, 1)};
        const I ends1[2] = {endpoint(high_texel, 0), endpoint(high_texel, 1)};
        I best_total = V::set1_32(INT32_MAX);
        I best_e0 = V::zero(), best_e1 = V::zero(), best_lo = V::zero(), best_hi = V::zero();
        Tables<Form> tables;
        for (int pair = 0; pair < 4; ++pair) {
            const I e0 = ends0[pair >> 1], e1 = ends1[pair & 1];
            build_tables<Form>(e0, e1, lo, sums_rg, sums_ba, full_path, tables);
            I total, nib_lo, nib_hi;
            search<Form>(tex, tables, total, nib_lo, nib_hi);
            const I better = V::cmpgt32(best_total, total);
            best_total = V::blend8(best_total, total, better);
            best_e0 = V::blend8(best_e0, e0, better);
            best_e1 = V::blend8(best_e1, e1, better);
            best_lo = V::blend8(best_lo, nib_lo, better);
            best_hi = V::blend8(best_hi, nib_hi, better);
        }

        // Anchor rule: where texel 0's index needs four bits, exchange the endpoints (p-bits
        // with them) and mirror every index, 15 - i being i ^ 15 in each nibble.
        const I flip = V::cmpgt32(V::and_(best_lo, V::set1_32(8)), V::zero());
        const I end0 = V::blend8(best_e0, best_e1, flip), end1 = V::blend8(best_e1, best_e0, flip);
        best_lo = V::xor_(best_lo, flip);
        best_hi = V::xor_(best_hi, flip);

        I q0[4], q1[4], words[4];
        for (int c = 0; c < 4; ++c) {
            q0[c] = V::template srl32<1>(channel(end0, c));
            q1[c] = V::template srl32<1>(channel(end1, c));
        }
        pack(q0, q1, V::and_(end0, V::set1_32(1)), V::and_(end1, V::set1_32(1)), best_lo, best_hi, words);
        for (int n = 0; n < 4; ++n)
            words[n] = V::blend8(solid[n], words[n], full_path);
        store_blocks(words, out);
    }

    // A row of count blocks (a multiple of the lane count), four groups at a time where there
    // are four, so that their float analyses overlap (the square root and the division of one
    // group wait for their results while the others go on); the rest one group at a time.
    static void encode_blocks(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst, int32_t solid_threshold)
    {
        constexpr ptrdiff_t kSourceStride = 16;  // four RGBA texels: one block's row
        constexpr int kGroups = 4;
        int32_t j = 0;
        for (; j + kGroups * kLanes <= count; j += kGroups * kLanes)
            encode<kGroups>(src + j * kSourceStride, pitch, dst + ptrdiff_t(j) * kBc7BlockBytes, solid_threshold);
        for (; j + kLanes <= count; j += kLanes)
            encode<1>(src + j * kSourceStride, pitch, dst + ptrdiff_t(j) * kBc7BlockBytes, solid_threshold);
    }
};

} // namespace
} // namespace bcforge

// BC7 mode 6 for groups of blocks, one block per 32-bit lane, written once for any lane width
// (simd_lanes.h). Each lane does exactly what encode_bc7_block does for its block, operation
// for operation in floating point and with the same integer results, so the bytes agree.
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

// Steps between consecutive 4-bit weights, each 4 or 5 (the palette is built by adding them).
struct WeightSteps {
    int step[16];
    constexpr WeightSteps() : step()
    {
        for (int i = 1; i < 16; ++i)
            step[i] = kBc7Weights4[i] - kBc7Weights4[i - 1];
    }
    constexpr int operator[](int i) const { return step[i]; }
    constexpr bool all_four_or_five() const
    {
        for (int i = 1; i < 16; ++i)
            if (step[i] != 4 && step[i] != 5)
                return false;
        return true;
    }
};
constexpr WeightSteps kWeightStep;
static_assert(kWeightStep.all_four_or_five(), "palette steps assume weight steps of 4 or 5");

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

    static I channel(I texel, int c) { return V::and_(shift_right(texel, 8 * c), V::set1_32(255)); }

    static I shift_right(I a, int bits)
    {
        switch (bits) {
        case 0: return a;
        case 8: return V::template srl32<8>(a);
        case 16: return V::template srl32<16>(a);
        default: return V::template srl32<24>(a);
        }
    }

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

    // Endpoint value of each channel for a p-bit, from texel values in 16-bit halves:
    // p = 0: ((v + 1) >> 1, at most 127) << 1; p = 1: (v >> 1) << 1 | 1.
    static I endpoint(I values, int p)
    {
        if (p)
            return V::or_(values, V::set1_16(1));
        return V::min16(V::and_(V::add16(values, V::set1_16(1)), V::set1_16(-2)), V::set1_16(254));
    }

    static void fields(I rg, I ba, I q[4])
    {
        q[0] = V::template srl32<1>(V::and_(rg, V::set1_32(0xFFFF)));
        q[1] = V::template srl32<17>(rg);
        q[2] = V::template srl32<1>(V::and_(ba, V::set1_32(0xFFFF)));
        q[3] = V::template srl32<17>(ba);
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
        I solid[G][4];
        F mean[G][4];
        bool any_full = false;
        for (int g = 0; g < G; ++g) {
            for (int y = 0; y < 4; ++y)
                load_texel_row(src + g * kGroupSource + y * pitch, texel[g] + 4 * y);

            // Statistics. A sum of at most 16 x 255 is exact in float in any order, so the
            // integer sum converts to the very float that the texel-by-texel float sum gives.
            I lo = texel[g][0], hi = texel[g][0];
            I sum[4] = {V::zero(), V::zero(), V::zero(), V::zero()};
            for (int k = 0; k < 16; ++k) {
                lo = V::min_u8(lo, texel[g][k]);
                hi = V::max_u8(hi, texel[g][k]);
                for (int c = 0; c < 4; ++c)
                    sum[c] = V::add32(sum[c], channel(texel[g][k], c));
            }
            const I range = V::sub8(hi, lo);
            I largest = V::template sll32<1>(channel(range, 3));
            for (int c = 0; c < 3; ++c)
                largest = V::max32(largest, channel(range, c));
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
            search_and_pack(texel[g], low_texel, high_texel, full_path[g], solid[g], out + g * kGroupOutput);
        }
    }

    // One candidate's palette as the search reads it: entry i's (R, G) and (B, A) values and
    // K(i) = 16 (R^2 + G^2 + B^2 + 2 A^2) + i.
    struct Palette {
        I rg[16], ba[16], k[16];
    };

    // ((64 - W) e0 + W e1 + 32) >> 6 == e0 + ((W (e1 - e0) + 32) >> 6), since 64 e0 is a
    // multiple of 64, and |W (e1 - e0) + 32| < 2^15. W (e1 - e0) + 32 grows by 4 or 5 times
    // (e1 - e0) from one weight to the next, so the entries are made in order by additions.
    struct PaletteBuilder {
        I e0_rg, e0_ba, d4_rg, d4_ba, d5_rg, d5_ba, acc_rg, acc_ba;

        void start(I e0_rg_, I e0_ba_, I e1_rg, I e1_ba)
        {
            e0_rg = e0_rg_;
            e0_ba = e0_ba_;
            const I d_rg = V::sub16(e1_rg, e0_rg), d_ba = V::sub16(e1_ba, e0_ba);
            d4_rg = V::template sll16<2>(d_rg);
            d4_ba = V::template sll16<2>(d_ba);
            d5_rg = V::add16(d4_rg, d_rg);
            d5_ba = V::add16(d4_ba, d_ba);
            acc_rg = acc_ba = V::set1_16(32);
        }

        // Entries in the order 0, 1, ..., 15.
        void entry(int i, Palette& pal)
        {
            if (i > 0) {
                const bool five = kWeightStep[i] == 5;
                acc_rg = V::add16(acc_rg, five ? d5_rg : d4_rg);
                acc_ba = V::add16(acc_ba, five ? d5_ba : d4_ba);
            }
            const I p_rg = V::add16(e0_rg, V::template sra16<6>(acc_rg));
            const I p_ba = V::add16(e0_ba, V::template sra16<6>(acc_ba));
            pal.rg[i] = p_rg;
            pal.ba[i] = p_ba;
            const I alpha_doubled = V::add16(p_ba, V::and_(p_ba, V::set1_32(int32_t(0xFFFF0000u))));
            const I squares = V::add32(V::madd16(p_rg, p_rg), V::madd16(p_ba, alpha_doubled));
            pal.k[i] = V::add32(V::template sll32<4>(squares), V::set1_32(i));
        }
    };

    // Index search over the four p-bit pairs, then the anchor rule and packing.
    //
    // For one texel t and palette entry P(i), err(i) = sum_c w_c (t_c - P_c(i))^2 with weights
    // (1, 1, 1, 2) expands to sum_c w_c t_c^2 - 2 sum_c w_c t_c P_c(i) + sum_c w_c P_c(i)^2.
    // The first term is the same for every index of the texel, so
    //     score(i) = 16 (sum_c w_c P_c(i)^2 - 2 sum_c w_c t_c P_c(i)) + i
    // orders the indices exactly as (err(i), i) does: least error first, and among equal
    // errors the lowest index, because i < 16 sits below the multiple of 16. One signed
    // minimum over i therefore yields both the scalar encoder's index and its error minus
    // sum_c w_c t_c^2. Summed over the texels, that leaves every candidate's total short by the
    // same block constant, so comparing these totals picks the same candidate, ties included.
    // All terms are exact integers: the texel side -32 w t >= -16320 and P <= 255 fit 16 bits,
    // a 16-bit multiply-add pair stays below 2^23, a score within +-2^23, a total within
    // +-2^27.
    static void search_and_pack(const I texel[16], I low_texel, I high_texel, I full_path,
                                const I solid[4], uint8_t* out)
    {
        const I high_word = V::set1_32(int32_t(0xFFFF0000u));
        const I rg_words = V::broadcast_half(kLowBytesToWords), ba_words = V::broadcast_half(kHighBytesToWords);
        // Texels as scaled, negated 16-bit pairs (-32 R, -32 G) and (-32 B, -64 A).
        I texel_rg[16], texel_ba[16];
        for (int k = 0; k < 16; ++k) {
            texel_rg[k] = V::sub16(V::zero(), V::template sll16<5>(V::shuffle8(texel[k], rg_words)));
            const I ba = V::sub16(V::zero(), V::template sll16<5>(V::shuffle8(texel[k], ba_words)));
            texel_ba[k] = V::add16(ba, V::and_(ba, high_word));
        }
        const I low_rg = V::shuffle8(low_texel, rg_words);
        const I low_ba = V::shuffle8(low_texel, ba_words);
        const I high_rg = V::shuffle8(high_texel, rg_words);
        const I high_ba = V::shuffle8(high_texel, ba_words);

        I best_total = V::set1_32(INT32_MAX);
        I best_e0_rg = V::zero(), best_e0_ba = V::zero(), best_e1_rg = V::zero(), best_e1_ba = V::zero();
        I best_lo = V::zero(), best_hi = V::zero();
        // Endpoints of the four candidates, in the order (0, 0), (0, 1), (1, 0), (1, 1).
        I e0_rg[4], e0_ba[4], e1_rg[4], e1_ba[4];
        for (int pair = 0; pair < 4; ++pair) {
            e0_rg[pair] = endpoint(low_rg, pair >> 1);
            e0_ba[pair] = endpoint(low_ba, pair >> 1);
            e1_rg[pair] = endpoint(high_rg, pair & 1);
            e1_ba[pair] = endpoint(high_ba, pair & 1);
        }
        // The next candidate's palette is built inside this candidate's search, whose
        // multiply-adds leave the other ports idle; the first one is built up front.
        Palette palette[2];
        PaletteBuilder builder;
        builder.start(e0_rg[0], e0_ba[0], e1_rg[0], e1_ba[0]);
        for (int i = 0; i < 16; ++i)
            builder.entry(i, palette[0]);
        for (int pair = 0; pair < 4; ++pair) {
            const Palette& pal = palette[pair & 1];
            Palette& next = palette[(pair + 1) & 1];
            const bool more = pair < 3;
            if (more)
                builder.start(e0_rg[pair + 1], e0_ba[pair + 1], e1_rg[pair + 1], e1_ba[pair + 1]);

            // Texels from 15 down to 0, so that the nibbles can be shifted in.
            I total = V::zero(), nib_lo = V::zero(), nib_hi = V::zero();
            constexpr int kGroup = 4;
            for (int k0 = 16 - kGroup, quarter = 0; k0 >= 0; k0 -= kGroup, ++quarter) {
                I best[kGroup];
                for (int g = 0; g < kGroup; ++g)
                    best[g] = V::set1_32(INT32_MAX);
                for (int i = 0; i < 16; ++i) {
                    for (int g = 0; g < kGroup; ++g)
                        best[g] = V::min32(best[g], V::add32(V::add32(pal.k[i], V::madd16(texel_rg[k0 + g], pal.rg[i])),
                                                             V::madd16(texel_ba[k0 + g], pal.ba[i])));
                    if (more && (i & 3) == 3)
                        builder.entry(4 * quarter + (i >> 2), next);
                }
                for (int g = kGroup - 1; g >= 0; --g) {
                    total = V::add32(total, V::template sra32<4>(best[g]));
                    const I index = V::and_(best[g], V::set1_32(15));
                    if (k0 + g >= 8)
                        nib_hi = V::or_(V::template sll32<4>(nib_hi), index);
                    else
                        nib_lo = V::or_(V::template sll32<4>(nib_lo), index);
                }
            }

            const I better = V::cmpgt32(best_total, total);
            best_total = V::blend8(best_total, total, better);
            best_e0_rg = V::blend8(best_e0_rg, e0_rg[pair], better);
            best_e0_ba = V::blend8(best_e0_ba, e0_ba[pair], better);
            best_e1_rg = V::blend8(best_e1_rg, e1_rg[pair], better);
            best_e1_ba = V::blend8(best_e1_ba, e1_ba[pair], better);
            best_lo = V::blend8(best_lo, nib_lo, better);
            best_hi = V::blend8(best_hi, nib_hi, better);
        }

        // Anchor rule: where texel 0's index needs four bits, exchange the endpoints (p-bits
        // with them) and mirror every index, 15 - i being i ^ 15 in each nibble.
        const I flip = V::cmpgt32(V::and_(best_lo, V::set1_32(8)), V::zero());
        const I end0_rg = V::blend8(best_e0_rg, best_e1_rg, flip), end0_ba = V::blend8(best_e0_ba, best_e1_ba, flip);
        const I end1_rg = V::blend8(best_e1_rg, best_e0_rg, flip), end1_ba = V::blend8(best_e1_ba, best_e0_ba, flip);
        best_lo = V::xor_(best_lo, flip);
        best_hi = V::xor_(best_hi, flip);

        I q0[4], q1[4], words[4];
        fields(end0_rg, end0_ba, q0);
        fields(end1_rg, end1_ba, q1);
        pack(q0, q1, V::and_(end0_rg, V::set1_32(1)), V::and_(end1_rg, V::set1_32(1)), best_lo, best_hi, words);
        for (int n = 0; n < 4; ++n)
            words[n] = V::blend8(solid[n], words[n], full_path);
        store_blocks(words, out);
    }

    // A row of count blocks (a multiple of the lane count), two groups at a time where there are
    // two, so that their float analyses overlap.
    static void encode_blocks(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst, int32_t solid_threshold)
    {
        constexpr ptrdiff_t kSourceStride = 16;  // four RGBA texels: one block's row
        int32_t j = 0;
        for (; j + 2 * kLanes <= count; j += 2 * kLanes)
            encode<2>(src + j * kSourceStride, pitch, dst + ptrdiff_t(j) * kBc7BlockBytes, solid_threshold);
        if (j + kLanes <= count)
            encode<1>(src + j * kSourceStride, pitch, dst + ptrdiff_t(j) * kBc7BlockBytes, solid_threshold);
    }
};

} // namespace
} // namespace bcforge

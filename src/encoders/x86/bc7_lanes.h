// BC7 mode 6 for groups of blocks, one block per lane of a lane wrapper (lanes_avx2.h,
// lanes_sse41.h). Each lane does exactly what encode_bc7_block does for its block, operation
// for operation in floating point and with the same integer results, so the bytes agree.
//
// Include this only after one lane wrapper, in the one source file built for that wrapper's
// instruction set; everything here has internal linkage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../block_formats.h"

namespace bcforge {
namespace {

constexpr int kMode6PowerIterations = 6;
constexpr float kMode6MinAxisLength = 1e-5f;

// Byte patterns that spread a lane's RGBA bytes into two 16-bit halves: (R, G) and (B, A).
alignas(16) constexpr int8_t kRedGreenWords[16] = {0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1};
alignas(16) constexpr int8_t kBlueAlphaWords[16] = {2, -1, 3, -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1};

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

template <class L>
struct Bc7Mode6Lanes {
    using F = typename L::Float;
    using I = typename L::Int;

    static I channel(I texel, int c) { return L::bit_and(shift_right(texel, 8 * c), L::splat(255)); }

    static I shift_right(I a, int bits)
    {
        switch (bits) {
        case 0: return a;
        case 8: return L::template shr<8>(a);
        case 16: return L::template shr<16>(a);
        default: return L::template shr<24>(a);
        }
    }

    // The seven-bit fields q0, q1 (R, G, B, A), the p-bits and the index nibbles (texel k at bit
    // 4k of nibbles[k / 8]) as the four little-endian 32-bit words of the block.
    static void pack(const I q0[4], const I q1[4], I p0, I p1, I nibbles_lo, I nibbles_hi, I words[4])
    {
        words[0] = L::bit_or(L::bit_or(L::splat(1 << (kBc7Mode6ModeBits - 1)), L::template shl<7>(q0[0])),
                             L::bit_or(L::bit_or(L::template shl<14>(q1[0]), L::template shl<21>(q0[1])),
                                       L::template shl<28>(q1[1])));
        words[1] = L::bit_or(L::bit_or(L::bit_or(L::template shr<4>(q1[1]), L::template shl<3>(q0[2])),
                                       L::bit_or(L::template shl<10>(q1[2]), L::template shl<17>(q0[3]))),
                             L::bit_or(L::template shl<24>(q1[3]), L::template shl<31>(p0)));
        // Texel 0's index has three bits, at bit 1 of the high half; the others four at 4k.
        words[2] = L::bit_or(L::bit_or(p1, L::template shl<1>(L::bit_and(nibbles_lo, L::splat(7)))),
                             L::bit_and(nibbles_lo, L::splat(~15)));
        words[3] = nibbles_hi;
    }

    // Endpoint value of each channel for a p-bit, from texel values in 16-bit halves:
    // p = 0: ((v + 1) >> 1, at most 127) << 1; p = 1: (v >> 1) << 1 | 1.
    static I endpoint(I values, int p)
    {
        if (p)
            return L::bit_or(values, L::splat16(1));
        return L::min16(L::bit_and(L::add16(values, L::splat16(1)), L::splat16(-2)), L::splat16(254));
    }

    static void fields(I rg, I ba, I q[4])
    {
        q[0] = L::template shr<1>(L::bit_and(rg, L::splat(0xFFFF)));
        q[1] = L::template shr<17>(rg);
        q[2] = L::template shr<1>(L::bit_and(ba, L::splat(0xFFFF)));
        q[3] = L::template shr<17>(ba);
    }

    // G groups of kLanes blocks side by side. The groups are independent; the float analysis
    // runs them in step so that their dependency chains (square root, division) overlap.
    template <int G>
    static void encode(const uint8_t* src, ptrdiff_t pitch, uint8_t* out, int32_t solid_threshold)
    {
        constexpr ptrdiff_t kGroupSource = 16 * L::kLanes;  // 16 bytes per block row
        constexpr ptrdiff_t kGroupOutput = ptrdiff_t(kBc7BlockBytes) * L::kLanes;
        I texel[G][16];
        I full_path[G];
        I solid[G][4];
        F mean[G][4];
        bool any_full = false;
        for (int g = 0; g < G; ++g) {
            for (int y = 0; y < 4; ++y)
                L::load_texel_row(src + g * kGroupSource + y * pitch, texel[g] + 4 * y);

            // Statistics. A sum of at most 16 x 255 is exact in float in any order, so the
            // integer sum converts to the very float that the texel-by-texel float sum gives.
            I lo = texel[g][0], hi = texel[g][0];
            I sum[4] = {L::zero(), L::zero(), L::zero(), L::zero()};
            for (int k = 0; k < 16; ++k) {
                lo = L::min_u8(lo, texel[g][k]);
                hi = L::max_u8(hi, texel[g][k]);
                for (int c = 0; c < 4; ++c)
                    sum[c] = L::add(sum[c], channel(texel[g][k], c));
            }
            const I range = L::sub_u8(hi, lo);
            I largest = L::template shl<1>(channel(range, 3));
            for (int c = 0; c < 3; ++c)
                largest = L::max(largest, channel(range, c));
            full_path[g] = L::greater(largest, L::splat(solid_threshold));
            any_full = any_full || L::any(full_path[g]);
            for (int c = 0; c < 4; ++c)
                mean[g][c] = L::mul(L::to_float(sum[c]), L::splat(0.0625f));

            // Solid block: the rounded mean, alpha's lowest bit as both p-bits, all indices 0.
            I q[4];
            for (int c = 0; c < 4; ++c)
                q[c] = L::template shr<1>(L::truncate(L::add(mean[g][c], L::splat(0.5f))));
            const I p = L::bit_and(L::truncate(L::add(mean[g][3], L::splat(0.5f))), L::splat(1));
            pack(q, q, p, p, L::zero(), L::zero(), solid[g]);
        }
        if (!any_full) {
            for (int g = 0; g < G; ++g)
                L::store_blocks(solid[g], out + g * kGroupOutput);
            return;
        }

        // Covariance over the deviations, texel by texel; Cov is symmetric bit for bit because
        // d(i) * d(j) and d(j) * d(i) round alike and are summed in the same order.
        F dev[G][16][4];
        F cov[G][10];
        for (int g = 0; g < G; ++g) {
            for (int n = 0; n < 10; ++n)
                cov[g][n] = L::splat(0.0f);
            for (int k = 0; k < 16; ++k) {
                for (int c = 0; c < 4; ++c)
                    dev[g][k][c] = L::sub(L::to_float(channel(texel[g][k], c)), mean[g][c]);
                int n = 0;
                for (int i = 0; i < 4; ++i)
                    for (int j = i; j < 4; ++j, ++n)
                        cov[g][n] = L::add(cov[g][n], L::mul(dev[g][k][i], dev[g][k][j]));
            }
        }
        static constexpr int kEntry[4][4] = {{0, 1, 2, 3}, {1, 4, 5, 6}, {2, 5, 7, 8}, {3, 6, 8, 9}};

        // Power iteration; a lane whose axis length falls below the limit keeps its axis for
        // good (its later updates are masked off), the others go on.
        F v[G][4];
        F running[G];
        for (int g = 0; g < G; ++g) {
            for (int i = 0; i < 4; ++i)
                v[g][i] = L::splat(1.0f);
            running[g] = L::less(L::splat(0.0f), L::splat(1.0f));  // all lanes
        }
        for (int step = 0; step < kMode6PowerIterations; ++step) {
            bool any_running = false;
            for (int g = 0; g < G; ++g) {
                F w[4];
                for (int i = 0; i < 4; ++i) {
                    const int* row = kEntry[i];
                    w[i] = L::add(L::add(L::mul(cov[g][row[0]], v[g][0]), L::mul(cov[g][row[2]], v[g][2])),
                                  L::add(L::mul(cov[g][row[1]], v[g][1]), L::mul(cov[g][row[3]], v[g][3])));
                }
                const F len = L::sqrt(L::add(L::add(L::mul(w[3], w[3]), L::mul(w[2], w[2])),
                                             L::add(L::mul(w[1], w[1]), L::mul(w[0], w[0]))));
                running[g] = L::mask_and(running[g], L::greater_equal(len, L::splat(kMode6MinAxisLength)));
                any_running = any_running || L::any(running[g]);
                const F r = L::div(L::splat(1.0f), len);
                const F f = L::sub(L::add(r, r), L::mul(L::mul(r, r), len));
                for (int i = 0; i < 4; ++i)
                    v[g][i] = L::select(running[g], L::mul(f, w[i]), v[g][i]);
            }
            if (!any_running)
                break;
        }

        for (int g = 0; g < G; ++g) {
            if (!L::any(full_path[g])) {
                L::store_blocks(solid[g], out + g * kGroupOutput);
                continue;
            }
            // Extremes along the axis; strict comparisons keep the earliest texel. The texels
            // themselves are kept, not their numbers.
            F lowest = L::splat(1e30f), highest = L::splat(-1e30f);
            I low_texel = texel[g][0], high_texel = texel[g][0];
            for (int k = 0; k < 16; ++k) {
                const F* d = dev[g][k];
                const F proj = L::add(L::add(L::mul(d[0], v[g][0]), L::mul(d[2], v[g][2])),
                                      L::add(L::mul(d[1], v[g][1]), L::mul(d[3], v[g][3])));
                const F below = L::less(proj, lowest);
                const F above = L::greater(proj, highest);
                lowest = L::select(below, proj, lowest);
                highest = L::select(above, proj, highest);
                low_texel = L::select(L::as_int(below), texel[g][k], low_texel);
                high_texel = L::select(L::as_int(above), texel[g][k], high_texel);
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
            const I d_rg = L::sub16(e1_rg, e0_rg), d_ba = L::sub16(e1_ba, e0_ba);
            d4_rg = L::template shl16<2>(d_rg);
            d4_ba = L::template shl16<2>(d_ba);
            d5_rg = L::add16(d4_rg, d_rg);
            d5_ba = L::add16(d4_ba, d_ba);
            acc_rg = acc_ba = L::splat16(32);
        }

        // Entries in the order 0, 1, ..., 15.
        void entry(int i, Palette& pal)
        {
            if (i > 0) {
                const bool five = kWeightStep[i] == 5;
                acc_rg = L::add16(acc_rg, five ? d5_rg : d4_rg);
                acc_ba = L::add16(acc_ba, five ? d5_ba : d4_ba);
            }
            const I p_rg = L::add16(e0_rg, L::template sra16<6>(acc_rg));
            const I p_ba = L::add16(e0_ba, L::template sra16<6>(acc_ba));
            pal.rg[i] = p_rg;
            pal.ba[i] = p_ba;
            const I alpha_doubled = L::add16(p_ba, L::bit_and(p_ba, L::splat(int32_t(0xFFFF0000u))));
            const I squares = L::add(L::madd16(p_rg, p_rg), L::madd16(p_ba, alpha_doubled));
            pal.k[i] = L::add(L::template shl<4>(squares), L::splat(i));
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
        const I high_word = L::splat(int32_t(0xFFFF0000u));
        // Texels as scaled, negated 16-bit pairs (-32 R, -32 G) and (-32 B, -64 A).
        I texel_rg[16], texel_ba[16];
        for (int k = 0; k < 16; ++k) {
            texel_rg[k] = L::sub16(L::zero(), L::template shl16<5>(L::shuffle_bytes(texel[k], kRedGreenWords)));
            const I ba = L::sub16(L::zero(), L::template shl16<5>(L::shuffle_bytes(texel[k], kBlueAlphaWords)));
            texel_ba[k] = L::add16(ba, L::bit_and(ba, high_word));
        }
        const I low_rg = L::shuffle_bytes(low_texel, kRedGreenWords);
        const I low_ba = L::shuffle_bytes(low_texel, kBlueAlphaWords);
        const I high_rg = L::shuffle_bytes(high_texel, kRedGreenWords);
        const I high_ba = L::shuffle_bytes(high_texel, kBlueAlphaWords);

        I best_total = L::splat(INT32_MAX);
        I best_e0_rg = L::zero(), best_e0_ba = L::zero(), best_e1_rg = L::zero(), best_e1_ba = L::zero();
        I best_lo = L::zero(), best_hi = L::zero();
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
            I total = L::zero(), nib_lo = L::zero(), nib_hi = L::zero();
            constexpr int kGroup = 4;
            for (int k0 = 16 - kGroup, quarter = 0; k0 >= 0; k0 -= kGroup, ++quarter) {
                I best[kGroup];
                for (int g = 0; g < kGroup; ++g)
                    best[g] = L::splat(INT32_MAX);
                for (int i = 0; i < 16; ++i) {
                    for (int g = 0; g < kGroup; ++g)
                        best[g] = L::min(best[g], L::add(L::add(pal.k[i], L::madd16(texel_rg[k0 + g], pal.rg[i])),
                                                         L::madd16(texel_ba[k0 + g], pal.ba[i])));
                    if (more && (i & 3) == 3)
                        builder.entry(4 * quarter + (i >> 2), next);
                }
                for (int g = kGroup - 1; g >= 0; --g) {
                    total = L::add(total, L::template sra<4>(best[g]));
                    const I index = L::bit_and(best[g], L::splat(15));
                    if (k0 + g >= 8)
                        nib_hi = L::bit_or(L::template shl<4>(nib_hi), index);
                    else
                        nib_lo = L::bit_or(L::template shl<4>(nib_lo), index);
                }
            }

            const I better = L::greater(best_total, total);
            best_total = L::select(better, total, best_total);
            best_e0_rg = L::select(better, e0_rg[pair], best_e0_rg);
            best_e0_ba = L::select(better, e0_ba[pair], best_e0_ba);
            best_e1_rg = L::select(better, e1_rg[pair], best_e1_rg);
            best_e1_ba = L::select(better, e1_ba[pair], best_e1_ba);
            best_lo = L::select(better, nib_lo, best_lo);
            best_hi = L::select(better, nib_hi, best_hi);
        }

        // Anchor rule: where texel 0's index needs four bits, exchange the endpoints (p-bits
        // with them) and mirror every index, 15 - i being i ^ 15 in each nibble.
        const I flip = L::greater(L::bit_and(best_lo, L::splat(8)), L::zero());
        const I end0_rg = L::select(flip, best_e1_rg, best_e0_rg), end0_ba = L::select(flip, best_e1_ba, best_e0_ba);
        const I end1_rg = L::select(flip, best_e0_rg, best_e1_rg), end1_ba = L::select(flip, best_e0_ba, best_e1_ba);
        best_lo = L::bit_xor(best_lo, flip);
        best_hi = L::bit_xor(best_hi, flip);

        I q0[4], q1[4], words[4];
        fields(end0_rg, end0_ba, q0);
        fields(end1_rg, end1_ba, q1);
        pack(q0, q1, L::bit_and(end0_rg, L::splat(1)), L::bit_and(end1_rg, L::splat(1)), best_lo, best_hi, words);
        for (int n = 0; n < 4; ++n)
            words[n] = L::select(full_path, words[n], solid[n]);
        L::store_blocks(words, out);
    }
};

// A row of count blocks (a multiple of the lane count), two groups at a time where there are
// two, so that their float analyses overlap.
template <class L>
void encode_bc7_mode6_row(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst, int32_t solid_threshold)
{
    constexpr int kLanes = L::kLanes;
    constexpr ptrdiff_t kSourceStride = 16;  // four RGBA texels: one block's row
    int32_t j = 0;
    for (; j + 2 * kLanes <= count; j += 2 * kLanes)
        Bc7Mode6Lanes<L>::template encode<2>(src + j * kSourceStride, pitch, dst + ptrdiff_t(j) * kBc7BlockBytes,
                                             solid_threshold);
    if (j + kLanes <= count)
        Bc7Mode6Lanes<L>::template encode<1>(src + j * kSourceStride, pitch, dst + ptrdiff_t(j) * kBc7BlockBytes,
                                             solid_threshold);
}

} // namespace
} // namespace bcforge

// BC1 batch kernel, one block per 32-bit lane, written once for any lane width (simd_lanes.h).
// Every lane performs the scalar encoder's operations in the scalar encoder's order, each
// rounded on its own, so that each block's bytes are the scalar bytes: float sums in texel
// order, six covariance sums in texel order, kBc1PowerIterations power-iteration steps with
// the grouping (a*b + c*d) + e*f, a correctly rounded square root and a true division for
// the reciprocal, a per-lane stop once an axis vanishes, strict extreme tests in texel order,
// and exact integer quantisation, palette and index search.
#pragma once

#include "../encoders.h"
#include "simd_lanes.h"

namespace bcforge {
namespace {

// ---- gathering: four blocks' rows (48 bytes) into one texel column per register ---------
//
// A 16-byte shuffle sees only its own source, so each output register of four texels is
// shuffled from two overlapping loads (offsets 0/8 or 24/32 of the 48 bytes; none reaches
// past byte 47) and OR-ed. Register a holds texels 0 4 1 5 of the row's 16 texels (block j's
// texel x is texel 4j + x), b 2 6 3 7, c 8 12 9 13, d 10 14 11 15; interleaving 64-bit halves
// then gives one register per column x with block j in lane j. Each texel becomes
// r | g << 8 | b << 16.
struct Bc1GatherMasks {
    uint8_t m[8][16];  // {a from 0, a from 8, b from 0, b from 8, c from 24, c from 32, d ...}
};

constexpr Bc1GatherMasks make_bc1_gather_masks()
{
    Bc1GatherMasks t{};
    constexpr int kOrder[4][4] = {{0, 4, 1, 5}, {2, 6, 3, 7}, {8, 12, 9, 13}, {10, 14, 11, 15}};
    for (int r = 0; r < 4; ++r) {
        const int first = r < 2 ? 0 : 24;  // the two loads this register is shuffled from
        for (int i = 0; i < 16; ++i) {
            const int texel = kOrder[r][i / 4], c = i % 4;
            const int byte = 3 * texel + c - first;
            t.m[2 * r][i] = uint8_t(c < 3 && byte < 16 ? byte : 0x80);
            t.m[2 * r + 1][i] = uint8_t(c < 3 && byte >= 16 ? byte - 8 : 0x80);
        }
    }
    return t;
}

constexpr Bc1GatherMasks kBc1GatherMasks = make_bc1_gather_masks();

// How many sets of lanes one step takes at most (encode<G>): four, whose independent chains
// the compilers keep in registers; two for SIMD128, where the engine has 16 vector registers
// for the four sets' sums and axes and spills them (two run a quarter faster under Node).
template <class V>
constexpr int kBc1MaxGroups = 4;
#if defined(__wasm_simd128__)
template <>
constexpr int kBc1MaxGroups<Simd128Lanes> = 2;
#endif

template <class V>
struct Bc1Lanes {
    using F = typename V::F;
    using I = typename V::I;
    static constexpr int kLanes = V::kLanes;
    static constexpr int32_t kBlocks = kLanes;  // per batch

    // x / 255 for 0 <= x < 65280: with x = 255q + r (0 <= r <= 254, q <= 255),
    // x + 1 + (x >> 8) = 256q + r + 1 - [r < q], which lies in [256q, 256q + 255].
    static I div255(I x) { return V::template srl32<8>(V::add32(V::add32(x, V::set1_32(1)), V::template srl32<8>(x))); }

    // (31v + 127) / 255 and (63v + 127) / 255: the nearest 5- and 6-bit values.
    static I quantize5(I v) { return div255(V::add32(V::sub32(V::template sll32<5>(v), v), V::set1_32(127))); }
    static I quantize6(I v) { return div255(V::add32(V::sub32(V::template sll32<6>(v), v), V::set1_32(127))); }

    static I rgb565(I r, I g, I b)
    {
        return V::or_(V::or_(V::template sll32<11>(quantize5(r)), V::template sll32<5>(quantize6(g))), quantize5(b));
    }

    static I rgb565_of_packed(I px)
    {
        const I ff = V::set1_32(0xFF);
        return rgb565(V::and_(px, ff), V::and_(V::template srl32<8>(px), ff), V::template srl32<16>(px));
    }

    static I expand5(I v) { return V::or_(V::template sll32<3>(v), V::template srl32<2>(v)); }
    static I expand6(I v) { return V::or_(V::template sll32<2>(v), V::template srl32<4>(v)); }

    // x / 3 for 0 <= x <= 766: 43691 / 2^17 exceeds 1/3 by less than 1/393216, and
    // 766 / 393216 < 1/3, so the product never reaches the next multiple.
    static I div3(I x) { return V::template srl32<17>(V::mullo32(x, V::set1_32(43691))); }

    // Makes the compiler write the array out here and read it back from memory afterwards.
    // Without it, GCC keeps a register copy of every gathered texel beside the array that
    // finish() reads, and spills both: two stores per value.
    template <class T> static void in_memory(T* array) { __asm__ __volatile__("" : : "r"(array) : "memory"); }

    // An empty statement that claims to change the six covariance sums. It emits nothing and
    // leaves every value as it is, but each texel's products now have to follow the previous
    // texel's sums: left to itself, GCC computes all 192 deviations of a four-set step first and
    // spills every one of them beside the array finish() reads.
    static void in_step(F& a, F& b, F& c, F& d, F& e, F& f)
    {
        __asm__ __volatile__("" : BCFORGE_VREG(a), BCFORGE_VREG(b), BCFORGE_VREG(c), BCFORGE_VREG(d), BCFORGE_VREG(e), BCFORGE_VREG(f));
    }

    static F fand_not(F mask, F v) { return V::as_float(V::andnot(V::as_int(mask), V::as_int(v))); }

    static void store(uint8_t* dst, I colors, I indices)
    {
        // Lane j's 8 bytes: color0 | color1 << 16, then the index word.
        V::store_halves(dst, dst + 32, V::unpacklo32(colors, indices));
        V::store_halves(dst + 16, dst + 48, V::unpackhi32(colors, indices));
    }

    static void gather(const uint8_t* src, ptrdiff_t pitch, I* px)
    {
        I masks[8];
        BCFORGE_UNROLL
        for (int i = 0; i < 8; ++i)
            masks[i] = V::broadcast_half(kBc1GatherMasks.m[i]);
        BCFORGE_UNROLL
        for (int y = 0; y < 4; ++y) {
            const uint8_t* row = src + y * pitch;  // upper half: the next four blocks, 48 bytes on
            const I l0 = V::load_halves(row, row + 48), l8 = V::load_halves(row + 8, row + 56);
            const I l24 = V::load_halves(row + 24, row + 72), l32 = V::load_halves(row + 32, row + 80);
            const I a = V::or_(V::shuffle8(l0, masks[0]), V::shuffle8(l8, masks[1]));
            const I b = V::or_(V::shuffle8(l0, masks[2]), V::shuffle8(l8, masks[3]));
            const I c = V::or_(V::shuffle8(l24, masks[4]), V::shuffle8(l32, masks[5]));
            const I d = V::or_(V::shuffle8(l24, masks[6]), V::shuffle8(l32, masks[7]));
            px[4 * y + 0] = V::unpacklo64(a, c);
            px[4 * y + 1] = V::unpackhi64(a, c);
            px[4 * y + 2] = V::unpacklo64(b, d);
            px[4 * y + 3] = V::unpackhi64(b, d);
        }
    }

    // G times kLanes consecutive blocks of a row. Several independent sets of lanes give the
    // processor other chains of work to overlap with the latency of each power-iteration
    // step (a square root and a division).
    template <int G>
    static void encode(const uint8_t* src, ptrdiff_t pitch, uint8_t* dst, int32_t solid_threshold)
    {
        I px[G][16];
        BCFORGE_UNROLL
        for (int g = 0; g < G; ++g)
            gather(src + g * 12 * kLanes, pitch, px[g]);
        in_memory(px);  // read from memory from here on: loads fold into the operations

        const I ff = V::set1_32(0xFF);
        F dev_r[G][16], dev_g[G][16], dev_b[G][16];  // texel minus mean, per channel
        F ar[G], ag[G], ab[G];
        I full[G], solid_pair[G];
        int any_full = 0;
        F rr[G], gg[G], bb[G], rg[G], rb[G], gb[G];
        BCFORGE_UNROLL
        for (int g = 0; g < G; ++g) {
            // First pass over the packed texels: minimum and maximum per channel byte, and the
            // channel sums from two masked integer sums. Red and blue sum to at most
            // 16 * 255 < 2^16 each, so sum(px & 0xFF00FF) holds them in separate 16-bit halves;
            // the plain sum of px is sum_r + 256 sum_g + 65536 sum_b, so the two differ by
            // exactly 256 sum_g. The scalar float sums are exact too (integers below 2^24),
            // so mean = float(sum) * 0.0625 is the scalar mean.
            I lo = px[g][0], hi = px[g][0];
            I sum_all = V::zero(), sum_rb = sum_all;
            const I rb_mask = V::set1_32(0xFF00FF);
            BCFORGE_UNROLL
            for (int i = 0; i < 16; ++i) {
                lo = V::min_u8(lo, px[g][i]);
                hi = V::max_u8(hi, px[g][i]);
                sum_all = V::add32(sum_all, px[g][i]);
                sum_rb = V::add32(sum_rb, V::and_(px[g][i], rb_mask));
            }
            const I sum_r = V::and_(sum_rb, V::set1_32(0xFFFF)), sum_b = V::template srl32<16>(sum_rb);
            const I sum_g = V::template srl32<8>(V::sub32(sum_all, sum_rb));
            // The power iteration starts from the range vector.
            const I range = V::sub8(hi, lo);
            ar[g] = V::to_float(V::and_(range, ff));
            ag[g] = V::to_float(V::and_(V::template srl32<8>(range), ff));
            ab[g] = V::to_float(V::template srl32<16>(range));
            const I largest = V::max32(V::max32(V::and_(range, ff), V::and_(V::template srl32<8>(range), ff)),
                                       V::template srl32<16>(range));
            full[g] = V::cmpgt32(largest, V::set1_32(solid_threshold));  // not solid
            any_full |= V::mask_bits8(full[g]);

            // Solid colour: int(mean + 0.5) = (sum + 8) >> 4, the mean rounded half up.
            const I eight = V::set1_32(8);
            const I solid_color = rgb565(V::template srl32<4>(V::add32(sum_r, eight)), V::template srl32<4>(V::add32(sum_g, eight)),
                                         V::template srl32<4>(V::add32(sum_b, eight)));
            solid_pair[g] = V::or_(solid_color, V::template sll32<16>(solid_color));

            // Covariance sums, texel order.
            const F sixteenth = V::set1(0.0625f);
            const F mean_r = V::mul(V::to_float(sum_r), sixteenth), mean_g = V::mul(V::to_float(sum_g), sixteenth);
            const F mean_b = V::mul(V::to_float(sum_b), sixteenth);
            rr[g] = gg[g] = bb[g] = rg[g] = rb[g] = gb[g] = V::zero_f();
            BCFORGE_UNROLL
            for (int i = 0; i < 16; ++i) {
                // Second pass: channels from the packed texel again, rather than keeping 48
                // converted values live across the first pass.
                const F red = V::to_float(V::and_(px[g][i], ff));
                const F green = V::to_float(V::and_(V::template srl32<8>(px[g][i]), ff));
                const F blue = V::to_float(V::template srl32<16>(px[g][i]));
                const F dr = V::sub(red, mean_r), dg = V::sub(green, mean_g), db = V::sub(blue, mean_b);
                dev_r[g][i] = dr;
                dev_g[g][i] = dg;
                dev_b[g][i] = db;
                rr[g] = V::add(rr[g], V::mul(dr, dr));
                gg[g] = V::add(gg[g], V::mul(dg, dg));
                bb[g] = V::add(bb[g], V::mul(db, db));
                rg[g] = V::add(rg[g], V::mul(dr, dg));
                rb[g] = V::add(rb[g], V::mul(dr, db));
                gb[g] = V::add(gb[g], V::mul(dg, db));
                in_step(rr[g], gg[g], bb[g], rg[g], rb[g], gb[g]);
            }
        }
        if (any_full == 0) {
            BCFORGE_UNROLL
            for (int g = 0; g < G; ++g)
                store(dst + g * 8 * kLanes, solid_pair[g], V::zero());
            return;
        }

        // Power iteration. A lane whose image vanishes keeps its axis and takes no further
        // step, exactly as the scalar loop breaks.
        F active[G];
        BCFORGE_UNROLL
        for (int g = 0; g < G; ++g)
            active[g] = V::as_float(V::set1_32(-1));
        const F min_length = V::set1(kMinAxisLength), one = V::set1(1.0f);
        BCFORGE_UNROLL
        for (int step = 0; step < kBc1PowerIterations; ++step) {
            int any_active = 0;
            BCFORGE_UNROLL
            for (int g = 0; g < G; ++g) {
                const F nr = V::add(V::add(V::mul(rr[g], ar[g]), V::mul(rg[g], ag[g])), V::mul(rb[g], ab[g]));
                const F ng = V::add(V::add(V::mul(rg[g], ar[g]), V::mul(gg[g], ag[g])), V::mul(gb[g], ab[g]));
                const F nb = V::add(V::add(V::mul(rb[g], ar[g]), V::mul(gb[g], ag[g])), V::mul(bb[g], ab[g]));
                const F len = V::sqrt(V::add(V::add(V::mul(nr, nr), V::mul(ng, ng)), V::mul(nb, nb)));
                active[g] = fand_not(V::cmp_lt(len, min_length), active[g]);
                any_active |= V::mask_bits(active[g]);
                const F r = V::div(one, len);
                ar[g] = V::blend(ar[g], V::mul(nr, r), active[g]);
                ag[g] = V::blend(ag[g], V::mul(ng, r), active[g]);
                ab[g] = V::blend(ab[g], V::mul(nb, r), active[g]);
            }
            if (any_active == 0)
                break;
        }

        BCFORGE_UNROLL
        for (int g = 0; g < G; ++g)
            finish(px[g], dev_r[g], dev_g[g], dev_b[g], ar[g], ag[g], ab[g], full[g], solid_pair[g], dst + g * 8 * kLanes);
    }

    // Endpoints from the extreme projections, palette, indices, output. Kept out of line:
    // inlined into the multi-set step it only adds register spills.
    __attribute__((noinline)) static void finish(const I* px, const F* dev_r, const F* dev_g, const F* dev_b, F ar, F ag, F ab, I full,
                       I solid_pair, uint8_t* dst)
    {
        // Extreme projections: strict tests in texel order keep the earliest texel.
        F lowest = V::set1(1e30f), highest = V::set1(-1e30f);
        I low_px = px[0], high_px = px[0];
        BCFORGE_UNROLL
        for (int i = 0; i < 16; ++i) {
            const F p = V::add(V::add(V::mul(dev_r[i], ar), V::mul(dev_g[i], ag)), V::mul(dev_b[i], ab));
            const F below = V::cmp_lt(p, lowest), above = V::cmp_lt(highest, p);
            lowest = V::min(p, lowest);    // p < lowest ? p : lowest
            highest = V::max(p, highest);  // p > highest ? p : highest
            low_px = V::blend8(low_px, px[i], V::as_int(below));
            high_px = V::blend8(high_px, px[i], V::as_int(above));
        }

        const I ch = rgb565_of_packed(high_px), cl = rgb565_of_packed(low_px);
        const I color0 = V::max32(ch, cl), color1 = V::min32(ch, cl);
        const I flat = V::cmpeq32(color0, color1);

        // Palette entries k = 0..3 per channel.
        I pal[4][3];
        pal[0][0] = expand5(V::template srl32<11>(color0));
        pal[0][1] = expand6(V::and_(V::template srl32<5>(color0), V::set1_32(63)));
        pal[0][2] = expand5(V::and_(color0, V::set1_32(31)));
        pal[1][0] = expand5(V::template srl32<11>(color1));
        pal[1][1] = expand6(V::and_(V::template srl32<5>(color1), V::set1_32(63)));
        pal[1][2] = expand5(V::and_(color1, V::set1_32(31)));
        const I one_i = V::set1_32(1);
        BCFORGE_UNROLL
        for (int c = 0; c < 3; ++c) {
            pal[2][c] = div3(V::add32(V::add32(V::template sll32<1>(pal[0][c]), pal[1][c]), one_i));
            pal[3][c] = div3(V::add32(V::add32(pal[0][c], V::template sll32<1>(pal[1][c])), one_i));
        }

        // Index search by keys 4 (|P|^2 - 2 T.P) + k = 4 (D - |T|^2) + k for texel T and
        // entry P: D is the scalar squared distance, so the smallest key has the smallest
        // distance and, among equal distances, the lowest k, the scalar's strict-improvement
        // choice. T.P comes from 16-bit multiply-adds of (R, G) with (8 PR, 8 PG) and of (B, 0)
        // with (8 PB, 0); keys lie within +-2^21.
        I entry_rg[4], entry_b[4], entry_bias[4];
        BCFORGE_UNROLL
        for (int k = 0; k < 4; ++k) {
            const I rg = V::or_(pal[k][0], V::template sll32<16>(pal[k][1]));
            const I norm = V::madd16_sum(rg, rg, pal[k][2], pal[k][2]);
            entry_rg[k] = V::template sll32<3>(rg);
            entry_b[k] = V::template sll32<3>(pal[k][2]);
            entry_bias[k] = V::add32(V::template sll32<2>(norm), V::set1_32(k));
        }
        const I rg_shuffle = V::broadcast_half(kLowBytesToWords);
        const I three = V::set1_32(3);
        I indices = V::zero();
        BCFORGE_UNROLL
        for (int i = 15; i >= 0; --i) {  // texel 0 ends in the lowest bits
            const I t_rg = V::shuffle8(px[i], rg_shuffle);
            const I t_b = V::template srl32<16>(px[i]);
            I best;
            BCFORGE_UNROLL
            for (int k = 0; k < 4; ++k) {
                const I key = V::sub32(entry_bias[k], V::madd16_sum(t_rg, entry_rg[k], t_b, entry_b[k]));
                best = k == 0 ? key : V::min32(best, key);
            }
            indices = V::or_(V::template sll32<2>(indices), V::and_(best, three));
        }

        const I pair = V::or_(color0, V::template sll32<16>(color1));
        store(dst, V::blend8(solid_pair, pair, full), V::and_(V::andnot(flat, indices), full));
    }

    static void encode_blocks(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst, int32_t solid_threshold)
    {
        int32_t j = 0;
        if constexpr (kBc1MaxGroups<V> >= 4)
            for (; j + 4 * kLanes <= count; j += 4 * kLanes)
                encode<4>(src + ptrdiff_t(j) * 12, pitch, dst + ptrdiff_t(j) * 8, solid_threshold);
        for (; j + 2 * kLanes <= count; j += 2 * kLanes)
            encode<2>(src + ptrdiff_t(j) * 12, pitch, dst + ptrdiff_t(j) * 8, solid_threshold);
        if (j < count)
            encode<1>(src + ptrdiff_t(j) * 12, pitch, dst + ptrdiff_t(j) * 8, solid_threshold);
    }
};

} // namespace
} // namespace bcforge

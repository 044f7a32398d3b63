// BC1: endpoints are the two texels furthest apart along the principal colour axis, found by
// power iteration on the covariance matrix; every texel then takes its nearest palette entry.
// BC1 never uses the three-colour palette: color0 > color1, or both equal with zero indices.
//
// All floating point is single precision, one rounding per operation, in exactly the grouping
// written here: the bytes of ill-conditioned blocks depend on it.
#include "encoders.h"

#include "block_formats.h"

#include <cmath>

namespace bcforge {
namespace {

// The steps below are those of the batch kernel (lanes/bc1_lanes.h), in the same order.

struct Bc1Statistics {
    float mean[3];  // sum * 0.0625, the sum taken in texel order
    int range[3];   // maximum - minimum
    int largest;    // of the three ranges
};

// Statistics: channel minima, maxima and float sums over the texels in order.
Bc1Statistics statistics(const uint8_t* block)
{
    int lo[3] = {255, 255, 255};
    int hi[3] = {0, 0, 0};
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < kBlockTexels; ++i) {
        for (int c = 0; c < 3; ++c) {
            const int v = block[3 * i + c];
            lo[c] = v < lo[c] ? v : lo[c];
            hi[c] = v > hi[c] ? v : hi[c];
            sum[c] += float(v);
        }
    }
    Bc1Statistics s;
    for (int c = 0; c < 3; ++c) {
        s.mean[c] = sum[c] * 0.0625f;
        s.range[c] = hi[c] - lo[c];
    }
    s.largest = s.range[0];
    s.largest = s.range[1] > s.largest ? s.range[1] : s.largest;
    s.largest = s.range[2] > s.largest ? s.range[2] : s.largest;
    return s;
}

// Solid colour: the mean rounded half up, (sum + 8) / 16, as RGB565.
uint16_t solid_color(const Bc1Statistics& s)
{
    int v[3];
    for (int c = 0; c < 3; ++c)
        v[c] = int(s.mean[c] + 0.5f);
    return pack_rgb565(v[0], v[1], v[2]);
}

struct Covariance {
    float rr, gg, bb, rg, rb, gb;
};

// Covariance sums, texel order 0..15, not divided by the texel count.
Covariance covariance_sums(const uint8_t* block, const float mean[3])
{
    Covariance m{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < kBlockTexels; ++i) {
        const float dr = float(block[3 * i + 0]) - mean[0];
        const float dg = float(block[3 * i + 1]) - mean[1];
        const float db = float(block[3 * i + 2]) - mean[2];
        m.rr += dr * dr;
        m.gg += dg * dg;
        m.bb += db * db;
        m.rg += dr * dg;
        m.rb += dr * db;
        m.gb += dg * db;
    }
    return m;
}

// Axis: power iteration from the range vector; a vanishing image keeps the previous axis.
void principal_axis(const Covariance& m, const int range[3], float axis[3])
{
    float ar = float(range[0]), ag = float(range[1]), ab = float(range[2]);
    for (int step = 0; step < kBc1PowerIterations; ++step) {
        const float nr = (m.rr * ar + m.rg * ag) + m.rb * ab;
        const float ng = (m.rg * ar + m.gg * ag) + m.gb * ab;
        const float nb = (m.rb * ar + m.gb * ag) + m.bb * ab;
        const float len = std::sqrt((nr * nr + ng * ng) + nb * nb);
        if (len < kMinAxisLength)
            break;
        const float r = 1.0f / len;
        ar = nr * r;
        ag = ng * r;
        ab = nb * r;
    }
    axis[0] = ar;
    axis[1] = ag;
    axis[2] = ab;
}

// Extremes: the texels of the lowest and highest projection; strict tests keep the lowest
// texel number on ties.
void extremes(const uint8_t* block, const float mean[3], const float axis[3], int& low_texel, int& high_texel)
{
    float lowest = 1e30f, highest = -1e30f;
    low_texel = 0;
    high_texel = 0;
    for (int i = 0; i < kBlockTexels; ++i) {
        const float dr = float(block[3 * i + 0]) - mean[0];
        const float dg = float(block[3 * i + 1]) - mean[1];
        const float db = float(block[3 * i + 2]) - mean[2];
        const float p = (dr * axis[0] + dg * axis[1]) + db * axis[2];
        if (p < lowest) {
            lowest = p;
            low_texel = i;
        }
        if (p > highest) {
            highest = p;
            high_texel = i;
        }
    }
}

// Palette: the four-colour mode's entries, as a decoder expands them.
void palette(uint16_t color0, uint16_t color1, int entries[4][3])
{
    entries[0][0] = expand5(rgb565_red(color0));
    entries[0][1] = expand6(rgb565_green(color0));
    entries[0][2] = expand5(rgb565_blue(color0));
    entries[1][0] = expand5(rgb565_red(color1));
    entries[1][1] = expand6(rgb565_green(color1));
    entries[1][2] = expand5(rgb565_blue(color1));
    for (int c = 0; c < 3; ++c) {
        entries[2][c] = bc1_third(entries[0][c], entries[1][c]);
        entries[3][c] = bc1_third(entries[1][c], entries[0][c]);
    }
}

// Index search: each texel's nearest entry, the lowest index on equal distances.
uint32_t index_search(const uint8_t* block, const int entries[4][3])
{
    uint32_t indices = 0;
    for (int i = 0; i < kBlockTexels; ++i) {
        int best = 0, best_dist = 0;
        for (int k = 0; k < 4; ++k) {
            int dist = 0;
            for (int c = 0; c < 3; ++c) {
                const int d = int(block[3 * i + c]) - entries[k][c];
                dist += d * d;
            }
            if (k == 0 || dist < best_dist) {
                best_dist = dist;
                best = k;
            }
        }
        indices |= uint32_t(best) << (2 * i);
    }
    return indices;
}

void store(uint8_t* out, uint16_t color0, uint16_t color1, uint32_t indices)
{
    out[0] = uint8_t(color0);
    out[1] = uint8_t(color0 >> 8);
    out[2] = uint8_t(color1);
    out[3] = uint8_t(color1 >> 8);
    out[4] = uint8_t(indices);
    out[5] = uint8_t(indices >> 8);
    out[6] = uint8_t(indices >> 16);
    out[7] = uint8_t(indices >> 24);
}

} // namespace

void encode_bc1_block(const uint8_t* block, uint8_t* out, int32_t solid_threshold)
{
    const Bc1Statistics s = statistics(block);
    if (s.largest <= solid_threshold) {
        const uint16_t color = solid_color(s);
        store(out, color, color, 0);
        return;
    }

    float axis[3];
    principal_axis(covariance_sums(block, s.mean), s.range, axis);
    int low_texel, high_texel;
    extremes(block, s.mean, axis, low_texel, high_texel);

    // Endpoints: the larger RGB565 colour first (four-colour mode); one colour needs no indices.
    const uint8_t* h = block + 3 * high_texel;
    const uint8_t* l = block + 3 * low_texel;
    const uint16_t ch = pack_rgb565(h[0], h[1], h[2]);
    const uint16_t cl = pack_rgb565(l[0], l[1], l[2]);
    const uint16_t color0 = ch > cl ? ch : cl;
    const uint16_t color1 = ch > cl ? cl : ch;
    if (color0 == color1) {
        store(out, color0, color1, 0);
        return;
    }
    int entries[4][3];
    palette(color0, color1, entries);
    store(out, color0, color1, index_search(block, entries));
}

} // namespace bcforge

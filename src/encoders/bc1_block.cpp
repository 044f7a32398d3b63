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

void write_bc1(uint8_t* out, uint16_t color0, uint16_t color1, uint32_t indices)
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
    float mean[3];
    int range[3];
    for (int c = 0; c < 3; ++c) {
        mean[c] = sum[c] * 0.0625f;
        range[c] = hi[c] - lo[c];
    }
    int largest = range[0];
    largest = range[1] > largest ? range[1] : largest;
    largest = range[2] > largest ? range[2] : largest;

    if (largest <= solid_threshold) {
        int v[3];
        for (int c = 0; c < 3; ++c)
            v[c] = int(mean[c] + 0.5f);  // (sum + 8) / 16, the mean rounded half up
        const uint16_t color = pack_rgb565(v[0], v[1], v[2]);
        write_bc1(out, color, color, 0);
        return;
    }

    // Covariance sums, texel order 0..15, not divided by the texel count.
    float rr = 0.0f, gg = 0.0f, bb = 0.0f, rg = 0.0f, rb = 0.0f, gb = 0.0f;
    for (int i = 0; i < kBlockTexels; ++i) {
        const float dr = float(block[3 * i + 0]) - mean[0];
        const float dg = float(block[3 * i + 1]) - mean[1];
        const float db = float(block[3 * i + 2]) - mean[2];
        rr += dr * dr;
        gg += dg * dg;
        bb += db * db;
        rg += dr * dg;
        rb += dr * db;
        gb += dg * db;
    }

    // Power iteration from the range vector; a vanishing image keeps the previous axis.
    float ar = float(range[0]), ag = float(range[1]), ab = float(range[2]);
    for (int step = 0; step < kBc1PowerIterations; ++step) {
        const float nr = (rr * ar + rg * ag) + rb * ab;
        const float ng = (rg * ar + gg * ag) + gb * ab;
        const float nb = (rb * ar + gb * ag) + bb * ab;
        const float len = std::sqrt((nr * nr + ng * ng) + nb * nb);
        if (len < kMinAxisLength)
            break;
        const float r = 1.0f / len;
        ar = nr * r;
        ag = ng * r;
        ab = nb * r;
    }

    // Extreme projections; strict tests keep the lowest texel number on ties.
    float lowest = 1e30f, highest = -1e30f;
    int low_texel = 0, high_texel = 0;
    for (int i = 0; i < kBlockTexels; ++i) {
        const float dr = float(block[3 * i + 0]) - mean[0];
        const float dg = float(block[3 * i + 1]) - mean[1];
        const float db = float(block[3 * i + 2]) - mean[2];
        const float p = (dr * ar + dg * ag) + db * ab;
        if (p < lowest) {
            lowest = p;
            low_texel = i;
        }
        if (p > highest) {
            highest = p;
            high_texel = i;
        }
    }

    const uint8_t* h = block + 3 * high_texel;
    const uint8_t* l = block + 3 * low_texel;
    const uint16_t ch = pack_rgb565(h[0], h[1], h[2]);
    const uint16_t cl = pack_rgb565(l[0], l[1], l[2]);
    const uint16_t color0 = ch > cl ? ch : cl;
    const uint16_t color1 = ch > cl ? cl : ch;
    if (color0 == color1) {
        write_bc1(out, color0, color1, 0);
        return;
    }

    int palette[4][3];
    palette[0][0] = expand5(rgb565_red(color0));
    palette[0][1] = expand6(rgb565_green(color0));
    palette[0][2] = expand5(rgb565_blue(color0));
    palette[1][0] = expand5(rgb565_red(color1));
    palette[1][1] = expand6(rgb565_green(color1));
    palette[1][2] = expand5(rgb565_blue(color1));
    for (int c = 0; c < 3; ++c) {
        palette[2][c] = bc1_third(palette[0][c], palette[1][c]);
        palette[3][c] = bc1_third(palette[1][c], palette[0][c]);
    }

    uint32_t indices = 0;
    for (int i = 0; i < kBlockTexels; ++i) {
        int best = 0, best_dist = 0;
        for (int k = 0; k < 4; ++k) {
            int dist = 0;
            for (int c = 0; c < 3; ++c) {
                const int d = int(block[3 * i + c]) - palette[k][c];
                dist += d * d;
            }
            if (k == 0 || dist < best_dist) {
                best_dist = dist;
                best = k;
            }
        }
        indices |= uint32_t(best) << (2 * i);
    }
    write_bc1(out, color0, color1, indices);
}

} // namespace bcforge

// BC7 mode 6: one subset, RGBA endpoints of 7 bits plus a p-bit each, 4-bit indices.
// The endpoints are the two texels with the lowest and highest projection on the principal
// axis (power iteration on the 4x4 covariance); the four p-bit pairs are tried and the one
// with the least total error (alpha counted double) wins. No endpoint refinement.
//
// All floating point is single precision, one rounding per operation, in exactly the grouping
// written here. 1/len is the correctly rounded quotient followed by one Newton-Raphson step:
// no hardware reciprocal estimate, so every processor produces the same bytes.
#include "encoders.h"

#include "block_formats.h"

#include <cmath>

namespace bcforge {
namespace {

struct Mode6Block {
    int32_t q[2][4];      // 7-bit fields: endpoint, channel
    int32_t p[2];         // p-bits
    uint8_t index[16];
};

static_assert(bc7_mode6_endpoint_bit(1, 3) + kBc7Mode6EndpointBits <= kBc7Mode6P0Bit && kBc7Mode6P1Bit == 64,
              "the fields of the low half end before bit 64");

void pack_mode6(const Mode6Block& b, uint8_t* out)
{
    uint64_t half[2] = {0, 0};  // bits 0-63, 64-127
    const auto put = [&half](int at, uint32_t value) {  // no field crosses bit 64
        half[at / 64] |= uint64_t(value) << (at % 64);
    };
    put(0, 1u << (kBc7Mode6ModeBits - 1));
    for (int c = 0; c < 4; ++c)
        for (int e = 0; e < 2; ++e)
            put(bc7_mode6_endpoint_bit(e, c), uint32_t(b.q[e][c]));
    put(kBc7Mode6P0Bit, uint32_t(b.p[0]));
    put(kBc7Mode6P1Bit, uint32_t(b.p[1]));
    for (int k = 0; k < 16; ++k)
        put(bc7_mode6_index_bit(k), b.index[k]);
    for (int i = 0; i < 8; ++i) {
        out[i] = uint8_t(half[0] >> (8 * i));
        out[8 + i] = uint8_t(half[1] >> (8 * i));
    }
}

// The steps below are those of the batch kernel (lanes/bc7_lanes.h), in the same order.

struct Bc7Statistics {
    float mean[4];    // sum * 0.0625, the sum taken in texel order
    int32_t largest;  // of the red, green and blue ranges and twice the alpha range
};

// Statistics: channel minima, maxima and float sums over the texels in order.
Bc7Statistics statistics(const uint8_t* block)
{
    int32_t lo[4] = {255, 255, 255, 255};
    int32_t hi[4] = {0, 0, 0, 0};
    float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 16; ++k) {
        for (int c = 0; c < 4; ++c) {
            const int32_t v = block[4 * k + c];
            lo[c] = v < lo[c] ? v : lo[c];
            hi[c] = v > hi[c] ? v : hi[c];
            sum[c] += float(v);
        }
    }
    Bc7Statistics s;
    s.largest = 2 * (hi[3] - lo[3]);
    for (int c = 0; c < 3; ++c)
        s.largest = hi[c] - lo[c] > s.largest ? hi[c] - lo[c] : s.largest;
    for (int c = 0; c < 4; ++c)
        s.mean[c] = sum[c] * 0.0625f;
    return s;
}

// Solid block: alpha keeps its rounded mean exactly; the colour channels share alpha's p-bit.
Mode6Block solid_block(const float mean[4])
{
    Mode6Block b{};
    int32_t m[4];
    for (int c = 0; c < 4; ++c)
        m[c] = int32_t(mean[c] + 0.5f);
    for (int c = 0; c < 4; ++c)
        b.q[0][c] = b.q[1][c] = m[c] >> 1;
    b.p[0] = b.p[1] = m[3] & 1;
    return b;
}

struct Covariance {
    float m[4][4];
};

// Covariance: all 16 entries over the deviations, texel by texel, not divided by the count.
// (Returned by value, so the compiler keeps the sums in registers: filled through a pointer,
// the matrix stayed in memory and the encoder ran 15% slower.)
Covariance covariance(const uint8_t* block, const float mean[4])
{
    Covariance cov{};
    for (int k = 0; k < 16; ++k) {
        float d[4];
        for (int c = 0; c < 4; ++c)
            d[c] = float(block[4 * k + c]) - mean[c];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                cov.m[i][j] += d[i] * d[j];
    }
    return cov;
}

// Axis: power iteration from (1, 1, 1, 1); the pairing (0 + 2) + (1 + 3) is fixed, as is the
// length sum's.
void principal_axis(const Covariance& c, float v[4])
{
    for (int i = 0; i < 4; ++i)
        v[i] = 1.0f;
    for (int step = 0; step < kBc7PowerIterations; ++step) {
        float w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = (c.m[i][0] * v[0] + c.m[i][2] * v[2]) + (c.m[i][1] * v[1] + c.m[i][3] * v[3]);
        const float len = std::sqrt((w[3] * w[3] + w[2] * w[2]) + (w[1] * w[1] + w[0] * w[0]));
        if (!(len >= kMinAxisLength))
            break;
        const float r = 1.0f / len;
        const float f = (r + r) - ((r * r) * len);
        for (int i = 0; i < 4; ++i)
            v[i] = f * w[i];
    }
}

// Extremes: the texels of the lowest and highest projection; strict tests keep the lowest
// texel number on ties.
void extremes(const uint8_t* block, const float mean[4], const float v[4], int& low_texel, int& high_texel)
{
    float lowest = 1e30f, highest = -1e30f;
    low_texel = 0;
    high_texel = 0;
    for (int k = 0; k < 16; ++k) {
        float t[4];
        for (int c = 0; c < 4; ++c)
            t[c] = (float(block[4 * k + c]) - mean[c]) * v[c];
        const float proj = (t[0] + t[2]) + (t[1] + t[3]);
        if (proj < lowest) {
            lowest = proj;
            low_texel = k;
        }
        if (proj > highest) {
            highest = proj;
            high_texel = k;
        }
    }
}

// Candidate (p0, p1): both endpoints quantised with their p-bits, every texel's nearest index
// (alpha error counted double, the lowest index on equal errors); returns the total error.
uint64_t candidate(const uint8_t* block, const uint8_t* const ends[2], int p0, int p1, Mode6Block& cand)
{
    cand.p[0] = p0;
    cand.p[1] = p1;
    int32_t e[2][4];
    for (int n = 0; n < 2; ++n) {
        for (int c = 0; c < 4; ++c) {
            int32_t q = (int32_t(ends[n][c]) + 1 - cand.p[n]) >> 1;
            q = q > 127 ? 127 : q;  // only 255 with p-bit 0 reaches 128
            cand.q[n][c] = q;
            e[n][c] = (q << 1) | cand.p[n];
        }
    }
    int32_t palette[16][4];
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 4; ++c)
            palette[i][c] = bc7_interpolate(e[0][c], e[1][c], kBc7Weights4[i]);

    uint64_t total = 0;
    for (int k = 0; k < 16; ++k) {
        const uint8_t* t = block + 4 * k;
        uint32_t best_err = ~uint32_t(0);
        int best_index = 0;
        for (int i = 0; i < 16; ++i) {
            const int32_t dr = int32_t(t[0]) - palette[i][0];
            const int32_t dg = int32_t(t[1]) - palette[i][1];
            const int32_t db = int32_t(t[2]) - palette[i][2];
            const int32_t da = int32_t(t[3]) - palette[i][3];
            const uint32_t err = uint32_t(dr * dr + dg * dg + db * db + 2 * da * da);
            if (err < best_err) {
                best_err = err;
                best_index = i;
            }
        }
        cand.index[k] = uint8_t(best_index);
        total += best_err;
    }
    return total;
}

// Anchor rule: texel 0's index has only 3 bits; mirror the block when it would need the fourth.
void anchor_rule(Mode6Block& b)
{
    if (b.index[0] < 8)
        return;
    for (int c = 0; c < 4; ++c) {
        const int32_t q = b.q[0][c];
        b.q[0][c] = b.q[1][c];
        b.q[1][c] = q;
    }
    const int32_t p = b.p[0];
    b.p[0] = b.p[1];
    b.p[1] = p;
    for (int k = 0; k < 16; ++k)
        b.index[k] = uint8_t(15 - b.index[k]);
}

} // namespace

void encode_bc7_block(const uint8_t* block, uint8_t* out, int32_t solid_threshold)
{
    const Bc7Statistics s = statistics(block);
    if (s.largest <= solid_threshold) {
        pack_mode6(solid_block(s.mean), out);
        return;
    }

    float v[4];
    principal_axis(covariance(block, s.mean), v);
    int low_texel, high_texel;
    extremes(block, s.mean, v, low_texel, high_texel);

    // Candidates: the p-bit pairs in the order (0,0) (0,1) (1,0) (1,1); the earliest wins a tie.
    const uint8_t* const ends[2] = {block + 4 * low_texel, block + 4 * high_texel};
    Mode6Block best{};
    uint64_t best_total = ~uint64_t(0);
    for (int pair = 0; pair < 4; ++pair) {
        Mode6Block cand;
        const uint64_t total = candidate(block, ends, pair >> 1, pair & 1, cand);
        if (total < best_total) {
            best_total = total;
            best = cand;
        }
    }
    anchor_rule(best);
    pack_mode6(best, out);
}

} // namespace bcforge

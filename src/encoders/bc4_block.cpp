// BC4 (UNORM): the endpoints are the block's maximum and minimum, always in the eight-value
// mode; each value takes the nearest palette entry, the lowest code on equal distances.
// Integer arithmetic only.
#include "encoders.h"

#include "block_formats.h"

namespace bcforge {

void encode_bc4_block(const uint8_t* values, uint8_t* out, int32_t solid_threshold)
{
    int32_t lo = 255, hi = 0, sum = 0;
    for (int i = 0; i < 16; ++i) {
        const int32_t v = values[i];
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
        sum += v;
    }

    uint64_t codes = 0;
    if (hi - lo <= solid_threshold) {
        const uint8_t mean = uint8_t((sum + 8) >> 4);
        out[0] = mean;
        out[1] = mean;
    } else {
        int32_t palette[8];
        palette[0] = hi;
        palette[1] = lo;
        for (int k = 2; k < 8; ++k)
            palette[k] = bc4_seventh(hi, lo, k);

        for (int i = 0; i < 16; ++i) {
            const int32_t v = values[i];
            int32_t best_dist = 1000, best = 0;
            for (int k = 0; k < 8; ++k) {
                const int32_t d = v > palette[k] ? v - palette[k] : palette[k] - v;
                if (d < best_dist) {
                    best_dist = d;
                    best = k;
                }
            }
            codes |= uint64_t(best) << (3 * i);
        }
        out[0] = uint8_t(hi);
        out[1] = uint8_t(lo);
    }
    for (int b = 0; b < 6; ++b)
        out[2 + b] = uint8_t(codes >> (8 * b));
}

} // namespace bcforge

/*
 * Measures per-channel differences between two RGBA8 buffers and turns their mean squares into
 * decibels; psnr_over averages the chosen channels' errors before psnr takes the logarithm.
 */
#include "metrics.h"

#include <cmath>
#include <limits>

namespace bcforge::tools {

ErrorStats measure_error(const uint8_t* a, const uint8_t* b, size_t count)
{
    ErrorStats s;
    s.texels = count;
    uint64_t squared[4] = {};
    for (size_t i = 0; i < count; ++i) {
        for (int c = 0; c < 4; ++c) {
            const int d = int(a[4 * i + c]) - int(b[4 * i + c]);
            const int e = d < 0 ? -d : d;
            // Sums stay exact integers until the final division; one square is at most 65025.
            squared[c] += uint64_t(e * e);
            if (e > s.max_error[c]) s.max_error[c] = e;
        }
    }
    for (int c = 0; c < 4; ++c) s.mse[c] = count ? double(squared[c]) / double(count) : 0.0;
    return s;
}

double psnr(double mse)
{
    if (mse <= 0.0) return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

double psnr_over(const ErrorStats& stats, unsigned channel_mask)
{
    double sum = 0.0;
    int n = 0;
    for (int c = 0; c < 4; ++c) {
        if (channel_mask & (1u << c)) {
            sum += stats.mse[c];
            ++n;
        }
    }
    // Averaging before the logarithm keeps one exact channel from making the result infinite: MSEs
    // 0 and 2 give 1, about 48.13 dB.
    return psnr(n ? sum / n : 0.0);
}

} // namespace bcforge::tools

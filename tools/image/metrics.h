// Error measures between two RGBA8 images of the same size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bcforge::tools {

struct ErrorStats {
    double mse[4] = {};         // per channel R, G, B, A
    int max_error[4] = {};      // largest absolute difference per channel
    size_t texels = 0;
};

// Compares count texels of 4 bytes each.
ErrorStats measure_error(const uint8_t* a, const uint8_t* b, size_t count);

// Peak signal-to-noise ratio in dB for 8-bit data; infinity for an MSE of 0.
double psnr(double mse);

// PSNR over the channels whose bit is set in channel_mask (bit 0 = R): their mean MSE.
double psnr_over(const ErrorStats& stats, unsigned channel_mask);

} // namespace bcforge::tools

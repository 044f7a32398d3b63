// Fidelity of an encoder's output: its blocks decoded by the tool's decoders and measured with
// the tool's error metrics against the source texels it was given (the project's one set of
// decoders and metrics).
#pragma once

#include <cstdint>

#include "encoders.h"
#include "images.h"

namespace bcforge::bench {

// Error over the channels a format keeps: RGB for BC1, RG for BC5, RGBA for BC7. Sums over
// every image of a content, so a content of several images has one figure.
struct SquaredError {
    double sum = 0;        // squared differences of the compared channels (whole numbers)
    uint64_t samples = 0;  // compared channel values

    // Peak signal-to-noise ratio in dB; infinite when nothing differs.
    double psnr() const;
};

// Decodes blocks (the format's encoding of src) and adds their error against src.
void add_squared_error(BlockFormat format, const Raster& src, const uint8_t* blocks, SquaredError& error);

} // namespace bcforge::bench

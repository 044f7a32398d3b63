// Fidelity of an encoder's output: its blocks decoded by the tool's block decoders (the one
// set of decoders in the project) and compared with the source texels it was given.
#pragma once

#include <cstdint>

#include "encoders.h"
#include "images.h"

namespace bcforge::bench {

struct SquaredError {
    uint64_t sum = 0;      // over every compared channel sample
    uint64_t samples = 0;

    // Peak signal-to-noise ratio in dB against 255; infinite when nothing differs.
    double psnr() const;
};

// Decodes blocks (the format's encoding of src) and adds their error against src: RGB for
// BC1, RG for BC5, RGBA for BC7.
void add_squared_error(BlockFormat format, const Raster& src, const uint8_t* blocks, SquaredError& error);

} // namespace bcforge::bench

#include "quality.h"

#include <cmath>
#include <limits>
#include <vector>

#include "codecs/decode.h"

namespace bcforge::bench {
namespace {

tools::BlockFormat tool_format(BlockFormat format)
{
    switch (format) {
    case BlockFormat::bc1: return tools::BlockFormat::bc1;
    case BlockFormat::bc5: return tools::BlockFormat::bc5;
    case BlockFormat::bc7: return tools::BlockFormat::bc7;
    }
    return tools::BlockFormat::bc1;
}

// The channels a format keeps: what its error is measured on.
int compared_channels(BlockFormat format)
{
    switch (format) {
    case BlockFormat::bc1: return 3;
    case BlockFormat::bc5: return 2;
    case BlockFormat::bc7: return 4;
    }
    return 0;
}

} // namespace

double SquaredError::psnr() const
{
    if (sum == 0)
        return std::numeric_limits<double>::infinity();
    const double mse = double(sum) / double(samples);
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

void add_squared_error(BlockFormat format, const Raster& src, const uint8_t* blocks, SquaredError& error)
{
    // Only whole blocks are encoded; the decoder's image is cut to them.
    const uint32_t width = uint32_t(src.width / 4 * 4);
    const uint32_t height = uint32_t(src.height / 4 * 4);
    std::vector<uint8_t> decoded(size_t(width) * height * 4);
    tools::decode_image_rgba(tool_format(format), blocks, width, height, decoded.data());

    const int channels = compared_channels(format);
    uint64_t sum = 0;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* s = &src.texels[size_t(y) * size_t(src.width) * size_t(src.texel_bytes)];
        const uint8_t* d = &decoded[size_t(y) * width * 4];
        for (uint32_t x = 0; x < width; ++x, s += src.texel_bytes, d += 4)
            for (int c = 0; c < channels; ++c) {
                const int diff = int(d[c]) - int(s[c]);
                sum += uint64_t(diff * diff);
            }
    }
    error.sum += sum;
    error.samples += uint64_t(width) * height * uint64_t(channels);
}

} // namespace bcforge::bench

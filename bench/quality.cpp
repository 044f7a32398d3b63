/*
 * Scores encoded blocks by decoding them to RGBA and adding their squared differences from the
 * cropped source to a running total, which psnr() later divides by the number of samples.
 */
#include "quality.h"

#include <vector>

#include "codecs/decode.h"
#include "image/metrics.h"

namespace bcforge::bench {

double SquaredError::psnr() const { return tools::psnr(samples ? sum / double(samples) : 0.0); }

void add_squared_error(BlockFormat format, const Raster& src, const uint8_t* blocks, SquaredError& error)
{
    // Only whole blocks are encoded: both images are cut to them.
    const Raster source = convert_texels(crop(src, src.width / 4 * 4, src.height / 4 * 4), 4);
    std::vector<uint8_t> decoded(source.texels.size());
    tools::decode_image_rgba(format, blocks, uint32_t(source.width), uint32_t(source.height), decoded.data());

    const size_t texels = size_t(source.pixels());
    const tools::ErrorStats stats = tools::measure_error(decoded.data(), source.texels.data(), texels);
    const unsigned kept = tools::format_info(format).channels;
    for (int c = 0; c < 4; ++c) {
        if (!(kept & (1u << c))) continue;
        // A mean times its texel count is a sum again, so images of different sizes weigh by their
        // texels.
        error.sum += stats.mse[c] * double(texels);
        error.samples += uint64_t(texels);
    }
}

} // namespace bcforge::bench

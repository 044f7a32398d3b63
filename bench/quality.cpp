#include "quality.h"

#include <vector>

#include "codecs/decode.h"
#include "image/metrics.h"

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

// How many leading channels (R, G, B, A) the format keeps.
int kept_channels(BlockFormat format)
{
    switch (format) {
    case BlockFormat::bc1: return 3;
    case BlockFormat::bc5: return 2;
    case BlockFormat::bc7: return 4;
    }
    return 0;
}

} // namespace

double SquaredError::psnr() const { return tools::psnr(samples ? sum / double(samples) : 0.0); }

void add_squared_error(BlockFormat format, const Raster& src, const uint8_t* blocks, SquaredError& error)
{
    // Only whole blocks are encoded: both images are cut to them.
    const Raster source = convert_texels(crop(src, src.width / 4 * 4, src.height / 4 * 4), 4);
    std::vector<uint8_t> decoded(source.texels.size());
    tools::decode_image_rgba(tool_format(format), blocks, uint32_t(source.width), uint32_t(source.height),
                             decoded.data());

    const size_t texels = size_t(source.pixels());
    const tools::ErrorStats stats = tools::measure_error(decoded.data(), source.texels.data(), texels);
    for (int c = 0; c < kept_channels(format); ++c)
        error.sum += stats.mse[c] * double(texels);
    error.samples += uint64_t(texels) * uint64_t(kept_channels(format));
}

} // namespace bcforge::bench

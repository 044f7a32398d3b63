#include "quality.h"

#include <cmath>
#include <limits>

#include "encoders/block_formats.h"

#ifdef BCFORGE_BENCH_HAVE_DECODERS
#include "codecs/decode.h"
#endif

namespace bcforge::bench {

double SquaredError::psnr() const
{
    if (sum == 0)
        return std::numeric_limits<double>::infinity();
    const double mse = double(sum) / double(samples);
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

#ifdef BCFORGE_BENCH_HAVE_DECODERS
namespace {

using DecodeBlockFn = void (*)(const uint8_t* block, uint8_t* texels);

// DecodedChannels: texel size of the decoder's output; Compared: leading channels compared.
template <DecodeBlockFn Decode, int DecodedChannels, int Compared, int BlockBytes>
void add_error(const Raster& src, const uint8_t* blocks, SquaredError& error)
{
    const int32_t block_cols = src.width / 4;
    const int32_t block_rows = src.height / 4;
    uint8_t decoded[16 * DecodedChannels];
    for (int32_t row = 0; row < block_rows; ++row) {
        for (int32_t col = 0; col < block_cols; ++col, blocks += BlockBytes) {
            Decode(blocks, decoded);
            for (int k = 0; k < 16; ++k) {
                const int32_t x = 4 * col + k % 4;
                const int32_t y = 4 * row + k / 4;
                const uint8_t* s = &src.texels[(size_t(y) * size_t(src.width) + size_t(x)) * size_t(src.texel_bytes)];
                for (int c = 0; c < Compared; ++c) {
                    const int d = int(decoded[k * DecodedChannels + c]) - int(s[c]);
                    error.sum += uint64_t(d * d);
                }
            }
        }
    }
    error.samples += uint64_t(block_cols) * uint64_t(block_rows) * 16u * Compared;
}

} // namespace

bool decoders_available() { return true; }

void add_squared_error(BlockFormat format, const Raster& src, const uint8_t* blocks, SquaredError& error)
{
    using namespace bcforge::tools;
    switch (format) {
    case BlockFormat::bc1: add_error<decode_bc1_block, 4, 3, kBc1BlockBytes>(src, blocks, error); break;
    case BlockFormat::bc5: add_error<decode_bc5_block, 2, 2, kBc5BlockBytes>(src, blocks, error); break;
    case BlockFormat::bc7: add_error<decode_bc7_block, 4, 4, kBc7BlockBytes>(src, blocks, error); break;
    }
}

#else

bool decoders_available() { return false; }

void add_squared_error(BlockFormat, const Raster&, const uint8_t*, SquaredError&) {}

#endif

} // namespace bcforge::bench

// The texel helper of the WebAssembly module: JavaScript hands over what it has (RGBA from a
// canvas or ImageData, or RGB), the encoders take RGB8 (BC1, BC5) or RGBA8 (BC7) in whole 4x4
// blocks. One pass converts the channels and, when asked, pads the image to whole blocks by
// repeating its last column and row.
#include <cstddef>
#include <cstdint>

namespace {

// Texel (x, y) of dst is texel (min(x, width - 1), min(y, height - 1)) of src: its first
// channels, then an opaque alpha where dst has four channels and src three.
template <int SrcChannels, int DstChannels>
void convert(const uint8_t* src, int32_t width, int32_t height, uint8_t* dst, int32_t dst_width, int32_t dst_height)
{
    for (int32_t y = 0; y < dst_height; ++y) {
        const uint8_t* row = src + ptrdiff_t(y < height ? y : height - 1) * width * SrcChannels;
        uint8_t* out = dst + ptrdiff_t(y) * dst_width * DstChannels;
        for (int32_t x = 0; x < dst_width; ++x) {
            const uint8_t* t = row + ptrdiff_t(x < width ? x : width - 1) * SrcChannels;
            for (int c = 0; c < DstChannels; ++c)
                out[c] = c < SrcChannels ? t[c] : uint8_t(255);
            out += DstChannels;
        }
    }
}

} // namespace

// src: width x height texels of src_channels (3 or 4) bytes, tightly packed; dst: dst_width x
// dst_height texels of dst_channels (3 or 4) bytes, each side at least src's. Returns 0, or -1
// (nothing written) for other channel counts or sizes.
extern "C" __attribute__((used)) int32_t bcforge_convert_texels(const uint8_t* src, int32_t width, int32_t height,
                                                                int32_t src_channels, uint8_t* dst, int32_t dst_width,
                                                                int32_t dst_height, int32_t dst_channels)
{
    if (width <= 0 || height <= 0 || dst_width < width || dst_height < height)
        return -1;
    const int32_t kind = src_channels * 10 + dst_channels;
    switch (kind) {
    case 33: convert<3, 3>(src, width, height, dst, dst_width, dst_height); return 0;
    case 34: convert<3, 4>(src, width, height, dst, dst_width, dst_height); return 0;
    case 43: convert<4, 3>(src, width, height, dst, dst_width, dst_height); return 0;
    case 44: convert<4, 4>(src, width, height, dst, dst_width, dst_height); return 0;
    default: return -1;
    }
}

/*
 * Copies an image's texels into a tightly packed buffer of whole 4x4 blocks, clamping coordinates
 * to the last row and column: a 5x3 image becomes 8x4, columns 5 to 7 repeating column 4.
 */
#include "image_ops.h"

#include <algorithm>

namespace bcforge::tools {

std::vector<uint8_t> padded_texels(const Image& img, int channels)
{
    const uint32_t w = (img.width + 3) / 4 * 4, h = (img.height + 3) / 4 * 4;
    std::vector<uint8_t> out(size_t(w) * h * size_t(channels));
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = img.rgba.data() + size_t(std::min(y, img.height - 1)) * img.width * 4;
        uint8_t* dst = out.data() + size_t(y) * w * size_t(channels);
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* t = row + size_t(std::min(x, img.width - 1)) * 4;
            for (int c = 0; c < channels; ++c) dst[size_t(x) * channels + c] = t[c];
        }
    }
    return out;
}

} // namespace bcforge::tools

/*
 * Lays RGBA8 images out as padded texel buffers, and derives a normal's blue and a picture of
 * errors. padded_texels picks each source row and pad_row repeats its last texel, so both
 * directions extend the edges. error_heat_map reduces a texel to its largest error, which
 * heat_colour blends between two colour stops. rebuild_normal_z alone changes its image in place.
 */
#include "image_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace bcforge::tools {

std::vector<uint8_t> padded_texels(const Image& img, int channels)
{
    // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
    const uint32_t w = (img.width + 3) / 4 * 4, h = (img.height + 3) / 4 * 4;
    std::vector<uint8_t> out(size_t(w) * h * size_t(channels));
    for (uint32_t y = 0; y < h; ++y)
        pad_row(img.rgba.data() + size_t(std::min(y, img.height - 1)) * img.width * 4, img.width, w, channels,
                out.data() + size_t(y) * w * size_t(channels));
    return out;
}

void pad_row(const uint8_t* rgba, uint32_t width, uint32_t padded_width, int channels, uint8_t* out)
{
    if (channels == 4) {
        std::memcpy(out, rgba, size_t(width) * 4);
    } else {
        // Four bytes a texel, the fourth overwritten by the next texel: about 3x faster than three
        // single bytes, which BC1 and BC5 feel beside their encoders.
        uint32_t x = 0;
        for (; x + 1 < width; ++x) std::memcpy(out + size_t(x) * 3, rgba + size_t(x) * 4, 4);
        // The last texel copies three bytes: a fourth could land past the end of the buffer when
        // no padding follows.
        std::memcpy(out + size_t(x) * 3, rgba + size_t(x) * 4, 3);
    }
    const uint8_t* last = rgba + size_t(width - 1) * 4;
    for (uint32_t x = width; x < padded_width; ++x)
        for (int c = 0; c < channels; ++c) out[size_t(x) * size_t(channels) + size_t(c)] = last[c];
}

void rebuild_normal_z(Image& img)
{
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        const double x = img.rgba[i] / 255.0 * 2.0 - 1.0, y = img.rgba[i + 1] / 255.0 * 2.0 - 1.0;
        const double z = std::sqrt(std::max(0.0, 1.0 - x * x - y * y));
        // z is 0 to 1, so blue is 128 to 255: z = 0 gives 127.5, which lround takes to 128.
        img.rgba[i + 2] = uint8_t(std::lround((z + 1.0) / 2.0 * 255.0));
    }
}

void heat_colour(int error, uint8_t* rgb)
{
    static const int kStops[6] = {0, 4, 8, 16, 32, 64};
    static const uint8_t kColours[6][3] = {{0, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    // Returning here also keeps the search below from running past the last stop.
    if (error >= kStops[5]) {
        std::copy(kColours[5], kColours[5] + 3, rgb);
        return;
    }
    int s = 0;
    while (error >= kStops[s + 1]) ++s;
    // Error 6 falls between stops 4 and 8: span 4, t 2, giving (0, 128, 128).
    const int span = kStops[s + 1] - kStops[s], t = error - kStops[s];
    for (int c = 0; c < 3; ++c)
        rgb[c] = uint8_t((kColours[s][c] * (span - t) + kColours[s + 1][c] * t + span / 2) / span);
}

std::vector<uint8_t> error_heat_map(const Image& original, const Image& decoded, unsigned channel_mask)
{
    const size_t count = size_t(original.width) * original.height;
    std::vector<uint8_t> heat(count * 3);
    for (size_t i = 0; i < count; ++i) {
        int e = 0;
        for (size_t c = 0; c < 4; ++c)
            if (channel_mask & (1u << c))
                e = std::max(e, std::abs(int(original.rgba[4 * i + c]) - int(decoded.rgba[4 * i + c])));
        heat_colour(e, &heat[3 * i]);
    }
    return heat;
}

} // namespace bcforge::tools

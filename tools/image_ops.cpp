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

namespace {

// Source texels covered by destination texel d when n texels shrink to m, with their
// weights: texel i spans [i * m, (i + 1) * m), the destination [d * n, (d + 1) * n); the
// weights sum to n.
struct Footprint {
    uint32_t first = 0;
    int count = 0;
    uint32_t weight[3] = {};
};

Footprint footprint(uint32_t d, uint32_t n, uint32_t m)
{
    Footprint f;
    const uint64_t lo = uint64_t(d) * n, hi = lo + n;
    f.first = uint32_t(lo / m);
    for (uint64_t i = f.first; i * m < hi && f.count < 3; ++i) {
        const uint64_t a = std::max(lo, i * m), b = std::min(hi, (i + 1) * m);
        f.weight[f.count++] = uint32_t(b - a);
    }
    return f;
}

} // namespace

Image half_size(const Image& img)
{
    Image out;
    out.width = std::max(1u, img.width / 2);
    out.height = std::max(1u, img.height / 2);
    out.has_alpha = img.has_alpha;
    out.rgba.resize(size_t(out.width) * out.height * 4);
    const uint64_t total = uint64_t(img.width) * img.height;
    for (uint32_t y = 0; y < out.height; ++y) {
        const Footprint fy = footprint(y, img.height, out.height);
        for (uint32_t x = 0; x < out.width; ++x) {
            const Footprint fx = footprint(x, img.width, out.width);
            uint64_t sum[4] = {};
            for (int j = 0; j < fy.count; ++j) {
                const uint8_t* row = img.rgba.data() + size_t(fy.first + uint32_t(j)) * img.width * 4;
                for (int i = 0; i < fx.count; ++i) {
                    const uint8_t* t = row + size_t(fx.first + uint32_t(i)) * 4;
                    const uint64_t w = uint64_t(fx.weight[i]) * fy.weight[j];
                    for (int c = 0; c < 4; ++c) sum[c] += w * t[c];
                }
            }
            uint8_t* dst = out.rgba.data() + (size_t(y) * out.width + x) * 4;
            for (int c = 0; c < 4; ++c) dst[c] = uint8_t((sum[c] + total / 2) / total);
        }
    }
    return out;
}

} // namespace bcforge::tools

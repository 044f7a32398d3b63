// The first filter of the tool, unchanged but for its names (see reference_mip_chain.h).
#include "reference_mip_chain.h"

#include <algorithm>
#include <cmath>

namespace bcforge_test {

using namespace bcforge::tools;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kKaiserRadius = 3.0;  // in texels of the level being made
constexpr double kKaiserBeta = 4.0;

struct Tap {
    uint32_t index;
    float weight;
};

// Taps of every destination texel along one axis: taps[offsets[d] .. offsets[d + 1]).
struct AxisTaps {
    std::vector<uint32_t> offsets;
    std::vector<Tap> taps;
};

// Reflection about the edge texels (..., 2, 1, 0, 1, 2, ...): keeps the symmetry of the
// image at its borders, so a pattern at the sampling frequency still averages out there.
uint32_t mirror(int64_t i, uint32_t n)
{
    if (n == 1) return 0;
    const int64_t period = 2 * (int64_t(n) - 1);
    i %= period;
    if (i < 0) i += period;
    return uint32_t(i < int64_t(n) ? i : period - i);
}

double bessel_i0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50 && term > 1e-17 * sum; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

double kaiser(double t)
{
    const double sinc = t == 0.0 ? 1.0 : std::sin(kPi * t) / (kPi * t);
    const double r = t / kKaiserRadius;
    return sinc * bessel_i0(kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / bessel_i0(kKaiserBeta);
}

// slot[i]: where source texel i already sits among the destination texel's taps, or -1.
void add_taps(AxisTaps& axis, std::vector<std::pair<int64_t, double>>& raw, uint32_t n, std::vector<int64_t>& slot)
{
    double total = 0.0;
    for (const auto& t : raw) total += t.second;
    // Taps that mirror onto one texel are merged, so each texel is read once.
    const size_t first = axis.taps.size();
    for (const auto& t : raw) {
        const uint32_t index = mirror(t.first, n);
        if (slot[index] < 0) {
            slot[index] = int64_t(axis.taps.size());
            axis.taps.push_back({index, float(t.second / total)});
        } else {
            Tap& tap = axis.taps[size_t(slot[index])];
            tap.weight = float(double(tap.weight) + t.second / total);
        }
    }
    for (size_t k = first; k < axis.taps.size(); ++k) slot[axis.taps[k].index] = -1;
    axis.offsets.push_back(uint32_t(axis.taps.size()));
    raw.clear();
}

// n source texels to m, m <= n.
AxisTaps axis_taps(uint32_t n, uint32_t m, MipFilter filter)
{
    AxisTaps axis;
    axis.offsets.push_back(0);
    std::vector<std::pair<int64_t, double>> raw;
    std::vector<int64_t> slot(n, -1);
    for (uint32_t d = 0; d < m; ++d) {
        if (filter == MipFilter::box) {
            // Source texel i spans [i m, (i + 1) m), destination d spans [d n, (d + 1) n).
            const uint64_t lo = uint64_t(d) * n, hi = lo + n;
            for (uint64_t i = lo / m; i * m < hi; ++i) {
                const uint64_t a = std::max(lo, i * m), b = std::min(hi, (i + 1) * m);
                if (b > a) raw.push_back({int64_t(i), double(b - a)});
            }
        } else {
            const double scale = double(n) / double(m), centre = (d + 0.5) * scale;
            const double reach = kKaiserRadius * scale;
            for (int64_t i = int64_t(std::floor(centre - reach)); double(i) <= centre + reach; ++i) {
                const double t = (double(i) + 0.5 - centre) / scale;
                if (std::fabs(t) < kKaiserRadius) raw.push_back({i, kaiser(t)});
            }
        }
        add_taps(axis, raw, n, slot);
    }
    return axis;
}

// Four float channels per texel, row-major.
using Plane = std::vector<float>;

Plane resample(const Plane& src, uint32_t w, uint32_t h, uint32_t mw, uint32_t mh, MipFilter filter)
{
    const AxisTaps tx = axis_taps(w, mw, filter), ty = axis_taps(h, mh, filter);
    // A team only where there is work for one: small levels would spend longer starting it.
    const bool team = uint64_t(w) * h > (1u << 16);
    Plane rows(size_t(mw) * h * 4);
#pragma omp parallel for schedule(static) if (team)
    for (int64_t y = 0; y < int64_t(h); ++y) {
        const float* in = src.data() + size_t(y) * w * 4;
        float* out = rows.data() + size_t(y) * mw * 4;
        for (uint32_t x = 0; x < mw; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (uint32_t k = tx.offsets[x]; k < tx.offsets[x + 1]; ++k) {
                const float* t = in + size_t(tx.taps[k].index) * 4;
                for (int c = 0; c < 4; ++c) sum[c] += tx.taps[k].weight * t[c];
            }
            std::copy(sum, sum + 4, out + size_t(x) * 4);
        }
    }
    Plane out(size_t(mw) * mh * 4, 0.0f);
#pragma omp parallel for schedule(static) if (team)
    for (int64_t y = 0; y < int64_t(mh); ++y) {
        float* dst = out.data() + size_t(y) * mw * 4;
        for (uint32_t k = ty.offsets[size_t(y)]; k < ty.offsets[size_t(y) + 1]; ++k) {
            const float* in = rows.data() + size_t(ty.taps[k].index) * mw * 4;
            const float weight = ty.taps[k].weight;
            for (size_t i = 0; i < size_t(mw) * 4; ++i) dst[i] += weight * in[i];
        }
    }
    return out;
}

void normalise(float* v)
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 1e-6f) {
        for (int c = 0; c < 3; ++c) v[c] /= length;
    } else {
        v[0] = v[1] = 0.0f;
        v[2] = 1.0f;
    }
}

// The texels as the filter sees them: linear light, premultiplied, or unit normals.
Plane to_plane(const Image& img, const MipSettings& s)
{
    const size_t count = size_t(img.width) * img.height;
    Plane p(count * 4);
    bool any_blue = false;
    for (size_t i = 0; i < count && !any_blue; ++i) any_blue = img.rgba[4 * i + 2] != 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* t = img.rgba.data() + 4 * i;
        float* v = p.data() + 4 * i;
        v[3] = t[3] / 255.0f;
        if (s.normal_map) {
            v[0] = t[0] / 127.5f - 1.0f;
            v[1] = t[1] / 127.5f - 1.0f;
            v[2] = any_blue ? t[2] / 127.5f - 1.0f : std::sqrt(std::max(0.0f, 1.0f - v[0] * v[0] - v[1] * v[1]));
            normalise(v);
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            v[c] = s.colour_space == ColourSpace::srgb ? srgb_to_linear(t[c]) : t[c] / 255.0f;
            if (s.alpha_weighted) v[c] *= v[3];
        }
    }
    return p;
}

uint8_t alpha_byte(float alpha, float scale)
{
    return unit_to_byte(alpha * scale);
}

uint8_t coverage_byte(float threshold)
{
    return uint8_t(std::clamp(std::ceil(double(threshold) * 255.0 - 1e-9), 0.0, 255.0));
}

// The alpha scale that gives `target` texels at or above the threshold, or the count nearest
// to it. Coverage only grows with the scale, so a bisection finds where it reaches the target.
float coverage_scale(const Plane& p, uint8_t threshold, uint64_t target)
{
    auto covered = [&](float scale) {
        uint64_t n = 0;
        for (size_t i = 3; i < p.size(); i += 4) n += alpha_byte(p[i], scale) >= threshold;
        return n;
    };
    if (covered(1.0f) == target) return 1.0f;
    // None covered: the largest scale that still keeps every texel below the threshold.
    const uint64_t goal = target == 0 ? 1 : target;
    float lo = 0.0f, hi = 256.0f;  // covered(lo) < goal <= covered(hi)
    if (covered(hi) < goal) return hi;
    for (int i = 0; i < 64 && hi - lo > 1e-6f * hi; ++i) {
        const float mid = 0.5f * (lo + hi);
        (covered(mid) >= goal ? hi : lo) = mid;
    }
    if (target == 0) return lo;
    const uint64_t above = covered(hi), below = covered(lo);
    return above - target <= target - below ? hi : lo;
}

Image to_image(const Plane& p, uint32_t w, uint32_t h, bool has_alpha, const MipSettings& s, float alpha_scale)
{
    Image img;
    img.width = w;
    img.height = h;
    img.has_alpha = has_alpha;
    img.rgba.resize(size_t(w) * h * 4);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        float v[4] = {p[4 * i], p[4 * i + 1], p[4 * i + 2], p[4 * i + 3]};
        uint8_t* t = img.rgba.data() + 4 * i;
        t[3] = alpha_byte(v[3], alpha_scale);
        if (s.normal_map) {
            normalise(v);
            for (int c = 0; c < 3; ++c) t[c] = unit_to_byte(v[c] * 0.5f + 0.5f);
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            if (s.alpha_weighted) v[c] = v[3] > 1e-6f ? v[c] / v[3] : 0.0f;
            t[c] = s.colour_space == ColourSpace::srgb ? linear_to_srgb(v[c]) : unit_to_byte(v[c]);
        }
    }
    return img;
}

} // namespace

std::vector<Image> reference_mip_chain(const Image& img, uint32_t count, const MipSettings& s)
{
    std::vector<Image> chain;
    if (count == 0 || img.width == 0 || img.height == 0) return chain;
    const Plane source = to_plane(img, s);
    chain.push_back(s.normal_map ? to_image(source, img.width, img.height, img.has_alpha, s, 1.0f) : img);
    const bool coverage = s.alpha_coverage > 0.0f;
    const double top_fraction = coverage ? double(covered_texels(img, s.alpha_coverage)) /
                                               (double(img.width) * img.height)
                                         : 0.0;
    for (uint32_t level = 1; level < count; ++level) {
        const uint32_t w = std::max(1u, img.width >> level), h = std::max(1u, img.height >> level);
        const Plane p = resample(source, img.width, img.height, w, h, s.filter);
        float scale = 1.0f;
        if (coverage) {
            const uint64_t target = uint64_t(std::llround(top_fraction * double(w) * h));
            scale = coverage_scale(p, coverage_byte(s.alpha_coverage), target);
        }
        chain.push_back(to_image(p, w, h, img.has_alpha, s, scale));
    }
    return chain;
}

} // namespace bcforge_test

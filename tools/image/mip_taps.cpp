#include "mip_taps.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

namespace bcforge::tools {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kKaiserRadius = 3.0;  // in texels of the level being made
constexpr double kKaiserBeta = 4.0;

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

double kaiser(double t, double i0_beta)
{
    const double sinc = t == 0.0 ? 1.0 : std::sin(kPi * t) / (kPi * t);
    const double r = t / kKaiserRadius;
    return sinc * bessel_i0(kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0_beta;
}

using RawTaps = std::vector<std::pair<int64_t, double>>;  // source position (before mirroring), weight

// The taps of destination texel d of n source texels to m, in the order of position.
void raw_taps(uint32_t n, uint32_t m, MipFilter filter, uint32_t d, double i0_beta, RawTaps& raw)
{
    raw.clear();
    if (filter == MipFilter::box) {
        // Source texel i spans [i m, (i + 1) m), destination d spans [d n, (d + 1) n).
        const uint64_t lo = uint64_t(d) * n, hi = lo + n;
        for (uint64_t i = lo / m; i * m < hi; ++i) {
            const uint64_t a = std::max(lo, i * m), b = std::min(hi, (i + 1) * m);
            if (b > a) raw.push_back({int64_t(i), double(b - a)});
        }
        return;
    }
    const double scale = double(n) / double(m), centre = (d + 0.5) * scale;
    // Enlarging, the kernel keeps its width in source texels: it interpolates between them.
    const double width = std::max(1.0, scale), reach = kKaiserRadius * width;
    // A whole number of source texels per destination texel puts the centre on a texel edge:
    // the taps come in pairs at t and -t, which the window weighs alike, computed once a pair.
    const bool pairs = m <= n && n % m == 0;
    for (int64_t i = int64_t(std::floor(centre - reach)); double(i) <= centre + reach; ++i) {
        const double t = (double(i) + 0.5 - centre) / width;
        if (std::fabs(t) < kKaiserRadius) raw.push_back({i, pairs ? t : kaiser(t, i0_beta)});
    }
    if (pairs)
        for (size_t k = 0, size = raw.size(); k < (size + 1) / 2; ++k)
            raw[k].second = raw[size - 1 - k].second = kaiser(std::fabs(raw[k].second), i0_beta);
}


// The run of destination texel d from its raw taps and their total.
void merge_run(const RawTaps& raw, double total, uint32_t n, std::vector<float>& merged, std::vector<char>& seen,
               uint32_t& first)
{
    uint32_t lo = n, hi = 0;
    for (const auto& t : raw) {
        const uint32_t index = mirror(t.first, n);
        lo = std::min(lo, index);
        hi = std::max(hi, index + 1);
    }
    merged.assign(hi - lo, 0.0f);
    seen.assign(hi - lo, 0);
    for (const auto& t : raw) {
        const uint32_t k = mirror(t.first, n) - lo;
        merged[k] = seen[k] ? float(double(merged[k]) + t.second / total) : float(t.second / total);
        seen[k] = 1;
    }
    first = lo;
}

// Each destination texel's run of weights into the axis: counts, the longest, the weights at
// that stride.
void store_runs(const std::vector<std::vector<float>>& runs, AxisRuns& axis)
{
    const uint32_t m = axis.destination;
    for (uint32_t d = 0; d < m; ++d) {
        axis.count[d] = uint32_t(runs[d].size());
        axis.stride = std::max(axis.stride, axis.count[d]);
    }
    axis.weights.assign(size_t(m) * axis.stride, 0.0f);
    for (uint32_t d = 0; d < m; ++d)
        std::copy(runs[d].begin(), runs[d].end(), axis.weights.begin() + ptrdiff_t(size_t(d) * axis.stride));
}

// Wrapped: the taps of each destination texel as consecutive texels of the extended axis, or
// merged onto one period where they span a whole one.
AxisRuns wrapped_runs(uint32_t n, uint32_t m, MipFilter filter)
{
    const double i0_beta = bessel_i0(kKaiserBeta);
    std::vector<RawTaps> raws(m);
    int64_t overhang = 0;  // the margin: how far the taps not spanning a period reach past either end
    for (uint32_t d = 0; d < m; ++d) {
        raw_taps(n, m, filter, d, i0_beta, raws[d]);
        const RawTaps& raw = raws[d];
        if (raw.back().first - raw.front().first + 1 >= int64_t(n)) continue;
        overhang = std::max({overhang, -raw.front().first, raw.back().first - (int64_t(n) - 1)});
    }
    AxisRuns axis;
    axis.margin = uint32_t(overhang);
    axis.source = n + 2 * axis.margin;
    axis.destination = m;
    axis.first.resize(m);
    axis.count.resize(m);
    std::vector<std::vector<float>> runs(m);
    for (uint32_t d = 0; d < m; ++d) {
        const RawTaps& raw = raws[d];
        double total = 0.0;
        for (const auto& t : raw) total += t.second;
        if (raw.back().first - raw.front().first + 1 < int64_t(n)) {
            axis.first[d] = uint32_t(raw.front().first + overhang);
            for (const auto& t : raw) runs[d].push_back(float(t.second / total));
            continue;
        }
        std::vector<char> seen(n, 0);
        runs[d].assign(n, 0.0f);
        for (const auto& t : raw) {
            const size_t k = size_t(((t.first % int64_t(n)) + int64_t(n)) % int64_t(n));
            runs[d][k] = seen[k] ? float(double(runs[d][k]) + t.second / total) : float(t.second / total);
            seen[k] = 1;
        }
        axis.first[d] = axis.margin;
    }
    store_runs(runs, axis);
    return axis;
}

} // namespace

AxisRuns with_margin(const AxisRuns& runs, uint32_t margin)
{
    assert(margin >= runs.margin);
    AxisRuns out = runs;
    const uint32_t shift = margin - runs.margin;
    out.margin = margin;
    out.source = runs.source + 2 * shift;
    for (uint32_t& first : out.first) first += shift;
    return out;
}

AxisRuns axis_runs(uint32_t n, uint32_t m, MipFilter filter, bool wrap)
{
    if (wrap) return wrapped_runs(n, m, filter);
    AxisRuns axis;
    axis.source = n;
    axis.destination = m;
    axis.first.resize(m);
    axis.count.resize(m);
    const double i0_beta = bessel_i0(kKaiserBeta);
    std::vector<std::vector<float>> runs(m);
    // With a whole number s of source texels per destination texel, destination texel d has the
    // taps of the first one moved by d s, and their total: the weights are computed once, and a
    // run that mirrors nothing is theirs as they are.
    if (n % m == 0) {
        RawTaps raw, base;
        raw_taps(n, m, filter, 0, i0_beta, base);
        double total = 0.0;
        for (const auto& t : base) total += t.second;
        std::vector<float> weights;
        for (const auto& t : base) weights.push_back(float(t.second / total));
        std::vector<char> seen;
        for (uint32_t d = 0; d < m; ++d) {
            const int64_t shift = int64_t(d) * (n / m);
            if (base.front().first + shift >= 0 && base.back().first + shift < int64_t(n)) {
                axis.first[d] = uint32_t(base.front().first + shift);
                runs[d] = weights;
                continue;
            }
            raw = base;
            for (auto& t : raw) t.first += shift;
            merge_run(raw, total, n, runs[d], seen, axis.first[d]);
        }
    } else {
        RawTaps raw;
        std::vector<char> seen;
        for (uint32_t d = 0; d < m; ++d) {
            raw_taps(n, m, filter, d, i0_beta, raw);
            double total = 0.0;
            for (const auto& t : raw) total += t.second;
            merge_run(raw, total, n, runs[d], seen, axis.first[d]);
        }
    }
    store_runs(runs, axis);
    return axis;
}

AxisRuns uniform_runs(const AxisRuns& a)
{
    AxisRuns u = a;
    std::fill(u.weights.begin(), u.weights.end(), 0.0f);
    for (uint32_t d = 0; d < a.destination; ++d) {
        const uint32_t first = std::min(a.first[d], a.source - a.stride);
        u.first[d] = first;
        u.count[d] = a.stride;
        std::copy_n(a.weights.begin() + ptrdiff_t(size_t(d) * a.stride), a.count[d],
                    u.weights.begin() + ptrdiff_t(size_t(d) * a.stride + (a.first[d] - first)));
    }
    return u;
}

} // namespace bcforge::tools

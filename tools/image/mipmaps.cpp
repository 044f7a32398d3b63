#include "mipmaps.h"

#include "mip_rows.h"
#include "mip_taps.h"
#include "openmp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>

namespace bcforge::tools {
namespace {

// Images of more texels than this are filtered by a team; smaller ones would spend longer
// starting it than filtering.
constexpr uint64_t kTeamTexels = uint64_t(1) << 16;
// Source rows go through the filter a band at a time; the levels keep about two bands of them
// filtered across, 16 bytes a texel of the image's width for all levels together. A band is
// the rows of about kCacheBandBytes filtered across (still in cache when the levels take
// them), or kGroupsPerThread groups of rows for every thread of the team (fewer times the team
// waits for its slowest thread), but the rows of a band filtered across never take more than
// kMostBandBytes or 1 / kMaxBandShare of the decoded image's bytes, whichever is more.
constexpr uint64_t kCacheBandBytes = uint64_t(256) << 10;
constexpr uint32_t kGroupsPerThread = 4;
constexpr uint64_t kMostBandBytes = uint64_t(16) << 20;
constexpr uint64_t kMaxBandShare = 16;
// Counting texels over alpha thresholds for --alpha-coverage takes a team from this many.
[[maybe_unused]] constexpr uint64_t kTeamCountTexels = uint64_t(1) << 22;

// A normal of unit length; (0, 0, 1) for one too short to have a direction. Written without
// branches, so that a loop of them is vectorised (each lane does what one texel would).
inline void normalise(float& x, float& y, float& z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    const bool direction = length > 1e-6f;
    const float divisor = direction ? length : 1.0f;
    const float nx = x / divisor, ny = y / divisor, nz = z / divisor;
    x = direction ? nx : 0.0f;
    y = direction ? ny : 0.0f;
    z = direction ? nz : 1.0f;
}

// The bytes of a normal map texel as the filter sees them: (x, y, z) of unit length, z from
// blue or rebuilt from x and y.
template <bool BlueIsZ>
inline void load_normal(const uint8_t* t, float& x, float& y, float& z)
{
    x = float(t[0]) / 127.5f - 1.0f;
    y = float(t[1]) / 127.5f - 1.0f;
    z = BlueIsZ ? float(t[2]) / 127.5f - 1.0f : std::sqrt(std::max(0.0f, 1.0f - x * x - y * y));
    normalise(x, y, z);
}

inline void store_normal(float x, float y, float z, uint8_t* t)
{
    normalise(x, y, z);
    t[0] = unit_to_byte(x * 0.5f + 0.5f);
    t[1] = unit_to_byte(y * 0.5f + 0.5f);
    t[2] = unit_to_byte(z * 0.5f + 0.5f);
}

uint8_t alpha_byte(float alpha, float scale)
{
    return unit_to_byte(alpha * scale);
}

// Rows of texels as the filter sees them (linear light, premultiplied, or unit normals; alpha
// in [0, 1]) and back: four floats per texel, `stride` floats apart.
class TexelCodec {
public:
    TexelCodec(const MipSettings& s, bool blue_is_z) : s_(s), blue_is_z_(blue_is_z)
    {
        for (int i = 0; i < 256; ++i) {
            unit_[i] = float(i) / 255.0f;
            colour_[i] = s.colour_space == ColourSpace::srgb ? srgb_to_linear(uint8_t(i)) : float(i) / 255.0f;
        }
    }

    void load(const uint8_t* t, uint32_t width, float* v, size_t stride) const
    {
        if (s_.normal_map) {
            if (blue_is_z_) load_normals<true>(t, width, v, stride);
            else load_normals<false>(t, width, v, stride);
        } else if (s_.alpha_weighted) {
            for (uint32_t x = 0; x < width; ++x, t += 4, v += stride) {
                const float a = unit_[t[3]];
                for (int c = 0; c < 3; ++c) v[c] = colour_[t[c]] * a;
                v[3] = a;
            }
        } else {
            for (uint32_t x = 0; x < width; ++x, t += 4, v += stride) {
                for (int c = 0; c < 3; ++c) v[c] = colour_[t[c]];
                v[3] = unit_[t[3]];
            }
        }
    }

    // Alpha scaled by alpha_scale; alpha_out (when not null) gets each texel's alpha before that.
    void store(const float* v, uint32_t width, float alpha_scale, uint8_t* t, float* alpha_out) const
    {
        for (uint32_t x = 0; x < width; ++x) t[4 * x + 3] = alpha_byte(v[4 * x + 3], alpha_scale);
        if (alpha_out)
            for (uint32_t x = 0; x < width; ++x) alpha_out[x] = v[4 * x + 3];
        if (s_.normal_map) {
            for (uint32_t x = 0; x < width; ++x, v += 4, t += 4) store_normal(v[0], v[1], v[2], t);
            return;
        }
        const bool srgb = s_.colour_space == ColourSpace::srgb;
        if (s_.alpha_weighted) srgb ? store_colours<true, true>(v, width, t) : store_colours<false, true>(v, width, t);
        else srgb ? store_colours<true, false>(v, width, t) : store_colours<false, false>(v, width, t);
    }

private:
    template <bool AlphaWeighted>
    static float colour(const float* v, int c)
    {
        return AlphaWeighted ? (v[3] > 1e-6f ? v[c] / v[3] : 0.0f) : v[c];
    }

    template <bool Srgb, bool AlphaWeighted>
    static void store_colours(const float* v, uint32_t width, uint8_t* t)
    {
        if (!Srgb) {
            for (uint32_t x = 0; x < width; ++x, v += 4, t += 4)
                for (int c = 0; c < 3; ++c) t[c] = unit_to_byte(colour<AlphaWeighted>(v, c));
            return;
        }
        // sRGB a stretch of texels at a time, through the table in one loop.
        constexpr uint32_t kStretch = 64;
        float values[3 * kStretch];
        uint8_t bytes[3 * kStretch];
        for (uint32_t begin = 0; begin < width; begin += kStretch) {
            const uint32_t n = std::min(kStretch, width - begin);
            for (uint32_t x = 0; x < n; ++x)
                for (int c = 0; c < 3; ++c) values[3 * x + uint32_t(c)] = colour<AlphaWeighted>(v + 4 * size_t(begin + x), c);
            linear_to_srgb(values, 3 * size_t(n), bytes);
            for (uint32_t x = 0; x < n; ++x)
                for (int c = 0; c < 3; ++c) t[4 * size_t(begin + x) + size_t(c)] = bytes[3 * x + uint32_t(c)];
        }
    }

    template <bool BlueIsZ>
    static void load_normals(const uint8_t* t, uint32_t width, float* v, size_t stride)
    {
        for (uint32_t x = 0; x < width; ++x, t += 4, v += stride) {
            load_normal<BlueIsZ>(t, v[0], v[1], v[2]);
            v[3] = float(t[3]) / 255.0f;
        }
    }

    MipSettings s_;
    bool blue_is_z_;
    float unit_[256], colour_[256];
};

uint8_t coverage_byte(float threshold)
{
    return uint8_t(std::clamp(std::ceil(double(threshold) * 255.0 - 1e-9), 0.0, 255.0));
}

// The least float whose byte is `byte` or more (byte >= 1): its bit patterns, like the
// non-negative floats themselves, are in order, so a bisection over them finds it.
float least_float_of_byte(uint8_t byte)
{
    auto from_bits = [](uint32_t bits) {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    };
    const float one = 1.0f;
    uint32_t lo = 0, hi;  // unit_to_byte(lo) < byte <= unit_to_byte(hi)
    std::memcpy(&hi, &one, sizeof hi);
    while (hi - lo > 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        (unit_to_byte(from_bits(mid)) >= byte ? hi : lo) = mid;
    }
    return from_bits(hi);
}

// Texels whose scaled alpha reaches the threshold byte: alpha_byte(a, scale) >= threshold,
// counted as a comparison of floats.
uint64_t covered(const std::vector<float>& alpha, uint8_t threshold, float scale)
{
    if (threshold == 0) return alpha.size();
    const float least = least_float_of_byte(threshold);
    const int64_t n = int64_t(alpha.size());
    uint64_t count = 0;
#pragma omp parallel for reduction(+ : count) schedule(static) if (uint64_t(n) > kTeamCountTexels)
    for (int64_t i = 0; i < n; ++i) count += alpha[size_t(i)] * scale >= least;
    return count;
}

// The alpha scale that gives `target` texels at or above the threshold, or the count nearest
// to it. Coverage only grows with the scale, so a bisection finds where it reaches the target.
float coverage_scale(const std::vector<float>& alpha, uint8_t threshold, uint64_t target)
{
    if (covered(alpha, threshold, 1.0f) == target) return 1.0f;
    // None covered: the largest scale that still keeps every texel below the threshold.
    const uint64_t goal = target == 0 ? 1 : target;
    float lo = 0.0f, hi = 256.0f;  // covered(lo) < goal <= covered(hi)
    if (covered(alpha, threshold, hi) < goal) return hi;
    for (int i = 0; i < 64 && hi - lo > 1e-6f * hi; ++i) {
        const float mid = 0.5f * (lo + hi);
        (covered(alpha, threshold, mid) >= goal ? hi : lo) = mid;
    }
    if (target == 0) return lo;
    const uint64_t above = covered(alpha, threshold, hi), below = covered(alpha, threshold, lo);
    return above - target <= target - below ? hi : lo;
}

// One level below the top while the image is swept: its axes, the source rows already
// filtered across that its next rows still need, and the level itself.
struct LevelWork {
    const AxisRuns* across = nullptr;  // uniform runs
    const AxisRuns* down = nullptr;
    uint32_t ring_rows = 0;
    float* ring = nullptr;      // source row r, filtered across, in row r % ring_rows
    std::vector<float> alpha;   // with --alpha-coverage: the level's alpha before scaling
    Image* image = nullptr;

    uint32_t width() const { return across->destination; }
    float* ring_row(uint32_t r) { return ring + size_t(r % ring_rows) * width() * 4; }
};

// The first exception of the threads of a team, kept to be thrown again once the team is done:
// none may leave an OpenMP region.
class TeamFailure {
public:
    template <class Work>
    void run(Work&& work)
    {
        try {
            work();
        } catch (...) {
#pragma omp critical(bcforge_team_failure)
            if (!first_) first_ = std::current_exception();
        }
    }

    void rethrow() const
    {
        if (first_) std::rethrow_exception(first_);
    }

private:
    std::exception_ptr first_;
};

uint32_t rows_in_band(uint32_t w, uint32_t h, uint32_t threads)
{
    const uint64_t row_bytes = uint64_t(w) * 16;
    const uint64_t cache_groups = std::max<uint64_t>(1, kCacheBandBytes / row_bytes / kFilterRows);
    const uint64_t share_groups = std::max(kMostBandBytes, uint64_t(w) * h * 4 / kMaxBandShare) / row_bytes / kFilterRows;
    const uint64_t groups = std::max(cache_groups, std::min<uint64_t>(uint64_t(kGroupsPerThread) * threads, share_groups));
    return uint32_t(std::min<uint64_t>(groups * kFilterRows, (h + kFilterRows - 1) / kFilterRows * kFilterRows));
}

// Each thread's own floats: a group of source rows of width w, a level row and a row for the rows
// past the image, of the widest level (w / 2 in a chain).
size_t thread_floats(uint32_t w, uint32_t widest) { return size_t(w) * kFilterLanes + 2 * size_t(widest) * 4; }

struct LevelSize {
    uint32_t width, height;
};

// The axes of a chain: every pair of sizes once, the runs across made uniform. make(i) computes
// pair i (of size()); the pairs are independent of each other. Wrapping, settle_margins() then
// puts every level's runs across on one extended row, and those down on one extended column
// (the widest margin of each), which the sweep reads.
class ChainAxes {
public:
    ChainAxes(uint32_t width, uint32_t height, const std::vector<LevelSize>& sizes, MipFilter filter, bool wrap)
        : filter_(filter), wrap_(wrap)
    {
        for (const LevelSize& size : sizes) {
            add(width, size.width, true);
            add(height, size.height, false);
        }
    }

    size_t size() const { return axes_.size(); }

    void make(size_t i)
    {
        Axis& a = axes_[i];
        a.down = axis_runs(a.n, a.m, filter_, wrap_);
        if (a.across_needed && !wrap_) a.across = uniform_runs(a.down);
    }

    // After every make(): the margins of the extended row and column, each level's runs on them.
    void settle_margins()
    {
        for (const Axis& a : axes_) {
            if (a.across_needed) across_margin_ = std::max(across_margin_, a.down.margin);
            if (a.down_needed) down_margin_ = std::max(down_margin_, a.down.margin);
        }
        if (!wrap_) return;
        for (Axis& a : axes_) {
            if (a.across_needed) a.across = uniform_runs(with_margin(a.down, across_margin_));
            if (a.down_needed) a.down = with_margin(a.down, down_margin_);
        }
    }

    uint32_t across_margin() const { return across_margin_; }
    uint32_t down_margin() const { return down_margin_; }
    const AxisRuns& across(uint32_t n, uint32_t m) const { return find(n, m).across; }
    const AxisRuns& down(uint32_t n, uint32_t m) const { return find(n, m).down; }

private:
    struct Axis {
        uint32_t n, m;
        bool across_needed, down_needed;
        AxisRuns down, across;  // the runs as they are, and uniform
    };

    void add(uint32_t n, uint32_t m, bool across)
    {
        for (Axis& a : axes_)
            if (a.n == n && a.m == m) {
                a.across_needed |= across;
                a.down_needed |= !across;
                return;
            }
        axes_.push_back({n, m, across, !across, {}, {}});
    }

    const Axis& find(uint32_t n, uint32_t m) const
    {
        return *std::find_if(axes_.begin(), axes_.end(), [&](const Axis& a) { return a.n == n && a.m == m; });
    }

    MipFilter filter_;
    bool wrap_;
    uint32_t across_margin_ = 0, down_margin_ = 0;
    std::vector<Axis> axes_;
};

} // namespace

const char* mip_filter_name(MipFilter filter)
{
    return filter == MipFilter::box ? "box" : "kaiser";
}

uint64_t covered_texels(const Image& img, float threshold)
{
    const uint8_t t = coverage_byte(threshold);
    uint64_t n = 0;
    for (size_t i = 3; i < img.rgba.size(); i += 4) n += img.rgba[i] >= t;
    return n;
}

bool blue_holds_z(const Image& img)
{
    for (size_t i = 2; i < img.rgba.size(); i += 4)
        if (img.rgba[i] != 0) return true;
    return false;
}

namespace {

template <bool BlueIsZ>
void renormalise(const uint8_t* in, size_t count, uint8_t* out)
{
    for (size_t i = 0; i < count; ++i) {
        float x, y, z;
        load_normal<BlueIsZ>(in + 4 * i, x, y, z);
        const uint8_t alpha = alpha_byte(float(in[4 * i + 3]) / 255.0f, 1.0f);
        store_normal(x, y, z, out + 4 * i);
        out[4 * i + 3] = alpha;
    }
}

} // namespace

void renormalise_normals(const uint8_t* in, size_t count, bool blue_is_z, uint8_t* out)
{
    if (blue_is_z) renormalise<true>(in, count, out);
    else renormalise<false>(in, count, out);
}

namespace {

// Images of the given sizes, each filtered from img in one sweep down it: the levels of a chain,
// or one resized image.
std::vector<Image> filtered_images(const Image& img, const std::vector<LevelSize>& sizes, const MipSettings& s)
{
    std::vector<Image> out;
    const uint32_t count = uint32_t(sizes.size()) + 1;
    if (count <= 1 || img.width == 0 || img.height == 0) return out;
    const uint32_t w = img.width, h = img.height;
    const TexelCodec codec(s, s.normal_map && blue_holds_z(img));
    const bool coverage = s.alpha_coverage > 0.0f;
    const bool team = uint64_t(w) * h > kTeamTexels;

    out.resize(count - 1);
    std::vector<LevelWork> levels(count - 1);
    ChainAxes axes(w, h, sizes, s.filter, s.wrap);
    // The team computes the axes' weights while it allocates the levels. (No exception may leave
    // an OpenMP region: one of a thread, such as running out of memory, is thrown again after.)
    TeamFailure failure;
#pragma omp parallel if (team)
    {
#pragma omp for schedule(dynamic) nowait
        for (int64_t l = 0; l < int64_t(count - 1); ++l)
            failure.run([&] {
                Image& level = out[size_t(l)];
                level.width = sizes[size_t(l)].width;
                level.height = sizes[size_t(l)].height;
                level.has_alpha = img.has_alpha;
                level.rgba.resize(size_t(level.width) * level.height * 4);
                if (coverage) levels[size_t(l)].alpha.resize(size_t(level.width) * level.height);
            });
#pragma omp for schedule(dynamic)
        for (int64_t i = 0; i < int64_t(axes.size()); ++i) failure.run([&] { axes.make(size_t(i)); });
    }
    failure.rethrow();
    axes.settle_margins();
    // The sweep reads an extended image: wrapping, each row with margin_x texels repeated from its
    // other end on each side, and margin_y rows repeated from the other end above and below it.
    // (Mirroring, the image itself.) H is its height, in the rows the sweep goes down.
    const uint32_t margin_x = axes.across_margin(), margin_y = axes.down_margin();
    const uint32_t wide = w + 2 * margin_x, H = h + 2 * margin_y;
    auto source_row = [&](uint32_t v) {  // of extended row v (past H: the last, for a group's rows past the image)
        return v >= H ? h - 1 : uint32_t((int64_t(v) - margin_y + int64_t(h) * (margin_y / h + 1)) % h);
    };
    uint32_t longest_down = 0;
    for (size_t l = 0; l < levels.size(); ++l) {
        LevelWork& work = levels[l];
        work.image = &out[l];
        work.across = &axes.across(w, out[l].width);
        work.down = &axes.down(h, out[l].height);
        longest_down = std::max(longest_down, work.down->stride);
    }

    // The sweep goes down the image a band of rows at a time. In step b the team filters the
    // rows of band b across, for every level, and makes the level rows that band b - 1
    // completed the taps of: one meeting of the team a band.
    const uint32_t threads = team ? uint32_t(std::max(1, omp_get_max_threads())) : 1;
    const uint32_t band_rows = rows_in_band(wide, H, threads);
    const size_t bands = (H + band_rows - 1) / band_rows;
    auto band_end = [&](size_t b) { return uint32_t(std::min<uint64_t>(H, uint64_t(b + 1) * band_rows)); };
    struct Item {
        uint32_t level, row;
    };
    std::vector<Item> items;  // the level rows band b completes: band_items[b] .. band_items[b + 1]
    std::vector<size_t> band_items(bands + 1, 0);
    {
        // The rows a level keeps while band b's rows are made: from the least first tap of
        // the rows band b - 1 completes or any after them (first taps need not grow with the
        // row near the mirrored edges) to the end of band b.
        std::vector<std::vector<uint32_t>> least_first(levels.size());
        for (size_t l = 0; l < levels.size(); ++l) {
            const AxisRuns& d = *levels[l].down;
            least_first[l].assign(d.destination + 1, H);
            for (uint32_t y = d.destination; y-- > 0;) least_first[l][y] = std::min(least_first[l][y + 1], d.first[y]);
        }
        std::vector<uint32_t> next(levels.size(), 0);
        for (size_t b = 0; b < bands; ++b) {
            for (size_t l = 0; l < levels.size(); ++l) {
                LevelWork& work = levels[l];
                const AxisRuns& d = *work.down;
                // (Wrapped, a level's first rows may start below the next band's end: none kept yet.)
                const uint32_t kept_to = band_end(std::min(b + 1, bands - 1));
                if (next[l] < d.destination && least_first[l][next[l]] < kept_to)
                    work.ring_rows = std::max(work.ring_rows, kept_to - least_first[l][next[l]]);
                while (next[l] < d.destination && d.first[next[l]] + d.count[next[l]] <= band_end(b))
                    items.push_back({uint32_t(l), next[l]++});
            }
            band_items[b + 1] = items.size();
        }
    }
    // One block for the levels' rows and every thread's own (a block given back is unmapped, and
    // every thread's processor then has to forget its mappings: once, not once a buffer).
    uint32_t widest = 1;
    for (const LevelWork& work : levels) widest = std::max(widest, work.width());
    size_t ring_floats = 0;
    for (const LevelWork& work : levels) ring_floats += size_t(work.ring_rows) * work.width() * 4;
    const std::unique_ptr<float[]> block(new float[ring_floats + threads * thread_floats(wide, widest)]);  // first touched where used
    float* next_ring = block.get();
    for (LevelWork& work : levels) {
        work.ring = next_ring;
        next_ring += size_t(work.ring_rows) * work.width() * 4;
    }

    std::vector<const float*> tap_rows(size_t(threads) * longest_down);

    const MipRowKernels& kernels = mip_rows();
    // Nothing in the sweep allocates (nothing may throw out of the region).
#pragma omp parallel if (team) num_threads(threads)
    {
        float* const group = block.get() + ring_floats + size_t(omp_get_thread_num()) * thread_floats(wide, widest);
        float* const row = group + size_t(wide) * kFilterLanes;
        float* const past_the_image = row + size_t(widest) * 4;
        const float** const taps = tap_rows.data() + size_t(omp_get_thread_num()) * longest_down;
        // Source rows y0 .. y0 + kFilterRows - 1 (those past the image repeat its last; nothing
        // is kept of them), filtered across for every level.
        auto filter_group = [&](uint32_t y0) {
            for (uint32_t r = 0; r < uint32_t(kFilterRows); ++r) {
                float* const texels = group + size_t(margin_x) * kFilterLanes + r * 4;
                codec.load(img.rgba.data() + size_t(source_row(y0 + r)) * w * 4, w, texels, kFilterLanes);
                for (uint32_t k = 1; k <= margin_x; ++k) {  // the wrapped texels on either side
                    std::copy_n(texels + size_t((w - k % w) % w) * kFilterLanes, 4, texels - size_t(k) * kFilterLanes);
                    std::copy_n(texels + size_t((k - 1) % w) * kFilterLanes, 4, texels + size_t(w - 1 + k) * kFilterLanes);
                }
            }
            for (LevelWork& work : levels) {
                const AxisRuns& a = *work.across;
                float* rows[kFilterRows];
                for (uint32_t r = 0; r < uint32_t(kFilterRows); ++r)
                    rows[r] = y0 + r < H ? work.ring_row(y0 + r) : past_the_image;
                kernels.across(group, a.first.data(), a.weights.data(), a.stride, a.destination, rows);
            }
        };
        auto make_row = [&](const Item& item) {
            LevelWork& work = levels[item.level];
            const AxisRuns& d = *work.down;
            const uint32_t first = d.first[item.row], n = d.count[item.row], lw = work.width();
            for (uint32_t k = 0; k < n; ++k) taps[k] = work.ring_row(first + k);
            kernels.down(taps, d.weights.data() + size_t(item.row) * d.stride, n, size_t(lw) * 4, row);
            codec.store(row, lw, 1.0f, work.image->rgba.data() + size_t(item.row) * lw * 4,
                        coverage ? work.alpha.data() + size_t(item.row) * lw : nullptr);
        };
        for (size_t b = 0; b <= bands; ++b) {
            const uint32_t begin = uint32_t(b * band_rows);
            const int64_t groups = b < bands ? (band_end(b) - begin + kFilterRows - 1) / kFilterRows : 0;
            const size_t first_item = b > 0 ? band_items[b - 1] : 0, last_item = b > 0 ? band_items[b] : 0;
#pragma omp for schedule(dynamic)
            for (int64_t i = 0; i < groups + int64_t(last_item - first_item); ++i) {
                if (i < groups) filter_group(begin + uint32_t(i) * kFilterRows);
                else make_row(items[first_item + size_t(i - groups)]);
            }
        }
    }

    if (coverage) {
        const double top_fraction = double(covered_texels(img, s.alpha_coverage)) / (double(w) * h);
        const uint8_t threshold = coverage_byte(s.alpha_coverage);
        for (LevelWork& work : levels) {
            Image& level = *work.image;
            const uint64_t target = uint64_t(std::llround(top_fraction * double(level.width) * level.height));
            const float scale = coverage_scale(work.alpha, threshold, target);
            for (size_t i = 0; i < work.alpha.size(); ++i) level.rgba[4 * i + 3] = alpha_byte(work.alpha[i], scale);
        }
    }
    return out;
}

} // namespace

std::vector<Image> mip_levels_below_top(const Image& img, uint32_t count, const MipSettings& s)
{
    std::vector<LevelSize> sizes;
    for (uint32_t l = 1; l < count; ++l) sizes.push_back({std::max(1u, img.width >> l), std::max(1u, img.height >> l)});
    return filtered_images(img, sizes, s);
}

Image resampled_image(const Image& img, uint32_t width, uint32_t height, const MipSettings& s)
{
    MipSettings settings = s;
    settings.alpha_coverage = -1.0f;  // a chain's business, of its levels below the top
    std::vector<Image> out = filtered_images(img, {{width, height}}, settings);
    return out.empty() ? Image{} : std::move(out[0]);
}

uint64_t mip_filter_bytes(uint32_t width, uint32_t height, uint32_t threads)
{
    // The rows a level keeps: at most two bands and twice the span of its taps (3 level texels
    // each side; later rows may start lower than the next near the mirrored bottom edge).
    const uint32_t band_rows = rows_in_band(width, height, std::max(1u, threads));
    uint64_t floats = uint64_t(std::max(1u, threads)) * thread_floats(width, std::max(1u, width / 2));
    for (uint32_t l = 1; l < full_mip_count(width, height); ++l) {
        const uint32_t lw = std::max(1u, width >> l), lh = std::max(1u, height >> l);
        const uint64_t span = 6 * (uint64_t(height) + lh - 1) / lh + 4;
        floats += std::min<uint64_t>(height, 2 * (uint64_t(band_rows) + span)) * lw * 4;
    }
    return floats * sizeof(float);
}

std::vector<Image> mip_chain(const Image& img, uint32_t count, const MipSettings& s)
{
    std::vector<Image> chain;
    if (count == 0 || img.width == 0 || img.height == 0) return chain;
    chain.push_back(img);
    if (s.normal_map) renormalise_normals(img.rgba.data(), size_t(img.width) * img.height, blue_holds_z(img), chain[0].rgba.data());
    for (Image& level : mip_levels_below_top(img, count, s)) chain.push_back(std::move(level));
    return chain;
}

} // namespace bcforge::tools

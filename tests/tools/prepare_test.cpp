// What happens to an image before its chain: --swizzle, --flip-y, and the new sizes of --resize,
// --max-size and --pow2, resampled by the mip filter's kernel (held within 1 of a plain
// double-precision resampler, upwards and downwards, the same bytes on any team); through the
// tool, each option against the texture of an image prepared by hand.
#include "cli_support.h"
#include "image/compress.h"
#include "image/mipmaps.h"
#include "image/prepare.h"

#include <omp.h>

#include <cmath>
#include <cstring>

namespace {

using namespace bcforge_cli_test;

constexpr double kPi = 3.14159265358979323846;

// Each of the four letters names the source channel for that position, and 0 and 1 stand for the
// bytes 0 and 255. So "000r" turns (10, 20, 30, 40) into (0, 0, 0, 10), and "agb0" gives (40, 20,
// 30, 0).
TEST(Prepare, SwizzlesRearrangeTheChannels)
{
    // For rows with valid false the texel and has_alpha are never read. A constant alpha of 1
    // leaves the image opaque, so has_alpha is false there, while an alpha taken from a colour
    // channel or from 0 sets it.
    const struct {
        const char* text;
        bool valid;
        uint8_t texel[4];  // of (10, 20, 30, 40)
        bool has_alpha;    // of an image without alpha
    } cases[] = {
        {"rgba", true, {10, 20, 30, 40}, false}, {"RGBA", true, {10, 20, 30, 40}, false},
        {"bgra", true, {30, 20, 10, 40}, true},  {"rgb1", true, {10, 20, 30, 255}, false},
        {"rrr1", true, {10, 10, 10, 255}, false}, {"000r", true, {0, 0, 0, 10}, true},
        {"agb0", true, {40, 20, 30, 0}, true},   {"rgb", false, {}, false},
        {"rgbax", false, {}, false},              {"rgbx", false, {}, false},
        {"", false, {}, false},                   {"r g ", false, {}, false},
    };
    for (const auto& c : cases) {
        Swizzle s;
        // ASSERT rather than EXPECT: a text that should parse but does not must end the test here,
        // before apply_swizzle works with an unparsed swizzle.
        ASSERT_EQ(parse_swizzle(c.text, s), c.valid) << c.text;
        if (!c.valid) continue;
        Image img;
        img.width = img.height = 1;
        img.rgba = {10, 20, 30, 40};
        apply_swizzle(img, s);
        EXPECT_EQ(img.rgba, std::vector<uint8_t>(c.texel, c.texel + 4)) << c.text;
        // bgra keeps alpha from alpha: the file's own flag then.
        EXPECT_EQ(img.has_alpha, std::string(c.text) == "bgra" ? false : c.has_alpha) << c.text;
    }
    Image img;
    img.width = 2;
    img.height = 1;
    // Two texels whose greens are the two extremes, 0 and 255. They must trade places as 255 - g,
    // with red, blue and alpha left alone.
    img.rgba = {1, 0, 3, 4, 5, 255, 7, 8};
    flip_green(img);
    EXPECT_EQ(img.rgba, (std::vector<uint8_t>{1, 255, 3, 4, 5, 0, 7, 8}));
}

TEST(Prepare, TargetSizes)
{
    // The rule's fields are an exact width and height, a limit for the longer side, and the
    // power-of-two switch; zeros leave a field unset. With a limit of 100, 333x100 becomes 100x30,
    // as 100 * 100 / 333 is 30.03. For powers of two, 48 lies midway between 32 and 64 and goes
    // up, while 40 is nearer to 32. In the last row 4096x1024 is halved three times, because 1024
    // is still above 1000.
    const struct {
        uint32_t w, h;
        SizeRule rule;
        uint32_t want_w, want_h;
    } cases[] = {
        {640, 480, {}, 640, 480},
        {640, 480, {100, 50, 0, false}, 100, 50},
        {640, 480, {0, 0, 320, false}, 320, 240},
        {640, 480, {0, 0, 1000, false}, 640, 480},  // never enlarged
        {1000, 3, {0, 0, 100, false}, 100, 1},      // at least 1
        {333, 100, {0, 0, 100, false}, 100, 30},
        {48, 40, {0, 0, 0, true}, 64, 32},          // a tie goes up
        {1, 3, {0, 0, 0, true}, 1, 4},
        {4096, 1000, {0, 0, 0, true}, 4096, 1024},
        {4096, 1000, {0, 0, 1000, true}, 512, 128},  // halved until it fits: still powers of two
    };
    for (const auto& c : cases) {
        // No wanted size is 0, so a result that target_size leaves unset fails the checks below.
        uint32_t w = 0, h = 0;
        target_size(c.w, c.h, c.rule, w, h);
        EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
    }
}

// A plain resampler: separable, in double, the taps of every destination texel looked up one by
// one (Kaiser, beta 4, 3 texels of the smaller grid each side; or the area of a box), mirrored or
// wrapped at the edges, rounded to nearest once at the end. Linear data, no alpha weighting.
std::vector<std::vector<std::pair<uint32_t, double>>> plain_taps(uint32_t n, uint32_t m, MipFilter filter, bool wrap)
{
    // Brings an index from any distance outside the grid back into 0..n-1. Mirroring does not
    // repeat the edge texel: for n = 4 the period is 6, so -1 gives 1 and 4 gives 2, whereas
    // wrapping gives 3 and 0. The remainder is taken twice because % keeps the sign of a negative
    // index.
    auto mirror = [n, wrap](int64_t i) {
        if (wrap) return uint32_t(((i % int64_t(n)) + int64_t(n)) % int64_t(n));
        // With a single texel the mirror period would be 0, and the remainder below a division by
        // zero.
        if (n == 1) return uint32_t(0);
        const int64_t period = 2 * (int64_t(n) - 1);
        i = ((i % period) + period) % period;
        return uint32_t(i < int64_t(n) ? i : period - i);
    };
    // The modified Bessel function of order zero, summed from its power series; the Kaiser window
    // is a ratio of two of its values. The argument here stays within 0 to 4, where the terms
    // shrink from k = 3 on, so 59 of them are more than enough.
    auto i0 = [](double x) {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 60; ++k) sum += term *= (x / (2.0 * k)) * (x / (2.0 * k));
        return sum;
    };
    std::vector<std::vector<std::pair<uint32_t, double>>> taps(m);
    // scale is the number of source texels per destination texel, and width the kernel's unit in
    // source texels. Shrinking 37 to 18 gives 2.06 for both, a reach of about 6.2 texels each
    // side. Enlarging 37 to 74 gives a scale of 0.5, but width stays 1 so that the kernel never
    // gets narrower than the source spacing.
    const double scale = double(n) / m, width = std::max(1.0, scale);
    for (uint32_t d = 0; d < m; ++d) {
        double total = 0.0;
        std::vector<std::pair<int64_t, double>> raw;
        if (filter == MipFilter::box) {
            // The destination texel covers lo to hi in the source, and each source texel weighs as
            // much as its overlap. For 37 to 10 the first one covers 0 to 3.7, so the weights are
            // 1, 1, 1 and 0.7 before they are divided by their sum.
            const double lo = d * scale, hi = lo + scale;
            for (int64_t i = int64_t(std::floor(lo)); double(i) < hi; ++i) {
                const double a = std::max(lo, double(i)), b = std::min(hi, double(i + 1));
                if (b > a) raw.push_back({i, b - a});
            }
        } else {
            const double centre = (d + 0.5) * scale;
            // The rounded bounds may take in a texel or two too many. The test on t below drops
            // those, which also keeps the square root's argument above zero.
            for (int64_t i = int64_t(std::floor(centre - 3 * width)); i <= int64_t(std::ceil(centre + 3 * width)); ++i) {
                const double t = (i + 0.5 - centre) / width;
                if (std::fabs(t) >= 3.0) continue;
                // At the kernel's centre the quotient would be 0 / 0, so its limit of 1 is used.
                const double sinc = t == 0 ? 1.0 : std::sin(kPi * t) / (kPi * t);
                raw.push_back({i, sinc * i0(4.0 * std::sqrt(1.0 - t * t / 9.0)) / i0(4.0)});
            }
        }
        // Dividing by the total makes the weights sum to 1, so a flat image keeps its value.
        // Folding the indices comes last and can list one source texel several times. The taps are
        // then simply added up, which is what a kernel longer than the image needs.
        for (const auto& r : raw) total += r.second;
        for (const auto& r : raw) taps[d].push_back({mirror(r.first), r.second / total});
    }
    return taps;
}

// Sums the full product of both axes' taps for each destination texel, with no intermediate image
// and so no intermediate rounding. It is slow, and meant for small test images. Only the size and
// the texels of the result are filled in for comparison.
Image plain_resample(const Image& img, uint32_t w, uint32_t h, MipFilter filter, bool wrap = false)
{
    const auto across = plain_taps(img.width, w, filter, wrap), down = plain_taps(img.height, h, filter, wrap);
    Image out;
    out.width = w;
    out.height = h;
    out.rgba.resize(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0.0;
                for (const auto& [sy, wy] : down[y])
                    for (const auto& [sx, wx] : across[x]) sum += wy * wx * img.rgba[(size_t(sy) * img.width + sx) * 4 + size_t(c)] / 255.0;
                // The Kaiser kernel has negative lobes, so the sum can fall a little below 0 or
                // above 1 and this relies on unit_to_byte to bring it into range.
                out.rgba[(size_t(y) * w + x) * 4 + size_t(c)] = unit_to_byte(float(sum));
            }
    return out;
}

TEST(Prepare, ResampledImagesAreThePlainResamplersWithinOne)
{
    const Image img = random_image(37, 23, true, 9);
    // The sizes shrink, keep or enlarge both axes, and the last two shrink one while enlarging the
    // other. At 1x1 the Kaiser kernel reaches 111 texels each side of the centre of a 37-texel
    // row, so the mirroring folds more than once.
    const struct {
        uint32_t w, h;
    } sizes[] = {{18, 11}, {10, 7}, {37, 23}, {74, 46}, {50, 30}, {1, 1}, {100, 3}, {5, 60}};
    for (const MipFilter filter : {MipFilter::kaiser, MipFilter::box})
        for (const auto& s : sizes) {
            // Everything but the filter stays at its default, which has to mean linear data
            // without alpha weighting, as the plain resampler knows neither.
            MipSettings mip;
            mip.filter = filter;
            const Image ours = resampled_image(img, s.w, s.h, mip), plain = plain_resample(img, s.w, s.h, filter);
            ASSERT_EQ(ours.rgba.size(), plain.rgba.size());
            int largest = 0;
            // The bytes are promoted to int before the subtraction, so a negative difference does
            // not wrap around.
            for (size_t i = 0; i < ours.rgba.size(); ++i) largest = std::max(largest, std::abs(ours.rgba[i] - plain.rgba[i]));
            EXPECT_LE(largest, 1) << mip_filter_name(filter) << " " << s.w << "x" << s.h;
        }
    // Half the size is the chain's level 1, to the byte.
    MipSettings mip;
    // 37x23 halves to 18x11, rounded down. The count of 2 includes the top image, so element 0 of
    // the result is level 1.
    EXPECT_EQ(resampled_image(img, 18, 11, mip).rgba, mip_levels_below_top(img, 2, mip)[0].rgba);
}

// --wrap: every level of a chain, and resampled images, are the plain resampler's of the image
// repeated, for sizes whose kernels reach past an edge, span a whole period, or both.
TEST(Prepare, WrappedLevelsAreThePlainResamplersWithinOne)
{
    for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{64, 64}, {37, 23}, {5, 40}, {1, 9}}) {
        const Image img = random_image(w, h, true, uint64_t(w) * h);
        for (const MipFilter filter : {MipFilter::kaiser, MipFilter::box}) {
            SCOPED_TRACE(std::string(mip_filter_name(filter)) + " " + std::to_string(w) + "x" + std::to_string(h));
            MipSettings mip;
            mip.filter = filter;
            mip.wrap = true;
            const std::vector<Image> levels = mip_levels_below_top(img, full_mip_count(w, h), mip);
            for (const Image& level : levels) {
                // The reference is resampled straight from the top image, not from the level
                // above. A chain that built each level from the last rounded one would gather
                // error and could miss the limit of 1.
                const Image plain = plain_resample(img, level.width, level.height, filter, true);
                int largest = 0;
                for (size_t i = 0; i < level.rgba.size(); ++i)
                    largest = std::max(largest, std::abs(level.rgba[i] - plain.rgba[i]));
                EXPECT_LE(largest, 1) << level.width << "x" << level.height;
            }
            // One size enlarges both axes to lengths that are no simple multiple. The other takes
            // a third of the width, held to at least 1 for the image one texel wide.
            for (const auto& [rw, rh] : {std::pair<uint32_t, uint32_t>{w * 2 + 1, h + 3}, {std::max(1u, w / 3), 7}}) {
                const Image ours = resampled_image(img, rw, rh, mip), plain = plain_resample(img, rw, rh, filter, true);
                int largest = 0;
                for (size_t i = 0; i < ours.rgba.size(); ++i) largest = std::max(largest, std::abs(ours.rgba[i] - plain.rgba[i]));
                EXPECT_LE(largest, 1) << rw << "x" << rh;
            }
        }
    }
}

// A texture that tiles: a pattern of whole periods across the image stays one where wrapped (the
// level's first and last columns continue each other as its middle ones do), not where mirrored.
TEST(Prepare, WrappedLevelsOfATileTileToo)
{
    Image img;
    img.width = img.height = 64;
    img.rgba.resize(64 * 64 * 4);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            uint8_t* t = &img.rgba[(size_t(y) * 64 + x) * 4];
            // The sine stays between 0.5 and 254.5, so the conversion to a byte cannot overflow.
            t[0] = uint8_t(127.5 + 127.0 * std::sin(2 * kPi * x / 16.0));  // four periods
            t[1] = uint8_t(x < 16 ? 255 : 0);                                // a band that crosses the edge
            t[2] = 0;
            t[3] = 255;
        }
    MipSettings wrapped, mirrored;
    wrapped.wrap = true;
    // The second image differs only in leaving wrap at its default, so any gap between a and b
    // comes from the treatment of the edges.
    const Image a = mip_levels_below_top(img, 2, wrapped)[0], b = mip_levels_below_top(img, 2, mirrored)[0];
    // Shifting the tile by a whole period shifts the level by half of one: the same texels.
    Image shifted = img;
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 64; ++x)
            std::memcpy(&shifted.rgba[(size_t(y) * 64 + x) * 4], &img.rgba[(size_t(y) * 64 + (x + 16) % 64) * 4], 4);
    // Texel x of the shifted image is texel x + 16 of the tile, so at half size texel x of c must
    // match texel x + 8 of a. Red repeats every 16 texels, so the shift leaves it as it was, and
    // the check really asks whether the level repeats every 8 texels right across its edge.
    const Image c = mip_levels_below_top(shifted, 2, wrapped)[0];
    int red_difference = 0, mirrored_edge = 0;
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            red_difference = std::max(red_difference, std::abs(a.rgba[(y * 32 + (x + 8) % 32) * 4] - c.rgba[(y * 32 + x) * 4]));
            // Green is compared at the same place in both levels. One texel over the threshold is
            // enough, since only the largest gap is kept.
            mirrored_edge = std::max(mirrored_edge, std::abs(a.rgba[(y * 32 + x) * 4 + 1] - b.rgba[(y * 32 + x) * 4 + 1]));
        }
    EXPECT_LE(red_difference, 1);
    EXPECT_GT(mirrored_edge, 8);  // the band at x = 0 blurs into the other edge only when wrapped
}

TEST(Prepare, NoResampledByteDependsOnTheTeam)
{
    // The two sizes below shrink and enlarge, and 700x391 has exactly 10 levels counting the top,
    // so the chain runs down to 1x1. The results of a team of one are the reference.
    const Image img = random_image(700, 391, true, 4);
    MipSettings mip;
    // sRGB and alpha weighting are switched on to bring their extra floating-point steps into the
    // comparison as well.
    mip.colour_space = ColourSpace::srgb;
    mip.alpha_weighted = true;
    const int before = omp_get_max_threads();
    omp_set_num_threads(1);
    const Image one_down = resampled_image(img, 301, 200, mip), one_up = resampled_image(img, 1000, 500, mip);
    MipSettings wrap = mip;
    wrap.wrap = true;
    const std::vector<Image> one_chain = mip_levels_below_top(img, 10, wrap);
    for (int team : {3, 8}) {
        omp_set_num_threads(team);
        EXPECT_EQ(resampled_image(img, 301, 200, mip).rgba, one_down.rgba) << team;
        EXPECT_EQ(resampled_image(img, 1000, 500, mip).rgba, one_up.rgba) << team;
        const std::vector<Image> chain = mip_levels_below_top(img, 10, wrap);
        for (size_t l = 0; l < chain.size(); ++l) EXPECT_EQ(chain[l].rgba, one_chain[l].rgba) << team << " level " << l;
    }
    // The thread count outlives the test, so it is put back for those that follow. The checks
    // above are EXPECTs, which do not return early and skip this.
    omp_set_num_threads(before);
}

TEST_F(Cli, PreparingOptionsGiveTheTextureOfThePreparedImage)
{
    const Image img = random_image(24, 20, true, 12);
    save_png(img, path("in.png"));
    // Each row pairs the flags with the same preparation done by hand. For the 24x20 image a limit
    // of 12 gives 12x10, and --pow2 gives 32x16, as 24 is a tie and goes up while 20 is nearer to
    // 16. In the row with both options the order matters: the flip comes after the swizzle, so it
    // inverts what was red.
    const struct {
        std::string flags;
        void (*prepare)(Image&);
    } cases[] = {
        {"--swizzle bgra", [](Image& i) { Swizzle s; parse_swizzle("bgra", s); apply_swizzle(i, s); }},
        {"--swizzle rrr1", [](Image& i) { Swizzle s; parse_swizzle("rrr1", s); apply_swizzle(i, s); }},
        {"--flip-y", [](Image& i) { flip_green(i); }},
        {"--swizzle gra1 --flip-y", [](Image& i) { Swizzle s; parse_swizzle("gra1", s); apply_swizzle(i, s); flip_green(i); }},
        {"--resize 13x40", [](Image& i) { MipSettings m; m.alpha_weighted = true; i = resampled_image(i, 13, 40, m); }},
        {"--max-size 12", [](Image& i) { MipSettings m; m.alpha_weighted = true; i = resampled_image(i, 12, 10, m); }},
        {"--pow2", [](Image& i) { MipSettings m; m.alpha_weighted = true; i = resampled_image(i, 32, 16, m); }},
        {"--pow2 --wrap", [](Image& i) { MipSettings m; m.alpha_weighted = m.wrap = true; i = resampled_image(i, 32, 16, m); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        Image prepared = img;
        c.prepare(prepared);
        save_png(prepared, path("prepared.png"));
        ASSERT_EQ(run("compress " + q("in.png") + " -f bc7 --mipmaps " + c.flags + " -q -o " + q("a.dds")).code, 0);
        const std::string chain = c.flags.find("--wrap") != std::string::npos ? " --wrap" : "";  // its levels too
        ASSERT_EQ(run("compress " + q("prepared.png") + " -f bc7 --mipmaps" + chain + " -q -o " + q("b.dds")).code, 0);
        // Whole files are compared, so the size and level count in the header must agree as well
        // as the blocks.
        EXPECT_EQ(bytes_of(path("a.dds")), bytes_of(path("b.dds")));
    }
}

TEST_F(Cli, PreparingOptionsRefuseBadValues)
{
    save_png(random_image(8, 8, false, 1), path("in.png"));
    // A malformed value and one out of range get different messages. A minus sign already makes
    // the text no size at all, while 0x4 reads as 0 by 4 and fails only on its range, which ends
    // at 16384.
    const struct {
        std::string flags, message;
    } cases[] = {
        {"--swizzle rgbx", "--swizzle: 'rgbx' is not a swizzle"},
        {"--swizzle rgb", "--swizzle: 'rgb' is not a swizzle"},
        {"--swizzle ''", "--swizzle: empty value"},
        {"--resize 10", "--resize: '10' is not a size"},
        {"--resize 10x", "--resize: '10x' is not a size"},
        {"--resize 1x2x3", "--resize: '1x2x3' is not a size"},
        {"--resize -4x4", "--resize: '-4x4' is not a size"},
        {"--resize 0x4", "--resize: '0x4' is out of range"},
        {"--resize 16385x1", "--resize: '16385x1' is out of range"},
        {"--max-size 0", "--max-size: '0' is out of range: 1 to 16384"},
        {"--max-size big", "--max-size: 'big' is not a number"},
        {"--resize 8x8 --pow2", "--resize: sets the size exactly: drop --pow2"},
        {"--resize 8x8 --max-size 4", "--resize: sets the size exactly: drop --max-size"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run("compress " + q("in.png") + " -f bc1 " + c.flags + " -o " + q("out.dds"));
        EXPECT_EQ(r.code, 2) << c.flags;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.flags << ": " << r.err;
        // The output is never removed between cases, so if one run wrote it the later cases would
        // fail here too; look at the first failure.
        EXPECT_FALSE(fs::exists(path("out.dds")));
    }
}

} // namespace

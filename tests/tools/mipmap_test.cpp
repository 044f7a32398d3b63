// Mipmap chains: each level from the full-size image, box and Kaiser filters, linear light for
// sRGB, alpha-weighted colour, alpha-test coverage, normal maps; through the tool and directly.
#include "cli_support.h"
#include "image/colour_space.h"
#include "image/mipmaps.h"

#include <cmath>
#include <cstring>

namespace {

using namespace bcforge_cli_test;

constexpr MipFilter kFilters[] = {MipFilter::box, MipFilter::kaiser};

// Black and opaque, whatever the alpha argument: that sets has_alpha alone, so a test that wants
// transparency has to write the alpha bytes itself.
Image blank(uint32_t w, uint32_t h, bool alpha)
{
    Image img;
    img.width = w;
    img.height = h;
    img.has_alpha = alpha;
    img.rgba.assign(size_t(w) * h * 4, 0);
    for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
    return img;
}

uint8_t* texel(Image& img, uint32_t x, uint32_t y) { return img.rgba.data() + (size_t(y) * img.width + x) * 4; }

// Black and white texels in turn.
Image checker(uint32_t side)
{
    // The top left texel is black. With an even side, a 2 x 2 block has two texels of each colour,
    // so its mean is exactly half. Alpha stays 255, as 3 bytes a texel are set.
    Image img = blank(side, side, false);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
            if ((x + y) % 2) std::memset(texel(img, x, y), 255, 3);
    return img;
}

MipSettings settings_of(MipFilter filter, ColourSpace space = ColourSpace::linear)
{
    MipSettings s;
    s.filter = filter;
    s.colour_space = space;
    return s;
}

// The decoded texels of one level of a file the tool wrote.
Image decoded_level(const fs::path& file_path, size_t level)
{
    const auto file = bytes_of(file_path);
    const DdsImage dds = parse(file);
    // at throws if the file has no such level, so the plain indexing after it is in range. blank
    // serves to size the buffer for the decoder.
    Image img = blank(dds.levels.at(level).width, dds.levels[level].height, true);
    decode_image_rgba(dds.format, file.data() + dds.levels[level].offset, img.width, img.height, img.rgba.data());
    return img;
}

TEST(Mipmaps, OddSizesGoDownToOneByOne)
{
    const uint32_t sizes[][2] = {{13, 9}, {1, 7}, {7, 1}, {2, 3}, {1, 1}, {640, 3}};
    for (const auto& size : sizes)
        for (MipFilter f : kFilters) {
            SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]) + " " + mip_filter_name(f));
            const Image img = random_image(size[0], size[1], true, size[0] + size[1]);
            const uint32_t count = full_mip_count(size[0], size[1]);
            const std::vector<Image> chain = mip_chain(img, count, settings_of(f));
            ASSERT_EQ(chain.size(), count);
            EXPECT_EQ(chain[0].rgba, img.rgba);
            for (uint32_t l = 0; l < count; ++l) {
                // 13 x 9 goes to 6 x 4, 3 x 2 and 1 x 1. In 640 x 3 the height is 1 at level 1,
                // and later shifts give 0, which max lifts back to 1.
                EXPECT_EQ(chain[l].width, std::max(1u, size[0] >> l));
                EXPECT_EQ(chain[l].height, std::max(1u, size[1] >> l));
                EXPECT_EQ(chain[l].rgba.size(), size_t(chain[l].width) * chain[l].height * 4);
            }
            EXPECT_EQ(chain.back().width * chain.back().height, 1u);
        }
}

TEST(Mipmaps, EveryLevelComesFromTheFullSizeImage)
{
    // Quadrants whose 2x2 means are 1/2, 1/2, 1/4 and 1/4: level 2 is their mean, 3/8, which
    // rounds to 0; a level made from the rounded level 1 (1, 1, 0, 0) would be 1.
    Image img = blank(4, 4, false);
    const int ones[4][4] = {{1, 0, 1, 0}, {0, 1, 0, 1}, {1, 0, 0, 0}, {0, 0, 0, 1}};
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) texel(img, x, y)[0] = uint8_t(ones[y][x]);
    const std::vector<Image> chain = mip_chain(img, 3, settings_of(MipFilter::box));
    // The expected bytes also settle how a half rounds: 2 / 4 becomes 01, 1 / 4 becomes 00.
    EXPECT_EQ(bcforge_test::to_hex(chain[1].rgba), "01 00 00 FF 01 00 00 FF 00 00 00 FF 00 00 00 FF");
    EXPECT_EQ(chain[2].rgba[0], 0);

    // Odd sizes: the box level is the exact area mean of the source, however deep.
    const Image big = random_image(13, 11, false, 9);
    const std::vector<Image> box = mip_chain(big, 4, settings_of(MipFilter::box));
    for (uint32_t l = 1; l < 4; ++l) {
        const Image& level = box[l];
        for (uint32_t y = 0; y < level.height; ++y)
            for (uint32_t x = 0; x < level.width; ++x)
                for (int c = 0; c < 3; ++c) {
                    // Source texel i covers [i m, (i + 1) m) of the level texel [d n, (d + 1) n).
                    double sum = 0;
                    for (uint32_t sy = 0; sy < big.height; ++sy)
                        for (uint32_t sx = 0; sx < big.width; ++sx) {
                            // Both grids are put on a scale of n m units, which keeps their edges
                            // whole numbers. From 13 to 6, level texel 0 covers 0 to 13: source
                            // texels 0 and 1 give 6 units each and texel 2, from 12 to 18, gives
                            // 1. Texels that do not meet give a negative length, which max turns
                            // into 0.
                            auto overlap = [](uint32_t d, uint32_t i, uint32_t n, uint32_t m) {
                                const double lo = std::max(double(d) * n, double(i) * m);
                                const double hi = std::min(double(d + 1) * n, double(i + 1) * m);
                                return std::max(0.0, hi - lo);
                            };
                            sum += overlap(x, sx, big.width, level.width) * overlap(y, sy, big.height, level.height) *
                                   big.rgba[(size_t(sy) * big.width + sx) * 4 + size_t(c)];
                        }
                    // Overlaps along one axis add up to n, as 6 + 6 + 1 = 13 does, so the weights
                    // of a level texel total the source's width times height at whatever level.
                    const double mean = sum / (double(big.width) * big.height);
                    ASSERT_NEAR(level.rgba[(size_t(y) * level.width + x) * 4 + size_t(c)], mean, 0.5 + 1e-3)
                        << "level " << l << " texel " << x << "," << y;
                }
    }
}

TEST(Mipmaps, SrgbCheckerFiltersInLinearLight)
{
    // Half the light of white is 187.5 in sRGB; averaging the encoded values gives 127.5.
    struct Case { MipFilter filter; ColourSpace space; int lo, hi; };
    const Case cases[] = {
        {MipFilter::box, ColourSpace::srgb, 188, 189},    {MipFilter::kaiser, ColourSpace::srgb, 188, 189},
        {MipFilter::box, ColourSpace::linear, 127, 128},  {MipFilter::kaiser, ColourSpace::linear, 127, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(mip_filter_name(c.filter)) + " " + colour_space_name(c.space));
        const std::vector<Image> chain = mip_chain(checker(16), 5, settings_of(c.filter, c.space));
        // Level 0 is the checker itself, 0 and 255, and alpha is 255 throughout, so both stay out
        // of the range check. It covers the colours of the levels from 8 x 8 down to 1 x 1.
        for (size_t l = 1; l < chain.size(); ++l)
            for (size_t i = 0; i < chain[l].rgba.size(); ++i) {
                if (i % 4 == 3) continue;
                ASSERT_GE(chain[l].rgba[i], c.lo) << "level " << l << " byte " << i;
                ASSERT_LE(chain[l].rgba[i], c.hi) << "level " << l << " byte " << i;
            }
    }
}

TEST_F(Cli, SrgbCheckerLevelOneThroughTheTool)
{
    save_png(checker(16), path("checker.png"));
    struct Case { const char* args; int lo, hi; };
    // The empty string leaves the tool at its defaults, and the expected range then is that of
    // linear filtering. BC7 is lossy, and this range goes up to 129 where the direct test stops at
    // 128.
    const Case cases[] = {{"--srgb", 188, 189}, {"--srgb --mip-filter box", 188, 189}, {"", 127, 129}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = run("compress " + q("checker.png") + " -f bc7 --mipmaps -q " + c.args + " -o " + q("c.dds"));
        ASSERT_EQ(r.code, 0) << r.err;
        const Image level1 = decoded_level(path("c.dds"), 1);
        for (size_t i = 0; i < level1.rgba.size(); ++i)
            if (i % 4 != 3) {
                ASSERT_GE(level1.rgba[i], c.lo) << i;
                ASSERT_LE(level1.rgba[i], c.hi) << i;
            }
    }
}

TEST(Mipmaps, TransparentTexelsLeaveNoHalo)
{
    // An opaque green texel beside a transparent red one: the level is green, half covered.
    for (MipFilter f : kFilters)
        for (ColourSpace space : {ColourSpace::linear, ColourSpace::srgb}) {
            SCOPED_TRACE(std::string(mip_filter_name(f)) + " " + colour_space_name(space));
            Image pair = blank(2, 1, true);
            // Weighted by alpha, the colour is (255 x green + 0 x red) / 255, pure green, and
            // alpha is 127.5, rounded to 80 hex. Without the weighting, red would count as much as
            // green.
            const uint8_t texels[8] = {0, 255, 0, 255, 255, 0, 0, 0};
            std::memcpy(pair.rgba.data(), texels, 8);
            MipSettings s = settings_of(f, space);
            s.alpha_weighted = true;
            EXPECT_EQ(bcforge_test::to_hex(mip_chain(pair, 2, s)[1].rgba), "00 FF 00 80");

            // A sprite: opaque green on the left, transparent red on the right; no level has red.
            Image sprite = blank(16, 8, true);
            for (uint32_t y = 0; y < 8; ++y)
                for (uint32_t x = 0; x < 16; ++x) {
                    // The edge falls at x = 7, inside the pair 6 and 7 that level 1 joins; at an
                    // even x the box filter would give that level no mixed texel.
                    const uint8_t t[4] = {uint8_t(x < 7 ? 0 : 255), uint8_t(x < 7 ? 255 : 0), 0, uint8_t(x < 7 ? 255 : 0)};
                    std::memcpy(texel(sprite, x, y), t, 4);
                }
            const std::vector<Image> chain = mip_chain(sprite, 5, s);
            for (size_t l = 1; l < chain.size(); ++l)
                for (size_t i = 0; i < chain[l].rgba.size(); i += 4)
                    if (chain[l].rgba[i + 3] > 0) {
                        // Exact, with no tolerance: the red texels have weight 0, so however far
                        // the filter reaches, the weighted mean is green alone. Texels with alpha
                        // 0 are skipped, having no visible colour.
                        ASSERT_EQ(chain[l].rgba[i], 0) << "level " << l << " texel " << i / 4;
                        ASSERT_EQ(chain[l].rgba[i + 1], 255) << "level " << l << " texel " << i / 4;
                    }
        }
}

TEST_F(Cli, Bc7WithAlphaMipsWithoutHalo)
{
    Image pair = blank(8, 4, true);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            const uint8_t t[4] = {uint8_t(x % 2 ? 255 : 0), uint8_t(x % 2 ? 0 : 255), 0, uint8_t(x % 2 ? 0 : 255)};
            std::memcpy(texel(pair, x, y), t, 4);
        }
    save_png(pair, path("pair.png"));
    // No alpha option is given, so the weighting has to come from the tool's own choice of
    // settings for BC7. The limits below leave one step for the encoding error.
    ASSERT_EQ(run("compress " + q("pair.png") + " -f bc7 --mipmaps -q -o " + q("p.dds")).code, 0);
    const Image level1 = decoded_level(path("p.dds"), 1);
    for (size_t i = 0; i < level1.rgba.size(); i += 4) {
        EXPECT_LE(level1.rgba[i], 1) << "red bled in at texel " << i / 4;
        EXPECT_GE(level1.rgba[i + 1], 254);
        EXPECT_NEAR(level1.rgba[i + 3], 128, 1);
    }
}

// Leaves: ellipses of opaque texels with a one-texel soft edge on transparent ground, as
// alpha-tested foliage is painted. (With hard 0/255 edges a 2x2 level has five alphas only,
// and no alpha scale can split the texels that share one.)
Image foliage(uint32_t side)
{
    Image img = blank(side, side, true);
    bcforge_test::Rng rng(17);
    for (size_t i = 0; i < img.rgba.size(); i += 4) img.rgba[i + 3] = 0;
    for (int leaf = 0; leaf < 12; ++leaf) {
        // With side 64, rx is 2 to 11 and ry 1 to 5. side must be at least 12, or side / 12 is 0
        // and rng.below has no range to draw from. The fixed seed gives the same leaves on each
        // call.
        const double cx = rng.below(side), cy = rng.below(side), rx = 2 + rng.below(side / 6), ry = 1 + rng.below(side / 12);
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x) {
                const double dx = (x - cx) / rx, dy = (y - cy) / ry;
                uint8_t* t = texel(img, x, y);
                t[1] = uint8_t(100 + (x * 3 + y) % 100);
                // The root is 1 on the ellipse, so edge is 0.5 there and alpha 128. With rx 8 and
                // ry 4, a point half a texel inside along y has a root of 0.875: 0.125 x 4 + 0.5 =
                // 1, fully opaque; half a texel outside, edge is 0.
                const double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * std::min(rx, ry) + 0.5;
                // The max makes overlapping leaves a union: the transparent surroundings of a
                // later leaf do not erase an earlier one.
                t[3] = uint8_t(std::max<long>(t[3], std::lround(255.0 * std::clamp(edge, 0.0, 1.0))));
            }
    }
    return img;
}

TEST(Mipmaps, AlphaCoverageKeepsTheCoveredFraction)
{
    const Image leaves = foliage(64);
    for (float threshold : {0.5f, 0.25f, 0.9f})
        for (MipFilter f : kFilters) {
            SCOPED_TRACE(std::string(mip_filter_name(f)) + " threshold " + std::to_string(threshold));
            MipSettings s = settings_of(f);
            s.alpha_weighted = true;
            s.alpha_coverage = threshold;
            const double fraction = double(covered_texels(leaves, threshold)) / (64.0 * 64.0);
            // With hardly anything covered, even a level that lost its covered texels could pass
            // the limit below.
            ASSERT_GT(fraction, 0.05);
            const std::vector<Image> chain = mip_chain(leaves, 7, s);
            MipSettings plain = s;
            // The control: the same settings with coverage off must miss the fraction by more than
            // a texel on at least one level, or the check on chain would say nothing about the
            // option.
            plain.alpha_coverage = -1.0f;
            const std::vector<Image> unkept = mip_chain(leaves, 7, plain);
            bool drifted = false;
            for (size_t l = 1; l < chain.size(); ++l) {
                const double texels = double(chain[l].width) * chain[l].height;
                // One texel of slack, since a level covers a whole number of texels. At 1 x 1 this
                // passes for either count, so the larger levels carry the test.
                EXPECT_LE(std::fabs(double(covered_texels(chain[l], threshold)) - fraction * texels), 1.0)
                    << "level " << l;
                drifted |= std::fabs(double(covered_texels(unkept[l], threshold)) - fraction * texels) > 1.0;
            }
            EXPECT_TRUE(drifted) << "the fixture never loses coverage without the option";
        }
}

TEST_F(Cli, AlphaCoverageThroughTheTool)
{
    save_png(foliage(64), path("leaves.png"));
    const ToolRun r = run("compress " + q("leaves.png") + " -f bc7 --mipmaps --alpha-coverage 0.5 -q -o " + q("l.dds"));
    ASSERT_EQ(r.code, 0) << r.err;
    const Image top = decoded_level(path("l.dds"), 0), level2 = decoded_level(path("l.dds"), 2);
    // The fraction comes from the decoded level 0, not from the PNG, so both sides of the
    // comparison have been through BC7. The 0.02 is about 5 of level 2's 256 texels.
    const double fraction = double(covered_texels(top, 0.5f)) / (64.0 * 64.0);
    // BC7 moves a few alphas across the threshold; within 2 % of the texels.
    EXPECT_NEAR(double(covered_texels(level2, 0.5f)) / (16.0 * 16.0), fraction, 0.02);
    // One reason for refusal each: BC1, no --mipmaps, a threshold over 1, a threshold of 0. The
    // tool must exit with 2, name the option and leave no output file.
    for (const char* bad : {"-f bc1 --mipmaps --alpha-coverage 0.5", "-f bc7 --alpha-coverage 0.5",
                            "-f bc7 --mipmaps --alpha-coverage 1.5", "-f bc7 --mipmaps --alpha-coverage 0"}) {
        SCOPED_TRACE(bad);
        const ToolRun b = run("compress " + q("leaves.png") + " " + bad + " -q -o " + q("bad.dds"));
        EXPECT_EQ(b.code, 2);
        EXPECT_NE(b.err.find("alpha-coverage"), std::string::npos) << b.err;
        EXPECT_FALSE(fs::exists(path("bad.dds")));
    }
}

// Rows of normals tilted up and down by the same angle: every level's normal points along x,
// tilted as their renormalised mean, (0.6, 0, 0.48) / 0.768.
Image tilted_normals(bool with_blue)
{
    Image img = blank(16, 16, false);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            // A unit vector: 0.36 + 0.4096 + 0.2304 = 1. The opposite y values cancel over two
            // rows, leaving (0.6, 0, 0.48) with length 0.768. As bytes the components are 204,
            // then 209 or 46, then 189.
            const double n[3] = {0.6, y % 2 ? -0.64 : 0.64, 0.48};
            for (int c = 0; c < 3; ++c) texel(img, x, y)[c] = uint8_t(std::lround((n[c] + 1.0) * 127.5));
            if (!with_blue) texel(img, x, y)[2] = 0;
        }
    return img;
}

TEST(Mipmaps, NormalMapLevelsHoldUnitNormals)
{
    for (bool with_blue : {true, false})
        for (MipFilter f : kFilters) {
            SCOPED_TRACE(std::string(mip_filter_name(f)) + (with_blue ? " rgb" : " rg"));
            MipSettings s = settings_of(f);
            s.normal_map = true;
            const std::vector<Image> chain = mip_chain(tilted_normals(with_blue), 5, s);
            // Level 0 is checked as well: with blue at 0, which decodes to z = -1, the source
            // normal has length sqrt(0.7696 + 1), about 1.33, so mip_chain has to rebuild z there
            // too.
            for (size_t l = 0; l < chain.size(); ++l)
                for (size_t i = 0; i < chain[l].rgba.size(); i += 4) {
                    double n[3], length = 0;
                    for (int c = 0; c < 3; ++c) {
                        n[c] = chain[l].rgba[i + size_t(c)] / 127.5 - 1.0;
                        length += n[c] * n[c];
                    }
                    ASSERT_NEAR(std::sqrt(length), 1.0, 0.01) << "level " << l << " texel " << i / 4;
                    if (l > 0) ASSERT_NEAR(n[0], 0.6 / 0.768, 0.01) << "level " << l << " texel " << i / 4;
                }
        }
}

TEST_F(Cli, Bc5NormalMapDecodesToUnitNormalsAtEveryLevel)
{
    for (bool with_blue : {true, false})
        for (const char* filter : {"box", "kaiser"}) {
            SCOPED_TRACE(std::string(filter) + (with_blue ? " rgb" : " rg"));
            save_png(tilted_normals(with_blue), path("n.png"));
            const ToolRun r = run("compress " + q("n.png") + " -f bc5 --normal --mipmaps --mip-filter " + filter +
                                  " -q -o " + q("n.dds"));
            ASSERT_EQ(r.code, 0) << r.err;
            for (size_t l = 0; l < 5; ++l) {
                const Image level = decoded_level(path("n.dds"), l);
                // z as a shader rebuilds it from x and y, and as the level's mean normal has it.
                const double want_z = l == 0 ? 0.48 : 0.48 / 0.768;
                // BC5 stores two channels, so blue is not read and the expected z is put in its
                // place. From level 1 on, x should be about 0.781 and y 0, which with z 0.625
                // gives length 1.
                for (size_t i = 0; i < level.rgba.size(); i += 4) {
                    const double x = level.rgba[i] / 127.5 - 1.0, y = level.rgba[i + 1] / 127.5 - 1.0;
                    ASSERT_LE(x * x + y * y, 1.0 + 0.01) << "level " << l;
                    ASSERT_NEAR(std::sqrt(x * x + y * y + want_z * want_z), 1.0, 0.02)
                        << "level " << l << " texel " << i / 4 << " x " << x << " y " << y;
                }
            }
        }
    // Uses the n.png left by the last pass of the loops. BC7 with --normal is refused, and the
    // message has to name BC5.
    const ToolRun bad = run("compress " + q("n.png") + " -f bc7 --normal -q -o " + q("bad.dds"));
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("BC5"), std::string::npos) << bad.err;
}

TEST_F(Cli, MipChainsDoNotDependOnTheThreadCount)
{
    // Large enough that the filter runs on a team.
    save_png(random_image(320, 240, true, 12), path("big.png"));
    for (const char* args : {"-f bc7 --srgb --mipmaps", "-f bc7 --mipmaps --mip-filter box", "-f bc5 --normal --mipmaps"}) {
        SCOPED_TRACE(args);
        ASSERT_EQ(run("compress " + q("big.png") + " " + args + " --threads 1 -q -o " + q("one.dds")).code, 0);
        ASSERT_EQ(run("compress " + q("big.png") + " " + args + " --threads 3 -q -o " + q("three.dds")).code, 0);
        // Whole files are compared, so the encoded blocks have to be independent of the thread
        // count too, not the filtered levels alone.
        EXPECT_EQ(bytes_of(path("one.dds")), bytes_of(path("three.dds")));
    }
}

} // namespace

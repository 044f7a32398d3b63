// The demo's pictures: the overview's building blocks (magnified crops, alpha over a
// checkerboard, labels, the hardest region) and the files the demo writes, checked against
// its own textures.
#include "cli_support.h"
#include "demo/canvas.h"
#include "demo/demo_overview.h"
#include "demo/test_card.h"
#include "image/image_ops.h"
#include "image/metrics.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>

namespace {

using namespace bcforge_cli_test;

Image load_png(const fs::path& p)
{
    Image img;
    std::string error;
    const auto bytes = bytes_of(p);
    EXPECT_TRUE(decode_png(bytes.data(), bytes.size(), img, error)) << p << ": " << error;
    return img;
}

const uint8_t* pixel(const Canvas& c, uint32_t x, uint32_t y) { return &c.rgb[(size_t(y) * c.width + x) * 3]; }

TEST(Canvas, CropsAreMagnifiedByNearestNeighbour)
{
    const Image img = random_image(9, 7, false, 11);
    Canvas canvas(64, 64, Rgb{1, 2, 3});
    const Region region{2, 1, 5, 4};
    draw_image(canvas, 3, 5, img, region, 4);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 20; ++x) {
            const uint8_t* want = &img.rgba[(size_t(region.y + y / 4) * img.width + region.x + x / 4) * 4];
            ASSERT_EQ(0, std::memcmp(pixel(canvas, 3 + x, 5 + y), want, 3)) << x << "," << y;
        }
    // Nothing outside the 20x16 square.
    EXPECT_EQ(0, std::memcmp(pixel(canvas, 23, 5), "\1\2\3", 3));
    EXPECT_EQ(0, std::memcmp(pixel(canvas, 3, 21), "\1\2\3", 3));
    EXPECT_EQ(0, std::memcmp(pixel(canvas, 2, 5), "\1\2\3", 3));
}

TEST(Canvas, AlphaShowsOverACheckerboardAndHalfSizeAverages)
{
    Image img;
    img.width = 32;
    img.height = 2;
    img.has_alpha = true;
    img.rgba.resize(32 * 2 * 4);
    for (uint32_t x = 0; x < 32; ++x)
        for (uint32_t y = 0; y < 2; ++y) {
            uint8_t* t = &img.rgba[(y * 32 + x) * 4];
            t[0] = 200, t[1] = 10, t[2] = 0, t[3] = x < 16 ? 0 : 255;
        }
    Canvas canvas(32, 2, Rgb{0, 0, 0});
    draw_image(canvas, 0, 0, img, {0, 0, 32, 2}, 1, 8);
    // Transparent: the checkerboard's two greys in squares of 8; opaque: the colour.
    EXPECT_EQ(pixel(canvas, 0, 0)[0], 204);
    EXPECT_EQ(pixel(canvas, 8, 0)[0], 153);
    EXPECT_EQ(pixel(canvas, 8, 0)[1], 153);
    EXPECT_EQ(0, std::memcmp(pixel(canvas, 20, 1), "\xc8\x0a\x00", 3));
    // Half size: 2x2 texels averaged before compositing.
    Image two = img;
    for (size_t i = 0; i < two.rgba.size(); i += 4) two.rgba[i + 3] = 255;
    two.rgba[0] = 100;  // texel (0, 0): red 100 against 200 in the other three
    Canvas half(16, 1, Rgb{0, 0, 0});
    draw_image(half, 0, 0, two, {0, 0, 32, 2}, 0);
    EXPECT_EQ(pixel(half, 0, 0)[0], 175);
    EXPECT_EQ(pixel(half, 1, 0)[0], 200);
}

TEST(Canvas, EveryLabelCharacterHasItsOwnGlyph)
{
    const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.:-+()/,=%<>_*";
    std::set<std::vector<uint8_t>> seen;
    for (const char c : chars) {
        Canvas canvas(5, 7, Rgb{0, 0, 0});
        EXPECT_EQ(draw_text(canvas, 0, 0, std::string(1, c), 1, Rgb{255, 255, 255}), 5u);
        EXPECT_NE(std::count(canvas.rgb.begin(), canvas.rgb.end(), 255), 0) << c << " draws nothing";
        EXPECT_TRUE(seen.insert(canvas.rgb).second) << c << " looks like another character";
    }
    Canvas lower(5, 7, Rgb{0, 0, 0}), upper(5, 7, Rgb{0, 0, 0});
    draw_text(lower, 0, 0, "x", 1, Rgb{255, 255, 255});
    draw_text(upper, 0, 0, "X", 1, Rgb{255, 255, 255});
    EXPECT_EQ(lower.rgb, upper.rgb);
    EXPECT_EQ(text_width("AB C", 2), 4u * 12 - 2);
}

TEST(DemoOverview, HardestRegionIsWhereTheErrorIs)
{
    const Image card = random_image(96, 64, false, 5);
    DemoResult r;
    r.channels = 0x7;
    r.decoded = card;
    // A planted error in a 16x16 square at (40, 24), green only, seen by one result's channels.
    for (uint32_t y = 24; y < 40; ++y)
        for (uint32_t x = 40; x < 56; ++x) r.decoded.rgba[(size_t(y) * 96 + x) * 4 + 1] ^= 0x40;
    DemoResult blind = r;
    blind.channels = 0x1;  // red only: sees nothing
    const Region found = hardest_region(card, {r, blind}, {0, 0, 96, 64}, 16);
    EXPECT_EQ(found.x, 40u);
    EXPECT_EQ(found.y, 24u);
    EXPECT_EQ(found.width, 16u);
    // Restricted to a panel without the error, it stays inside the panel.
    const Region inside = hardest_region(card, {r}, {0, 0, 32, 32}, 16);
    EXPECT_LE(inside.x + 16, 32u);
    EXPECT_LE(inside.y + 16, 32u);
}

TEST_F(Cli, DemoPicturesShowItsOwnTextures)
{
    const ToolRun r = run("demo --json --out-dir " + q("demo"));
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    const Image card = make_test_card();
    EXPECT_EQ(load_png(path("demo/testcard.png")).rgba, card.rgba);

    ASSERT_EQ(doc["formats"].size(), 3u);
    const unsigned masks[] = {0x7, 0x3, 0xF};
    for (size_t i = 0; i < 3; ++i) {
        const nlohmann::json& f = doc["formats"][i];
        const std::string name = f["format"];
        SCOPED_TRACE(name);
        const auto file = bytes_of(f["texture"].get<std::string>());
        EXPECT_EQ(f["bytes"], file.size());
        const DdsImage dds = parse(file);
        Image decoded;
        decoded.width = card.width;
        decoded.height = card.height;
        decoded.rgba.resize(card.rgba.size());
        decode_image_rgba(dds.format, file.data() + dds.levels[0].offset, card.width, card.height,
                          decoded.rgba.data());
        if (name == "bc7")  // marked straight alpha: the decoded alpha as it is
            EXPECT_EQ(dds.alpha_mode, DdsAlphaMode::straight);
        const ErrorStats stats = measure_error(card.rgba.data(), decoded.rgba.data(), card.rgba.size() / 4);
        EXPECT_NEAR(f["psnr"].get<double>(), psnr_over(stats, masks[i]), 1e-9);
        EXPECT_GT(f["psnr"].get<double>(), 35.0);
        // The heat map is of this texture's errors, over the channels it stores.
        const Image heat = load_png(f["heat_map"].get<std::string>());
        const std::vector<uint8_t> want = error_heat_map(card, decoded, masks[i]);
        ASSERT_EQ(heat.rgba.size() / 4, want.size() / 3);
        for (size_t t = 0; t < want.size() / 3; ++t)
            ASSERT_EQ(0, std::memcmp(&heat.rgba[4 * t], &want[3 * t], 3)) << "texel " << t;
        if (name == "bc5") {
            // Blue rebuilt: in the normal-map panel close to the source's blue.
            const Image z = load_png(path("demo/testcard_bc5_z.png"));
            double total = 0;
            const uint32_t x0 = panel_x(TestCardPanel::normal_sphere), y0 = panel_y(TestCardPanel::normal_sphere);
            for (uint32_t y = y0; y < y0 + kTestCardPanelSize; ++y)
                for (uint32_t x = x0; x < x0 + kTestCardPanelSize; ++x) {
                    const size_t t = (size_t(y) * card.width + x) * 4 + 2;
                    total += std::abs(int(z.rgba[t]) - int(card.rgba[t]));
                }
            EXPECT_LT(total / (kTestCardPanelSize * kTestCardPanelSize), 2.0);
        }
    }
    // Three crops, each a window of the panel it names.
    ASSERT_EQ(doc["crops"].size(), 3u);
    const TestCardPanel panels[] = {TestCardPanel::gradients, TestCardPanel::edges, TestCardPanel::noise};
    for (size_t i = 0; i < 3; ++i) {
        const nlohmann::json& c = doc["crops"][i];
        const uint32_t x = c["x"], y = c["y"], w = c["width"], h = c["height"];
        EXPECT_GE(x, panel_x(panels[i]));
        EXPECT_GE(y, panel_y(panels[i]));
        EXPECT_LE(x + w, panel_x(panels[i]) + kTestCardPanelSize);
        EXPECT_LE(y + h, panel_y(panels[i]) + kTestCardPanelSize);
    }
    // One overview picture, wide enough for four half-size views side by side.
    EXPECT_EQ(doc["overview"], (path("demo") / "testcard_overview.png").string());
    const Image overview = load_png(path("demo/testcard_overview.png"));
    EXPECT_GE(overview.width, 4 * card.width / 2);
    EXPECT_GE(overview.height, card.height);
    EXPECT_NE(r.err.find("testcard_overview.png"), std::string::npos) << r.err;
}

} // namespace

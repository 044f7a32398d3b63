// sRGB and linear textures: the transfer function, the tags compress writes, the refusals, and
// what decompress and compare report.
#include "cli_support.h"
#include "image/colour_space.h"

#include <cmath>
#include <cstring>

namespace {

using namespace bcforge_cli_test;

TEST(ColourSpace, TransferFunctionRoundTripsEveryByteAndHitsKnownPoints)
{
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    // Passing for all 256 values also means no two bytes share a decoded value.
    for (int v = 0; v < 256; ++v) EXPECT_EQ(linear_to_srgb(srgb_to_linear(uint8_t(v))), v) << v;
    struct Point { float linear; int srgb; };
    // Half the light is 187.5 encoded; the linear segment ends at 0.0031308.
    const Point points[] = {{0.0f, 0}, {1.0f, 255}, {0.5f, 188}, {0.2158605f, 128}, {0.0030f, 10},
                            {-1.0f, 0}, {2.0f, 255}};
    // 0.0030 lies below the join, so it encodes as 0.0030 * 12.92 * 255 = 9.88, rounded to 10. The
    // points -1 and 2 must clamp to 0 and 255 rather than wrap in the byte.
    for (const Point& p : points) EXPECT_EQ(linear_to_srgb(p.linear), p.srgb) << p.linear;
    EXPECT_NEAR(srgb_to_linear(128), 0.2158605f, 1e-6f);
    // 10 / 255 is about 0.0392, under the 0.04045 join, so decoding is a plain division by 12.92
    // with no power.
    EXPECT_FLOAT_EQ(srgb_to_linear(10), float(10 / 255.0 / 12.92));
}

TEST(ColourSpace, TableEncodingEqualsTheTransferFunction)
{
    // A dense sweep, and both neighbours of every float nearest a decoded midpoint, where the
    // rounding changes.
    for (int i = -1000; i <= 4000000 + 1000; ++i) {
        // The sweep runs from -0.00025 to 1.00025 in steps of 2.5e-7, so both clamped ends are
        // crossed as well as the whole valid range.
        const float l = float(i) / 4000000.0f;
        // ASSERT stops at the first mismatch; an EXPECT could print millions of failures from this
        // loop.
        ASSERT_EQ(linear_to_srgb(l), linear_to_srgb_exact(l)) << l;
    }
    for (int v = 1; v < 256; ++v) {
        // This decodes the point halfway between bytes v - 1 and v. For v up to 10 it is on the
        // linear segment; v = 11 gives 10.5 / 255 = 0.0412, the first on the power curve.
        float l = float((v - 0.5) / 255.0 <= 0.04045 ? (v - 0.5) / 255.0 / 12.92
                                                     : std::pow(((v - 0.5) / 255.0 + 0.055) / 1.055, 2.4));
        // Four steps down, then eight checks going up, cover the floats from four below the
        // computed midpoint to three above it, which absorbs the rounding of the double to float.
        for (int k = 0; k < 4; ++k) l = std::nextafter(l, 0.0f);
        for (int k = 0; k < 8; ++k, l = std::nextafter(l, 1.0f)) ASSERT_EQ(linear_to_srgb(l), linear_to_srgb_exact(l)) << v;
    }
}

TEST_F(Cli, SrgbAndLinearTagEachFormatAsItCan)
{
    struct Case { const char* args; BlockFormat format; DdsContainer container; uint32_t dxgi; bool srgb; };
    // Only --srgb moves bc1 out of the legacy container, whose dxgi is expected as 0; --linear
    // writes the same tags as giving neither option. bc7 and bc5 use DX10 in every row.
    const Case cases[] = {
        {"-f bc1", BlockFormat::bc1, DdsContainer::legacy, 0, false},
        {"-f bc1 --linear", BlockFormat::bc1, DdsContainer::legacy, 0, false},
        {"-f bc1 --srgb", BlockFormat::bc1, DdsContainer::dx10, kDxgiBc1Srgb, true},
        {"-f bc7", BlockFormat::bc7, DdsContainer::dx10, kDxgiBc7, false},
        {"-f bc7 --linear", BlockFormat::bc7, DdsContainer::dx10, kDxgiBc7, false},
        {"-f bc7 --srgb", BlockFormat::bc7, DdsContainer::dx10, kDxgiBc7Srgb, true},
        {"-f bc5 --linear", BlockFormat::bc5, DdsContainer::dx10, kDxgiBc5, false},
    };
    // 9 x 6 is no multiple of 4, so the 3 x 2 blocks include partly filled ones at the right and
    // bottom edges.
    const Image img = random_image(9, 6, true, 3);
    save_png(img, path("in.png"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = run("compress " + q("in.png") + " " + c.args + " -q -o " + q("out.dds"));
        ASSERT_EQ(r.code, 0) << r.err;
        const auto file = bytes_of(path("out.dds"));
        const DdsImage dds = parse(file);
        EXPECT_EQ(dds.format, c.format);
        EXPECT_EQ(dds.container, c.container);
        EXPECT_EQ(dds.dxgi_format, c.dxgi);
        EXPECT_EQ(dds.srgb, c.srgb);
        // The tag changes no block: a single level is the library's encoding of the texels.
        const auto want = reference_blocks(img, c.format);
        // The size is asserted first so that memcmp can't read past either buffer.
        ASSERT_EQ(dds.levels[0].size, want.size());
        EXPECT_EQ(0, std::memcmp(file.data() + dds.levels[0].offset, want.data(), want.size()));

        const ToolRun d = run("decompress " + q("out.dds") + " -o " + q("out.png"));
        ASSERT_EQ(d.code, 0) << d.err;
        EXPECT_NE(d.out.find(c.srgb ? ", sRGB" : ", linear"), std::string::npos) << d.out;
        const ToolRun m = run("compare " + q("in.png") + " " + q("out.dds"));
        ASSERT_EQ(m.code, 0) << m.err;
        EXPECT_NE(m.out.find(c.srgb ? ", sRGB" : ", linear"), std::string::npos) << m.out;
    }
}

TEST_F(Cli, SrgbIsRefusedWhereItMeansNothing)
{
    save_png(random_image(8, 8, false, 1), path("in.png"));
    struct Case { const char* args; const char* message; };
    // BC7 does have an sRGB form, so the second row can fail only because the two options
    // contradict each other.
    const Case cases[] = {
        {"-f bc5 --srgb", "BC5 has no sRGB form"},
        {"-f bc7 --srgb --linear", "--linear: --srgb says the texels are colour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = run("compress " + q("in.png") + " " + c.args + " -q -o " + q("out.dds"));
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Both rows name the same output, so a file left behind by the first would fail the second
        // too.
        EXPECT_FALSE(fs::exists(path("out.dds")));
    }
}

TEST(DdsColourSpace, WriterTagsSrgbOnlyWhereTheFormatHasIt)
{
    struct Case { BlockFormat format; DdsContainer container; bool ok; uint32_t dxgi; };
    const Case cases[] = {
        {BlockFormat::bc1, DdsContainer::dx10, true, kDxgiBc1Srgb},
        {BlockFormat::bc7, DdsContainer::dx10, true, kDxgiBc7Srgb},
        {BlockFormat::bc1, DdsContainer::legacy, false, 0},
        {BlockFormat::bc5, DdsContainer::dx10, false, 0},
        {BlockFormat::bc4, DdsContainer::dx10, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        DdsDescription d;
        d.format = c.format;
        d.width = d.height = 4;
        d.srgb = true;
        d.container = c.container;
        // The payload size is computed from the description, so its format and dimensions must be
        // set before this line. The blocks stay zero because only the header's tags are examined.
        std::vector<uint8_t> blocks(dds_payload_bytes(d)), file;
        std::string error;
        ASSERT_EQ(write_dds(d, blocks.data(), blocks.size(), file, error), c.ok) << error;
        // A refused description has no file to read back; its check ends with the writer's return
        // value.
        if (!c.ok) continue;
        DdsImage back;
        ASSERT_TRUE(read_dds(file.data(), file.size(), back, error)) << error;
        EXPECT_TRUE(back.srgb);
        EXPECT_EQ(back.dxgi_format, c.dxgi);
    }
}

} // namespace

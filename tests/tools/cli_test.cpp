// The bcforge binary end to end: what it writes (checked against the library called directly),
// mipmaps, the commands' reports, and every kind of bad input (exit code, message, no file).
#include "cli_support.h"
#include "codecs/jpeg_io.h"
#include "image/image_ops.h"
#include "image/metrics.h"
#include "image/mipmaps.h"
#include "jpeg_writer.h"

#include <cstring>

namespace {

using namespace bcforge_cli_test;

// ---- What compress writes ------------------------------------------------------------------

TEST_F(Cli, CompressWritesTheLibrarysBlocksForEveryFormatAndOddSize)
{
    // One expected result per format flag: the parsed header must show this container and DXGI
    // code. BC1 goes into a legacy header, where the code is expected as 0; 83 and 98 are DXGI's
    // BC5_UNORM and BC7_UNORM.
    struct Fmt { const char* flag; BlockFormat format; DdsContainer container; uint32_t dxgi; };
    const Fmt formats[] = {{"bc1", BlockFormat::bc1, DdsContainer::legacy, 0},
                           {"bc5", BlockFormat::bc5, DdsContainer::dx10, 83},
                           {"bc7", BlockFormat::bc7, DdsContainer::dx10, 98}};
    // Sizes chosen around the 4x4 block grid: 1x1 pads to a single block, 5x3 to 8x4 (2 blocks),
    // 13x9 to 16x12 (12 blocks), while 16x8 needs no padding.
    const uint32_t sizes[][2] = {{1, 1}, {5, 3}, {13, 9}, {16, 8}};
    for (const auto& s : sizes) {
        for (bool alpha : {false, true}) {
            // The seed comes from the size alone (5x3 gives 5 * 31 + 3 = 158), so a failing case
            // makes the same texels on the next run.
            const Image img = random_image(s[0], s[1], alpha, s[0] * 31 + s[1]);
            save_png(img, path("in.png"));
            for (const Fmt& f : formats) {
                SCOPED_TRACE(std::string(f.flag) + " " + std::to_string(s[0]) + "x" + std::to_string(s[1]) +
                             (alpha ? " alpha" : ""));
                // Without --quiet the tool may write a summary to stderr, and the check below that
                // stderr is empty would not be a fair one.
                const ToolRun r = run("compress " + q("in.png") + " -f " + f.flag + " -o " + q("out.dds") + " --quiet");
                ASSERT_EQ(r.code, 0) << r.err;
                EXPECT_EQ(r.err, "");
                const auto file = bytes_of(path("out.dds"));
                const DdsImage dds = parse(file);
                EXPECT_EQ(dds.format, f.format);
                EXPECT_EQ(dds.container, f.container);
                EXPECT_EQ(dds.dxgi_format, f.dxgi);
                EXPECT_EQ(dds.width, s[0]);
                EXPECT_EQ(dds.height, s[1]);
                ASSERT_EQ(dds.levels.size(), 1u);
                // The alpha mode is checked only for the DX10 container. BC1 and BC5 inputs with
                // alpha lose it, so straight alpha is expected from BC7 alone, and only when the
                // source image has alpha.
                if (f.container == DdsContainer::dx10)
                    EXPECT_EQ(dds.alpha_mode, alpha && f.format == BlockFormat::bc7 ? DdsAlphaMode::straight
                                                                                    : DdsAlphaMode::opaque);
                EXPECT_EQ(dds.has_alpha, alpha && f.format == BlockFormat::bc7);
                // Padding is where the two sides could differ: reference_blocks repeats the last
                // column and row up to the next multiple of 4, so a tool that padded with zeros
                // would fail at 1x1, 5x3 and 13x9.
                const auto want = reference_blocks(img, f.format);
                ASSERT_EQ(dds.levels[0].size, want.size());
                EXPECT_EQ(0, std::memcmp(file.data() + dds.levels[0].offset, want.data(), want.size()));
                // The file must end with the last block. For 13x9 in BC7 that is 12 blocks of 16
                // bytes, 192 bytes after the level's offset.
                EXPECT_EQ(file.size(), dds.levels[0].offset + want.size());
            }
        }
    }
}

// Runs the tool with the box filter, builds the same chain in process with mip_chain, encodes each
// of its levels with reference_blocks and compares the bytes level by level.
TEST_F(Cli, MipmapsMakeTheFullChainOfBoxFilteredLevels)
{
    const Image img = random_image(13, 9, true, 5);
    save_png(img, path("in.png"));
    const ToolRun r = run("compress " + q("in.png") + " -f bc7 --mipmaps --mip-filter box -o " + q("out.dds"));
    ASSERT_EQ(r.code, 0) << r.err;
    const auto file = bytes_of(path("out.dds"));
    const DdsImage dds = parse(file);
    // Each side halves rounding down and stops at 1: 13, 6, 3, 1 and 9, 4, 2, 1. The odd sizes
    // make the filter handle uneven footprints as well.
    const uint32_t want[][2] = {{13, 9}, {6, 4}, {3, 2}, {1, 1}};
    ASSERT_EQ(dds.levels.size(), 4u);
    MipSettings box;
    box.filter = MipFilter::box;
    // The source has alpha and the command line asks for no weighting, so this pins the tool's
    // default: colours weighted by alpha when an image with alpha is reduced.
    box.alpha_weighted = true;
    const std::vector<Image> chain = mip_chain(img, 4, box);
    for (size_t l = 0; l < 4; ++l) {
        SCOPED_TRACE(l);
        EXPECT_EQ(dds.levels[l].width, want[l][0]);
        EXPECT_EQ(dds.levels[l].height, want[l][1]);
        // Each level is padded from its own size, not cut from the padded level above: 6x4 becomes
        // 8x4, while 3x2 and 1x1 both become 4x4.
        const auto blocks = reference_blocks(chain[l], BlockFormat::bc7);
        ASSERT_EQ(dds.levels[l].size, blocks.size());
        EXPECT_EQ(0, std::memcmp(file.data() + dds.levels[l].offset, blocks.data(), blocks.size()));
    }
    // DDS caps: complex and mipmap set, mip count flag.
    const uint32_t caps = uint32_t(file[108]) | uint32_t(file[109]) << 8 | uint32_t(file[110]) << 16;
    // The mask joins complex (0x8), texture (0x1000) and mipmap (0x400000). Its highest bit is 22,
    // so the three bytes read from offset 108 are enough; other bits may be set without failing
    // the check.
    EXPECT_EQ(caps & 0x401008u, 0x401008u);
}

// Compares files limited by --mip-levels with the start of one full-chain file, so a lower limit
// may drop levels from the end but must not change those that stay.
TEST_F(Cli, MipLevelsCountsTheTopLevelAndStopsAtTheFullChain)
{
    save_png(random_image(13, 9, false, 6), path("in.png"));
    ASSERT_EQ(run("compress " + q("in.png") + " -f bc7 --mipmaps -q -o " + q("full.dds")).code, 0);
    const std::string full = slurp(path("full.dds"));
    // Pairs of requested and expected level counts. A 13x9 image has four levels down to 1x1, so 9
    // and 32 both give 4; 32 is also the highest count used here, as 33 is refused in the bad
    // input test.
    const size_t cases[][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {9, 4}, {32, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        const ToolRun r = run("compress " + q("in.png") + " -f bc7 -q --mip-levels " + std::to_string(c[0]) + " -o " +
                              q("out.dds"));
        ASSERT_EQ(r.code, 0) << r.err;
        const auto file = bytes_of(path("out.dds"));
        const DdsImage dds = parse(file);
        ASSERT_EQ(dds.levels.size(), c[1]);
        // The same levels as the full chain, and nothing after them.
        const size_t end = dds.levels.back().offset + dds.levels.back().size;
        EXPECT_EQ(file.size(), end);
        // The comparison starts at the first level's offset because the headers hold the level
        // count and so differ between the files. Reading the full file at the same offset relies
        // on both headers having the same length.
        EXPECT_EQ(0, std::memcmp(file.data() + dds.levels[0].offset, full.data() + dds.levels[0].offset,
                                 end - dds.levels[0].offset));
    }
}

// Asks mip_chain for two levels and returns the second, leaving settings other than the filter at
// their defaults. The image must be larger than 1x1, or there is no second level to index.
Image box_level1(const Image& img)
{
    MipSettings box;
    box.filter = MipFilter::box;
    return mip_chain(img, 2, box)[1];
}

// A plain TEST rather than a Cli one: it calls mip_chain in process through box_level1, needing
// neither the tool nor a work folder, and checks the filter against sums worked out by hand.
TEST(BoxMips, BoxFilterWeightsCoverOddSizes)
{
    // 3x1 -> 1x1: the mean of three; 5x2 -> 2x1: weights 2, 2, 1 and 1, 2, 2 per row.
    Image a;
    a.width = 3;
    a.height = 1;
    a.rgba = {0, 0, 0, 255, 30, 0, 0, 255, 61, 0, 0, 255};
    EXPECT_EQ(box_level1(a).rgba[0], 30);  // 91 / 3 rounded
    Image b;
    b.width = 5;
    b.height = 2;
    // Green, blue and alpha stay 0 and only red is filled in below. With alpha 0 throughout, red
    // is still expected to come out as the plain box mean.
    b.rgba.assign(5 * 2 * 4, 0);
    // Going from 5 texels to 2, each output covers 2.5 inputs, so the middle texel is split
    // between them: weights 2, 2, 1 over 5. Both rows are equal, so averaging vertically changes
    // nothing. The outlying 250 would show up at once if it leaked into the left output.
    const uint8_t reds[5] = {10, 20, 30, 40, 250};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) b.rgba[(y * 5 + x) * 4] = reds[x];
    const Image h = box_level1(b);
    ASSERT_EQ(h.width, 2u);
    ASSERT_EQ(h.height, 1u);
    // Adding 2, half the divisor rounded down, rounds to nearest: (20 + 40 + 30 + 2) / 5 = 92 / 5
    // = 18 in integer division.
    EXPECT_EQ(h.rgba[0], (2 * 10 + 2 * 20 + 30 + 2) / 5);           // 18
    // The shared middle texel counts here as well: (30 + 80 + 500 + 2) / 5 = 612 / 5 = 122. Index
    // 4 is the red of the second output texel.
    EXPECT_EQ(h.rgba[4], (30 + 2 * 40 + 2 * 250 + 2) / 5);          // 122
    // Even sizes: the rounded mean of each 2x2.
    Image c;
    c.width = c.height = 2;
    // Per channel the sums are 7, 9, 12 and 17; over 4 they give 1.75, 2.25, 3 and 4.25, which
    // round to 2, 2, 3 and 4. Red rounds up and green down, so plain truncation would fail.
    c.rgba = {1, 2, 3, 4, 2, 2, 3, 4, 2, 2, 3, 4, 2, 3, 3, 5};
    const Image d = box_level1(c);
    EXPECT_EQ(bcforge_test::to_hex(d.rgba), "02 02 03 04");
}

// Whole files are compared, headers included, for one thread against three. 64x40 texels are 160
// blocks, enough work to be split, and 10 block rows do not divide evenly by three.
TEST_F(Cli, ThreadCountChangesNoByte)
{
    save_png(random_image(64, 40, true, 9), path("in.png"));
    for (const char* f : {"bc1", "bc5", "bc7"}) {
        ASSERT_EQ(run("compress " + q("in.png") + " -f " + f + " --threads 1 -o " + q("one.dds")).code, 0);
        ASSERT_EQ(run("compress " + q("in.png") + " -f " + f + " --threads 3 -o " + q("three.dds")).code, 0);
        EXPECT_EQ(slurp(path("one.dds")), slurp(path("three.dds"))) << f;
    }
}

TEST_F(Cli, SeveralInputsGoToTheOutputFolder)
{
    // The output folder exists before the run, so this test is about naming and placing the
    // outputs, not about creating the folder.
    fs::create_directories(path("out"));
    save_png(random_image(8, 8, false, 1), path("a.png"));
    save_png(random_image(12, 4, false, 2), path("b.png"));
    const ToolRun r = run("compress " + q("a.png") + " " + q("b.png") + " -f bc1 --out-dir " + q("out"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(path("out/a.dds")));
    EXPECT_TRUE(fs::exists(path("out/b.dds")));
    EXPECT_NE(r.err.find("2 of 2 files"), std::string::npos) << r.err;
    // Stderr is redirected to a file by run, so the tool must notice that it is no terminal and
    // leave out a line that redraws itself with carriage returns.
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << "progress line on a non-terminal";
    // Without a destination the output goes beside the input.
    ASSERT_EQ(run("compress " + q("a.png") + " -f bc5 -q").code, 0);
    // The earlier run wrote to out/a.dds, so a.dds next to a.png can only come from the run
    // without a destination.
    EXPECT_TRUE(fs::exists(path("a.dds")));
}

// Detects the option by its effect. Within a 4x4 block the gradient of random_image adds at most
// 21 + 15 to noise below 40, a spread under 255, so with this threshold each block should count as
// solid.
TEST_F(Cli, SolidThresholdReachesTheLibrary)
{
    const Image img = random_image(16, 16, false, 3);
    save_png(img, path("in.png"));
    ASSERT_EQ(run("compress " + q("in.png") + " -f bc1 --solid-threshold 255 -o " + q("out.dds")).code, 0);
    const auto file = bytes_of(path("out.dds"));
    const DdsImage dds = parse(file);
    // 16x16 texels are 4x4 = 16 BC1 blocks of 8 bytes each.
    for (size_t b = 0; b < 16; ++b) {
        const uint8_t* block = file.data() + dds.levels[0].offset + 8 * b;
        // A BC1 block starts with its two endpoint colours as little-endian 16-bit words. A flat
        // block is recognised here by the two being equal.
        EXPECT_EQ(block[0] | block[1] << 8, block[2] | block[3] << 8) << "block " << b << " not flat";
    }
}

// A 32-bit TGA of the image, bottom row first as TGA stores by default.
std::vector<uint8_t> tga_of(const Image& img)
{
    // The 18-byte TGA header: type 2 is uncompressed true colour, width and height are
    // little-endian 16-bit values, then come 32 bits per texel and a descriptor of 8 alpha bits.
    // Its origin bit is clear, which means bottom row first. Sides above 65535 do not fit.
    std::vector<uint8_t> file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(img.width), uint8_t(img.width >> 8),
                                 uint8_t(img.height), uint8_t(img.height >> 8), 32, 8};
    // The decrement happens in the test, so y runs from height - 1 down to 0 and a height of 0
    // skips the loop. With an unsigned y, a condition of y >= 0 would never end.
    for (uint32_t y = img.height; y-- > 0;)
        for (uint32_t x = 0; x < img.width; ++x) {
            const uint8_t* t = img.rgba.data() + (size_t(y) * img.width + x) * 4;
            // TGA stores blue, green, red, alpha, so red and blue swap places here.
            file.insert(file.end(), {t[2], t[1], t[0], t[3]});
        }
    return file;
}

// Each input is read by what it holds, whatever its name: the texture of a TGA is that of the
// PNG of the same texels, the texture of a JPEG that of the PNG of its decoded texels, and
// compare reads them as originals.
TEST_F(Cli, InputsAreReadByTheirContentNotTheirName)
{
    const Image img = random_image(13, 7, true, 4);
    save_png(img, path("texels.png"));
    write_bytes(path("tga.png"), tga_of(img));
    write_bytes(path("tga.tga"), tga_of(img));
    std::vector<uint8_t> rgb;
    // write_jpeg is given three channels, so each fourth byte, the alpha, is left out.
    for (size_t i = 0; i < img.rgba.size(); ++i)
        if (i % 4 != 3) rgb.push_back(img.rgba[i]);
    std::string error;
    const auto jpeg = bcforge_test::write_jpeg(rgb.data(), 13, 7, 3, {}, error);
    ASSERT_FALSE(jpeg.empty()) << error;
    write_bytes(path("photo.tga"), jpeg);
    Image photo;
    // JPEG is lossy, so the original texels cannot serve as the reference. The file is decoded
    // here and its texels saved as a PNG, which keeps them exactly.
    ASSERT_TRUE(decode_jpeg(jpeg.data(), jpeg.size(), photo, error)) << error;
    save_png(photo, path("photo_texels.png"));
    std::vector<uint8_t> png = bytes_of(path("texels.png"));
    write_bytes(path("png.jpg"), png);

    // Each pair is a file under a possibly misleading name and a PNG holding the same texels.
    // Compressing both must give identical files, which fails if the extension picks the reader.
    const std::pair<const char*, const char*> same[] = {
        {"tga.png", "texels.png"}, {"tga.tga", "texels.png"}, {"png.jpg", "texels.png"}, {"photo.tga", "photo_texels.png"}};
    for (const auto& [input, reference] : same) {
        SCOPED_TRACE(input);
        ASSERT_EQ(run("compress " + q(input) + " -f bc7 -q -o " + q("a.dds")).code, 0);
        ASSERT_EQ(run("compress " + q(reference) + " -f bc7 -q -o " + q("b.dds")).code, 0);
        EXPECT_EQ(slurp(path("a.dds")), slurp(path("b.dds")));
        // b.dds was made from the reference, so this also shows that compare can open the oddly
        // named input. Only the exit code is checked, not the error it reports.
        const ToolRun r = run("compare " + q(input) + " " + q("b.dds"));
        EXPECT_EQ(r.code, 0) << r.err;
    }
    // Named after its input, whatever the input's extension.
    ASSERT_EQ(run("compress " + q("tga.tga") + " " + q("photo.tga") + " -f bc1 -q --out-dir " + q(".")).code, 0);
    // The extension is replaced, not added to: tga.tga gives tga.dds. No earlier run in this test
    // writes either of these names.
    EXPECT_TRUE(fs::exists(path("tga.dds")));
    EXPECT_TRUE(fs::exists(path("photo.dds")));
}

// ---- decompress and compare ------------------------------------------------------------------

TEST_F(Cli, DecompressWritesTheChannelsEachFormatHas)
{
    // channels is what the PNG must have, which is not always what the blocks store: BC5 holds two
    // channels but is expected as RGB, and BC7 depends on whether the file is described as having
    // alpha.
    struct Case { const char* name; BlockFormat format; DdsContainer container; bool alpha; int channels; };
    const Case cases[] = {
        {"bc1", BlockFormat::bc1, DdsContainer::legacy, false, 3},
        {"bc4 legacy", BlockFormat::bc4, DdsContainer::legacy, false, 1},
        {"bc4 dx10", BlockFormat::bc4, DdsContainer::dx10, false, 1},
        {"bc5", BlockFormat::bc5, DdsContainer::legacy, false, 3},
        {"bc7 opaque", BlockFormat::bc7, DdsContainer::dx10, false, 3},
        {"bc7 alpha", BlockFormat::bc7, DdsContainer::dx10, true, 4},
    };
    Rng rng(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DdsDescription d;
        d.format = c.format;
        d.width = 10;
        d.height = 6;
        d.has_alpha = c.alpha;
        d.container = c.container;
        // 10x6 texels cover 3x2 = 6 blocks: 48 bytes for the 8-byte blocks of BC1 and BC4, 96 for
        // the 16-byte ones of BC5 and BC7. Random bytes exercise the decoder without going through
        // the encoder.
        std::vector<uint8_t> blocks(dds_payload_bytes(d));
        for (auto& b : blocks) b = rng.byte();
        // BC1 picks its mode by comparing the two endpoints: when color0 is not greater than
        // color1, index 3 means transparent black. Random blocks would hit that often, and the
        // file would no longer suit a three-channel PNG.
        if (c.format == BlockFormat::bc1)  // four-colour blocks only, so the file is opaque
            for (size_t i = 0; i < blocks.size(); i += 8) {
                blocks[i + 1] |= 0x80;  // color0 >= 0x8000 > color1
                blocks[i + 3] &= 0x7F;
            }
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(write_dds(d, blocks.data(), blocks.size(), file, error));
        ASSERT_TRUE(write_file_atomic(path("in.dds").string(), file, error));
        const ToolRun r = run("decompress " + q("in.dds") + " -o " + q("out.png"));
        ASSERT_EQ(r.code, 0) << r.err;
        const auto png = bytes_of(path("out.png"));
        // Byte 25 follows the 8-byte signature, the chunk length and type (8), width and height
        // (8) and the bit depth (1). The colour types are 0 for grey, 2 for RGB and 6 for RGBA.
        EXPECT_EQ(png[25], c.channels == 1 ? 0 : c.channels == 3 ? 2 : 6) << "PNG colour type";
        Image got;
        ASSERT_TRUE(decode_png(png.data(), png.size(), got, error)) << error;
        std::vector<uint8_t> want(10 * 6 * 4);
        decode_image_rgba(c.format, blocks.data(), 10, 6, want.data());
        for (size_t i = 0; i < want.size(); ++i) {
            // A PNG without alpha cannot return the decoded one. Random BC7 blocks may well decode
            // to alpha below 255 even though the file is described as opaque, so alpha is compared
            // only for the four-channel case.
            if (i % 4 == 3 && c.channels != 4) continue;
            ASSERT_EQ(got.rgba[i], want[i]) << i;
        }
    }
}

// Reads the number after the first "overall" in a compare report. It takes the 12 characters after
// the 7-letter word, and atof skips leading spaces and stops at the unit, so "overall  41.23 dB"
// gives 41.23. Returns -1 when the word is absent and 1e9 for "inf", so that the result can be
// compared with ==.
double overall_psnr(const std::string& report)
{
    const size_t at = report.find("overall");
    if (at == std::string::npos) return -1;
    const std::string value = report.substr(at + 7, 12);
    return value.find("inf") != std::string::npos ? 1e9 : std::atof(value.c_str());
}

// Works out the PSNR a second way, by decoding the blocks and measuring in process, and holds the
// printed figure against it. 20x12 is a whole number of blocks, so padding plays no part.
TEST_F(Cli, CompareReportsTheSamePsnrAsTheDecodedFile)
{
    const Image img = random_image(20, 12, true, 8);
    save_png(img, path("in.png"));
    for (const char* f : {"bc1", "bc5", "bc7"}) {
        SCOPED_TRACE(f);
        ASSERT_EQ(run("compress " + q("in.png") + " -f " + f + " -q -o " + q("out.dds")).code, 0);
        const ToolRun r = run("compare " + q("in.png") + " " + q("out.dds") + " --diff " + q("diff.png"));
        ASSERT_EQ(r.code, 0) << r.err;
        const auto file = bytes_of(path("out.dds"));
        const DdsImage dds = parse(file);
        std::vector<uint8_t> decoded(20 * 12 * 4);
        decode_image_rgba(dds.format, file.data() + dds.levels[0].offset, 20, 12, decoded.data());
        const ErrorStats stats = measure_error(img.rgba.data(), decoded.data(), 20 * 12);
        // One bit per channel with red lowest: 7 is RGB for BC1, 3 is red and green for BC5, 15 is
        // RGBA for BC7. Counting a channel the format does not store would swamp the real error.
        const unsigned mask = std::string(f) == "bc1" ? 7u : std::string(f) == "bc5" ? 3u : 15u;
        // The tolerance leaves room for a figure printed with two decimals, which rounding can
        // move by up to 0.005.
        EXPECT_NEAR(overall_psnr(r.out), psnr_over(stats, mask), 0.006) << r.out;
        EXPECT_EQ(r.out.find(" B "), std::string(f) == "bc5" ? std::string::npos : r.out.find(" B ")) << r.out;
        Image diff;
        std::string error;
        const auto png = bytes_of(path("diff.png"));
        ASSERT_TRUE(decode_png(png.data(), png.size(), diff, error)) << error;
        EXPECT_EQ(diff.width, 20u);
        EXPECT_EQ(diff.height, 12u);
    }
    // A file compared with its own decoded texels: no error at all.
    ASSERT_EQ(run("decompress " + q("out.dds") + " -o " + q("back.png")).code, 0);
    // After the loop out.dds is the BC7 file of the last pass. It carries alpha, so back.png keeps
    // all four channels and the comparison can be exact.
    const ToolRun r = run("compare " + q("back.png") + " " + q("out.dds"));
    EXPECT_EQ(overall_psnr(r.out), 1e9) << r.out;
    EXPECT_NE(r.out.find("largest absolute error: 0"), std::string::npos) << r.out;
}

// Checks the demo through its files and its printed table. The demo folder is not created
// beforehand, so the tool has to make it.
TEST_F(Cli, DemoWritesEveryFormatAndATable)
{
    const ToolRun r = run("demo --threads 2 --out-dir " + q("demo"));
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* name : {"testcard.png", "testcard_bc1.dds", "testcard_bc1.png", "testcard_bc5.dds",
                             "testcard_bc5.png", "testcard_bc7.dds", "testcard_bc7.png"})
        EXPECT_TRUE(fs::exists(path("demo") / name)) << name;
    for (const char* row : {"BC1 ", "BC5 ", "BC7 "}) {
        const size_t at = r.out.find(row);
        // This has to stop the test: calling substr with npos would throw instead of showing the
        // report.
        ASSERT_NE(at, std::string::npos) << r.out;
        std::istringstream line(r.out.substr(at, r.out.find('\n', at) - at));
        std::string format, file, size, unit;
        double mpix = 0, psnr_db = 0;
        // Splits the row at white space, with the size and its unit as separate words. If a column
        // is missing or not a number, mpix or psnr_db ends up 0 and the checks below fail.
        line >> format >> file >> size >> unit >> mpix >> psnr_db;
        EXPECT_GT(mpix, 0) << row;
        EXPECT_GT(psnr_db, 35) << row;
        // The upper limit catches a wrong column or a comparison of the image with itself, which a
        // lower limit alone would accept.
        EXPECT_LT(psnr_db, 80) << row;
    }
    const auto dds = bytes_of(path("demo/testcard_bc7.dds"));
    EXPECT_EQ(parse(dds).alpha_mode, DdsAlphaMode::straight);
}

// ---- Bad input -------------------------------------------------------------------------------

TEST_F(Cli, BadInputGivesOneMessageAnExitCodeAndNoFile)
{
    save_png(random_image(8, 8, false, 1), path("good.png"));
    save_png(random_image(4, 4, false, 2), path("small.png"));
    ASSERT_EQ(run("compress " + q("good.png") + " -f bc7 -q -o " + q("good.dds")).code, 0);
    ASSERT_EQ(run("compress " + q("good.png") + " -f bc7 --mipmaps -q -o " + q("mips.dds")).code, 0);
    const auto good_png = bytes_of(path("good.png"));
    const auto good_dds = bytes_of(path("good.dds"));
    std::string error;
    // ASSERT_TRUE returns from the lambda only, so a failed write marks the test as failed but
    // does not stop it.
    auto write = [&](const char* name, std::vector<uint8_t> bytes) {
        ASSERT_TRUE(write_file_atomic(path(name).string(), bytes, error));
    };
    write("truncated.png", std::vector<uint8_t>(good_png.begin(), good_png.begin() + long(good_png.size() / 2)));
    write("text.png", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'});
    auto corrupt = good_png;
    // The first 60 bytes cover the signature and the IHDR chunk, which end at byte 33, so the file
    // still passes as a PNG and the damage lies further in. XOR with a nonzero value changes each
    // byte it touches.
    for (size_t i = 60; i < corrupt.size() - 20; i += 7) corrupt[i] ^= 0x5A;
    write("corrupt.png", corrupt);
    write("empty.png", {});
    // A single missing byte must be enough for the file to be refused.
    write("truncated.dds", std::vector<uint8_t>(good_dds.begin(), good_dds.end() - 1));
    auto dxt3 = good_dds;
    // The pixel format's FourCC lies at byte 84: 4 bytes of magic and 80 into the header.
    std::memcpy(dxt3.data() + 84, "DXT3", 4);
    write("dxt3.dds", dxt3);
    auto cube = good_dds;
    // caps2 takes bytes 112 to 115 in little-endian order, so 0x02 in byte 113 sets 0x200, the
    // cube map bit.
    cube[113] = 0x02;  // caps2: cube map
    write("cube.dds", cube);
    // Folders that bear file names show what happens when an input or output path turns out to be
    // a directory. folder.dds also serves further down as a valid output folder.
    fs::create_directories(path("folder.dds"));
    fs::create_directories(path("folder.png"));

    // Each string in message must appear somewhere in stderr. The code is 2 for mistakes on the
    // command line and 1 when the arguments are fine but a file or folder is not.
    struct Case { std::string args; int code; std::vector<std::string> message; };
    const Case cases[] = {
        {"", 2, {"a command is required", "compress, decompress"}},
        {"squash " + q("good.png"), 2, {"unknown command 'squash'"}},
        {"compress " + q("missing.png") + " -f bc1 -o " + q("out.dds"), 1, {"missing.png", "No such file"}},
        {"compress " + q("truncated.png") + " -f bc1 -o " + q("out.dds"), 1, {"truncated.png", "PNG"}},
        {"compress " + q("text.png") + " -f bc1 -o " + q("out.dds"), 1, {"text.png", "not a PNG"}},
        {"compress " + q("empty.png") + " -f bc1 -o " + q("out.dds"), 1, {"empty.png", "not a PNG"}},
        {"compress " + q("corrupt.png") + " -f bc1 -o " + q("out.dds"), 1, {"corrupt.png", "corrupt PNG"}},
        {"compress " + q("folder.png") + " -f bc1 -o " + q("out.dds"), 1, {"folder.png", "is a folder with no PNG"}},
        {"compress " + q("good.png") + " -f bc2 -o " + q("out.dds"), 2, {"bc2"}},
        {"compress " + q("good.png") + " -o " + q("out.dds"), 2, {"format"}},
        {"compress " + q("good.png") + " -f bc1 --threads 0 -o " + q("out.dds"), 2, {"threads"}},
        {"compress " + q("good.png") + " -f bc1 --mipmaps 4", 2, {"--mipmaps takes no number", "--mip-levels 4"}},
        {"compress " + q("good.png") + " -f bc1 --mipmaps=4", 2, {"--mip-levels 4"}},
        {"compress " + q("good.png") + " -f bc1 --mip-levels 0", 2, {"--mip-levels"}},
        {"compress " + q("good.png") + " -f bc1 --mip-levels 33", 2, {"--mip-levels"}},
        {"compress " + q("good.png") + " -f bc1 --mip-levels 2 --mipmaps", 2, {"--mipmaps", "--mip-levels"}},
        {"compress " + q("good.png") + " -f bc1 -o " + q("out.ktx"), 2, {"out.ktx", "DDS (.dds) or KTX2 (.ktx2)"}},
        {"compress " + q("good.png") + " -f bc1 -o " + q("out.png"), 2, {"out.png", "DDS (.dds)"}},
        {"compress " + q("good.png") + " -f bc1 -o " + q("out"), 2, {"out", "DDS (.dds)"}},
        {"decompress " + q("good.dds") + " -o " + q("out.dds"), 2, {"out.dds", "PNG (.png)"}},
        {"compare " + q("good.png") + " " + q("good.dds") + " --diff " + q("diff.jpg"), 2, {"diff.jpg", "PNG (.png)"}},
        {"compress " + q("good.png") + " -f bc1 -o ''", 2, {"--output", "empty"}},
        {"compress " + q("good.png") + " -f bc1 --out-dir ''", 2, {"--out-dir", "empty"}},
        {"compress " + q("good.png") + " -f bc1 --solid-threshold ''", 2, {"--solid-threshold", "empty"}},
        {"compress '' -f bc1", 2, {"empty"}},
        {"decompress " + q("good.dds") + " -o ''", 2, {"--output", "empty"}},
        {"compare " + q("good.png") + " " + q("good.dds") + " --diff ''", 2, {"--diff", "empty"}},
        {"demo --out-dir ''", 2, {"--out-dir", "empty"}},
        {"compress " + q("good.png") + " -f bc1 --threads many -o " + q("out.dds"), 2, {"threads"}},
        {"compress " + q("good.png") + " -f bc1 --solid-threshold high -o " + q("out.dds"), 2, {"solid-threshold"}},
        {"compress " + q("good.png") + " -f bc1 --solid-threshold 99999999999 -o " + q("out.dds"), 2, {"solid-threshold"}},
        {"compress " + q("good.png") + " " + q("small.png") + " -f bc1 -o " + q("out.dds"), 2, {"-o takes one input"}},
        {"compress " + q("good.png") + " -f bc1 -o " + q("out.dds") + " --out-dir " + q("."), 2, {"give one of them"}},
        // Refused before anything is made, the folder of --out-dir included.
        {"compress " + q("good.png") + " -f bc5 --srgb --out-dir " + q("new"), 2, {"--srgb", "BC5"}},
        {"compress " + q("good.png") + " " + q("good.png") + " -f bc1 --out-dir " + q("folder.dds"), 2, {"good.png", "already writes"}},
        {"compress " + q("good.png") + " -f bc1 -o " + q("nowhere/out.dds"), 1, {"nowhere", "does not exist"}},
        {"compress " + q("good.png") + " -f bc1 -o " + q("folder.dds"), 1, {"folder.dds", "directory"}},
        {"compress " + q("good.png") + " -f bc1 --out-dir " + q("good.dds"), 1, {"good.dds", "not a folder"}},
        {"decompress " + q("missing.dds") + " -o " + q("out.png"), 1, {"missing.dds", "No such file"}},
        {"decompress " + q("folder.dds") + " -o " + q("out.png"), 1, {"folder.dds", "directory"}},
        {"compare " + q("missing.png") + " " + q("good.dds"), 1, {"missing.png", "No such file"}},
        {"compare " + q("good.png") + " " + q("missing.dds"), 1, {"missing.dds", "No such file"}},
        {"decompress " + q("good.dds"), 2, {"output"}},
        {"decompress " + q("truncated.dds") + " -o " + q("out.png"), 1, {"truncated.dds", "truncated"}},
        {"decompress " + q("good.png") + " -o " + q("out.png"), 1, {"good.png", "not a DDS"}},
        {"decompress " + q("dxt3.dds") + " -o " + q("out.png"), 1, {"dxt3.dds", "unsupported", "DXT3"}},
        {"decompress " + q("cube.dds") + " -o " + q("out.png"), 1, {"cube.dds", "cube"}},
        {"decompress " + q("good.dds") + " --level 1 -o " + q("out.png"), 1, {"good.dds", "no mip level 1"}},
        {"decompress " + q("mips.dds") + " --level -1 -o " + q("out.png"), 2, {"level"}},
        {"decompress " + q("good.dds") + " -o " + q("nowhere/out.png"), 1, {"nowhere"}},
        {"compare " + q("small.png") + " " + q("good.dds"), 1, {"good.dds", "differs"}},
        {"compare " + q("good.png") + " " + q("dxt3.dds"), 1, {"dxt3.dds", "unsupported"}},
        {"compare " + q("corrupt.png") + " " + q("good.dds"), 1, {"corrupt.png"}},
        {"compare " + q("good.png") + " " + q("good.dds") + " --diff " + q("nowhere/diff.png"), 1, {"nowhere"}},
        {"demo --out-dir " + q("good.png"), 1, {"good.png"}},
    };
    // Taken once all the fixtures exist. run deletes its .stdout and .stderr before returning, so
    // a difference from this set comes from the tool itself.
    const std::set<std::string> before = listing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        for (const std::string& m : c.message) EXPECT_NE(r.err.find(m), std::string::npos) << r.err;
        EXPECT_FALSE(r.err.empty());
        // Up to three lines are allowed, which leaves room for a hint after the message but not
        // for a full help text.
        EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
        // A file that cannot be read is no mistake on the command line: no usage text.
        if (c.code == 1) EXPECT_EQ(r.err.find("Usage"), std::string::npos) << r.err;
        // Compared after each case, not once at the end, so the trace names the command that left
        // the file.
        EXPECT_EQ(listing(), before) << "a file was left behind";
    }
    // Several inputs with one bad: the good one is written, the exit code still says failure.
    const ToolRun r = run("compress " + q("good.png") + " " + q("corrupt.png") + " -f bc1 --out-dir " + q("folder.dds"));
    // This run comes after the loop because it does write a file: good.dds in folder.dds would
    // otherwise break the listing comparison for the cases above.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(fs::exists(path("folder.dds/good.dds")));
    EXPECT_FALSE(fs::exists(path("folder.dds/corrupt.dds")));
    EXPECT_NE(r.err.find("1 failed"), std::string::npos) << r.err;
}

// Checks the wording of refused options. Each case must exit with 2, contain the expected sentence
// and let none of the argument parser's own phrases through.
TEST_F(Cli, OptionValuesAreCheckedInTheUsersWords)
{
    save_png(random_image(8, 8, true, 1), path("in.png"));
    ASSERT_EQ(run("compress " + q("in.png") + " -f bc7 -q -o " + q("in.dds")).code, 0);
    // A complete, valid command to which the cases append one bad option, so the appended part is
    // the reason for the refusal.
    const std::string bc7 = "compress " + q("in.png") + " -f bc7 --mipmaps -o " + q("out.dds");
    struct Case { std::string args; std::string message; };
    const Case cases[] = {
        {bc7 + " --alpha-coverage nan", "--alpha-coverage: 'nan' is not a number"},
        {bc7 + " --alpha-coverage abc", "--alpha-coverage: 'abc' is not a number"},
        {bc7 + " --alpha-coverage 1.5", "--alpha-coverage: '1.5' is out of range: 0 to 1"},
        {bc7 + " --mip-filter bogus", "--mip-filter: 'bogus' is not a mip filter: box or kaiser"},
        {bc7 + " --mip-filter 0", "--mip-filter: '0' is not a mip filter"},
        {bc7 + " --mip-filter 1", "--mip-filter: '1' is not a mip filter"},
        {bc7 + " --container 0", "--container: '0' is not a container: dds or ktx2"},
        {bc7 + " --container zip", "--container: 'zip' is not a container"},
        {"compress " + q("in.png") + " -f bc2 -o " + q("out.dds"), "--format: 'bc2' is not a format: bc1, bc3, bc4, bc5 or bc7"},
        {bc7 + " --threads many", "--threads: 'many' is not a number"},
        {bc7 + " --threads 2.5", "--threads: '2.5' is not a whole number"},
        {bc7 + " --threads 5000", "--threads: '5000' is out of range: 1 to 4096"},
        {bc7 + " -j x", "--jobs: 'x' is not a number"},
        {bc7 + " --solid-threshold high", "--solid-threshold: 'high' is not a number"},
        {bc7 + " --solid-threshold 99999999999", "'99999999999' is out of range: -2147483648 to 2147483647"},
        {bc7 + " --zstd 0x3", "--zstd: '0x3' is not a number"},
        {bc7 + " --zstd 2e1", "--zstd: '2e1' is not a whole number"},
        {"decompress " + q("in.dds") + " --level two -o " + q("out.png"), "--level: 'two' is not a number"},
        {"demo --threads 0 --out-dir " + q("demo"), "--threads: '0' is out of range: 1 to 4096"},
        {bc7 + " --bogus", "--bogus is not an option of compress"},
        {bc7 + " -j", "--jobs needs a value"},
        {"decompress " + q("in.dds") + " " + q("in.png") + " -o " + q("out.png"), "unexpected argument "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The parser's own words say nothing to a user.
        for (const char* internal : {"FAILED", "->", "000000", "Could not convert", "Value ", "not in range", "{",
                                     "not expected", "missing", "excludes"})
            EXPECT_EQ(r.err.find(internal), std::string::npos) << internal << "\n" << r.err;
        // Neither file exists before the loop, so either one appearing means the tool began
        // writing before it had checked its options.
        EXPECT_FALSE(fs::exists(path("out.dds")));
        EXPECT_FALSE(fs::exists(path("out.png")));
    }
    // Numbers are decimal (010 is ten, not eight), names of any case.
    save_png(random_image(1024, 4, false, 2), path("wide.png"));
    // 1024x4 has 11 levels down to 1x1, so the cap cannot hide a misread: 010 gives 10 levels as
    // decimal and 8 as octal. 09 is not a valid octal number at all, so it too works only when
    // read as decimal.
    const ToolRun ok = run("compress " + q("wide.png") + " -f BC7 --mip-levels 010 --mip-filter BOX --zstd 09 "
                           "--container KTX2 -q --out-dir " + q("out"));
    ASSERT_EQ(ok.code, 0) << ok.err;
    // levelCount comes after the 12-byte identifier and seven 32-bit fields, at byte 12 + 28 = 40.
    // It is little-endian, so its low byte is enough for 10.
    EXPECT_EQ(bytes_of(path("out/wide.ktx2"))[40], 10);  // levelCount
}

// ---- Real images -----------------------------------------------------------------------------

TEST_F(Cli, CorpusImagesCompressWithSaneQuality)
{
    const fs::path corpus = BCFORGE_CORPUS;
    std::error_code ec;
    // The error_code form reports a missing path as false instead of throwing, so a machine
    // without the corpus skips the test rather than failing it.
    if (!fs::is_directory(corpus, ec)) GTEST_SKIP() << "no corpus at " << corpus;
    std::vector<fs::path> images;
    for (const auto& e : fs::directory_iterator(corpus))
        if (e.path().extension() == ".png") images.push_back(e.path());
    // Directory iteration has no fixed order; sorting keeps the printed table the same from run to
    // run.
    std::sort(images.begin(), images.end());
    if (images.empty()) GTEST_SKIP() << "no PNG files in " << corpus;

    // Lowest acceptable PSNR per format: far below what the formats reach on such images, far
    // above what a broken encoder, padding or container gives.
    struct Fmt { const char* flag; unsigned mask; double min_psnr; };
    // The masks choose the channels as in the compare test: RGB for BC1, red and green for BC5,
    // RGBA for BC7, the last narrowed to RGB below when the image is opaque.
    const Fmt formats[] = {{"bc1", 7u, 25.0}, {"bc5", 3u, 33.0}, {"bc7", 15u, 26.0}};
    for (const fs::path& image : images) {
        std::string error;
        Image original;
        const auto png = bytes_of(image);
        ASSERT_TRUE(decode_png(png.data(), png.size(), original, error)) << image << ": " << error;
        for (const Fmt& f : formats) {
            SCOPED_TRACE(image.filename().string() + " " + f.flag);
            const ToolRun r = run("compress \"" + image.string() + "\" -f " + f.flag + " -q -o " + q("out.dds"));
            ASSERT_EQ(r.code, 0) << r.err;
            const auto file = bytes_of(path("out.dds"));
            const DdsImage dds = parse(file);
            // A wrong size would make the texel-by-texel comparison meaningless, so this stops
            // before decoding.
            ASSERT_EQ(dds.width, original.width);
            std::vector<uint8_t> decoded(size_t(original.width) * original.height * 4);
            decode_image_rgba(dds.format, file.data() + dds.levels[0].offset, dds.width, dds.height, decoded.data());
            // For an opaque image BC7 is judged on RGB only: a constant alpha says nothing about
            // quality and could make the result look better than the colours are. BC1 and BC5 keep
            // their masks either way.
            const double value = psnr_over(measure_error(original.rgba.data(), decoded.data(), decoded.size() / 4),
                                           original.has_alpha || f.mask != 15u ? f.mask : 7u);
            // Printed for passing images too, so a drop in quality that stays above the minimum
            // can still be seen in the log.
            std::printf("%-28s %s %6.2f dB\n", image.filename().string().c_str(), f.flag, value);
            EXPECT_GT(value, f.min_psnr);
        }
    }
}

} // namespace

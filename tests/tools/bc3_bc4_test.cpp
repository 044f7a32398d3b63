// BC4 and BC3, made of the library's own block encoders: every block the bytes of one block
// encoded alone (BC4: the first half of encode_bc5's block of that channel; BC3: that of alpha,
// then encode_bc1's), for every channel, size, threshold class and team; BC3's colour block read
// in four-colour mode; the DDS and KTX2 files, their levels and options through the tool.
#include "cli_support.h"
#include "codecs/ktx2.h"
#include "image/compress.h"

#include <array>
#include <cstring>

namespace {

using namespace bcforge_cli_test;

// One block's 16 texels of a level, padded by repeating the last column and row.
std::array<uint8_t, 64> block_texels(const Image& img, uint32_t bx, uint32_t by)
{
    std::array<uint8_t, 64> texels{};
    for (uint32_t k = 0; k < 16; ++k) {
        const uint32_t x = std::min(4 * bx + k % 4, img.width - 1), y = std::min(4 * by + k / 4, img.height - 1);
        std::memcpy(&texels[4 * k], &img.rgba[(size_t(y) * img.width + x) * 4], 4);
    }
    return texels;
}

// A block of one channel alone, through encode_bc5_ex over a 4x4 image of (channel, 0, 0).
void reference_bc4(const std::array<uint8_t, 64>& texels, int channel, int32_t threshold, uint8_t* out)
{
    uint8_t rgb[48] = {}, bc5[16];
    for (int k = 0; k < 16; ++k) rgb[3 * k] = texels[size_t(4 * k + channel)];
    encode_bc5_ex(rgb, 4, 4, threshold, bc5);
    std::memcpy(out, bc5, 8);
}

std::vector<uint8_t> reference_level(const Image& img, BlockFormat format, int channel, int32_t threshold)
{
    std::vector<uint8_t> blocks;
    for (uint32_t by = 0; by < (img.height + 3) / 4; ++by)
        for (uint32_t bx = 0; bx < (img.width + 3) / 4; ++bx) {
            const auto texels = block_texels(img, bx, by);
            uint8_t block[16];
            reference_bc4(texels, format == BlockFormat::bc4 ? channel : 3, threshold, block);
            if (format == BlockFormat::bc3) {
                uint8_t rgb[48];
                for (int k = 0; k < 16; ++k) std::memcpy(rgb + 3 * k, &texels[size_t(4 * k)], 3);
                encode_bc1_ex(rgb, 4, 4, threshold, block + 8);
            }
            blocks.insert(blocks.end(), block, block + block_bytes(format));
        }
    return blocks;
}

// Random texels, blocks of one value, of two values a step apart and ramps, in every channel.
Image structured_image(uint32_t w, uint32_t h, uint64_t seed)
{
    Image img = random_image(w, h, true, seed);
    Rng rng(seed + 1);
    for (uint32_t by = 0; by < (h + 3) / 4; ++by)
        for (uint32_t bx = 0; bx < (w + 3) / 4; ++bx) {
            const uint32_t kind = rng.below(5);
            const uint8_t base = uint8_t(rng.below(256));
            for (uint32_t k = 0; k < 16; ++k) {
                const uint32_t x = 4 * bx + k % 4, y = 4 * by + k / 4;
                if (x >= w || y >= h) continue;
                uint8_t* t = &img.rgba[(size_t(y) * w + x) * 4];
                for (int c = 0; c < 4; ++c) {
                    if (kind == 1) t[c] = base;                                        // flat
                    if (kind == 2) t[c] = uint8_t(std::min(255u, base + (k % 2) * 2u));  // range 2
                    if (kind == 3) t[c] = uint8_t(k * 17);                             // a full ramp
                    if (kind == 4) t[c] = k % 2 ? 0 : 255;                             // the extremes
                }
            }
        }
    return img;
}

TEST(Bc4Bc3, EveryBlockIsTheLibrarysBlockEncoderAlone)
{
    struct Size {
        uint32_t w, h;
    };
    // Odd and even block counts per row (BC4 pairs blocks), one texel, and a level large enough
    // for a team of threads.
    const Size sizes[] = {{1, 1}, {5, 3}, {8, 4}, {13, 9}, {16, 8}, {36, 20}, {612, 260}};
    const int32_t thresholds[] = {-1, 0, 1, 2, 254, 255, 1000};
    for (const Size& s : sizes)
        for (const BlockFormat format : {BlockFormat::bc4, BlockFormat::bc3})
            for (const int32_t threshold : thresholds) {
                const Image img = structured_image(s.w, s.h, uint64_t(s.w) * 31 + s.h + uint64_t(threshold));
                for (int channel = 0; channel < (format == BlockFormat::bc4 ? 4 : 1); ++channel) {
                    TextureSettings settings;
                    settings.solid_threshold = threshold;
                    settings.channel = channel;
                    CompressedTexture tex;
                    std::string error;
                    ASSERT_TRUE(compress_texture(img, format, settings, tex, error)) << error;
                    EXPECT_EQ(tex.blocks, reference_level(img, format, channel, threshold))
                        << format_name(format) << " " << s.w << "x" << s.h << " channel " << channel << " threshold "
                        << threshold;
                }
            }
}

// What the help promises: alpha 0 and 255 come back exactly (BC4's endpoints are the block's
// lowest and highest value) at the default threshold.
TEST(Bc4Bc3, Bc3KeepsAlphaZeroAndOpaqueExactly)
{
    const Image img = structured_image(64, 40, 21);
    CompressedTexture tex;
    std::string error;
    ASSERT_TRUE(compress_texture(img, BlockFormat::bc3, TextureSettings{}, tex, error)) << error;
    std::vector<uint8_t> decoded(img.rgba.size());
    decode_image_rgba(BlockFormat::bc3, tex.blocks.data(), img.width, img.height, decoded.data());
    size_t extremes = 0;
    for (size_t i = 3; i < img.rgba.size(); i += 4)
        if (img.rgba[i] == 0 || img.rgba[i] == 255) {
            ++extremes;
            ASSERT_EQ(decoded[i], img.rgba[i]) << "texel " << i / 4;
        }
    EXPECT_GT(extremes, 100u);
}

TEST(Bc4Bc3, EveryLevelOfAChainIsEncodedAlike)
{
    const Image img = structured_image(37, 22, 5);
    for (const BlockFormat format : {BlockFormat::bc4, BlockFormat::bc3}) {
        TextureSettings settings;
        settings.mip_levels = 0;
        settings.channel = 1;
        CompressedTexture tex;
        std::string error;
        ASSERT_TRUE(compress_texture(img, format, settings, tex, error)) << error;
        MipSettings mip;
        mip.alpha_weighted = format == BlockFormat::bc3;
        const std::vector<Image> below = mip_levels_below_top(img, tex.desc.mip_levels, mip);
        std::vector<uint8_t> want = reference_level(img, format, 1, 0);
        for (const Image& level : below) {
            const std::vector<uint8_t> blocks = reference_level(level, format, 1, 0);
            want.insert(want.end(), blocks.begin(), blocks.end());
        }
        EXPECT_EQ(tex.desc.mip_levels, 6u);
        EXPECT_EQ(tex.blocks, want) << format_name(format);
    }
}

// BC3 reads its colour block in four-colour mode whatever the order of its endpoints; BC1 reads
// color0 <= color1 in three-colour mode. The BC1 encoder writes color0 > color1, or color0 ==
// color1 with every index 0, which both read alike: so BC3's colour is BC1's.
TEST(Bc4Bc3, Bc3ColourBlocksDecodeAsTheirBc1Blocks)
{
    struct Case {
        const char* what;
        std::array<uint8_t, 3> a, b;  // texels alternate between a and b
    };
    const Case cases[] = {
        {"one colour (color0 == color1)", {10, 20, 30}, {10, 20, 30}},
        {"two colours of one RGB565 value", {100, 100, 100}, {101, 101, 101}},
        {"black and white", {0, 0, 0}, {255, 255, 255}},
        {"two close colours", {4, 0, 0}, {5, 0, 0}},
    };
    for (const Case& c : cases)
        for (const int32_t threshold : {-1, 0, 255}) {
            uint8_t rgb[48], block[8];
            for (int k = 0; k < 16; ++k) std::memcpy(rgb + 3 * k, (k % 2 ? c.b : c.a).data(), 3);
            encode_bc1_ex(rgb, 4, 4, threshold, block);
            const uint32_t c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
            EXPECT_TRUE(c0 > c1 || (c0 == c1 && block[4] == 0 && block[5] == 0 && block[6] == 0 && block[7] == 0))
                << c.what;
            uint8_t bc3[16] = {255, 255}, ours[64], as_bc1[64];
            std::memcpy(bc3 + 8, block, 8);
            decode_bc3_block(bc3, ours);
            decode_bc1_block(block, as_bc1);
            EXPECT_EQ(0, std::memcmp(ours, as_bc1, 64)) << c.what << ", threshold " << threshold;
        }
    // Many random blocks: the same.
    Rng rng(77);
    for (int n = 0; n < 20000; ++n) {
        uint8_t rgb[48], bc3[16] = {255, 255}, ours[64], as_bc1[64];
        const uint32_t spread = 1u + rng.below(256);
        const uint8_t base = uint8_t(rng.below(256));
        for (uint8_t& v : rgb) v = uint8_t(std::min(255u, base + rng.below(spread)));
        encode_bc1_ex(rgb, 4, 4, int32_t(rng.below(8)) - 2, bc3 + 8);
        decode_bc3_block(bc3, ours);
        decode_bc1_block(bc3 + 8, as_bc1);
        ASSERT_EQ(0, std::memcmp(ours, as_bc1, 64)) << "block " << n;
    }
    // The decoder's two modes differ where they should: color0 < color1 with index 3 is
    // transparent black in BC1 and a colour two thirds of the way in BC3.
    const uint8_t swapped[8] = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t bc3[16] = {255, 255}, ours[64], as_bc1[64];
    std::memcpy(bc3 + 8, swapped, 8);
    decode_bc3_block(bc3, ours);
    decode_bc1_block(swapped, as_bc1);
    EXPECT_EQ(as_bc1[3], 0);
    EXPECT_EQ(ours[0], 170);  // (0 + 2 * 255 + 1) / 3
    EXPECT_EQ(ours[3], 255);
}

TEST_F(Cli, Bc4AndBc3FilesReadBack)
{
    const Image img = structured_image(21, 14, 3);
    save_png(img, path("in.png"));
    struct Case {
        std::string flags;
        BlockFormat format;
        uint32_t dxgi;      // 0: the legacy FourCC
        uint32_t vk_format;
        int channel;
    };
    const Case cases[] = {
        {"-f bc4", BlockFormat::bc4, 0, kVkBc4Unorm, 0},
        {"-f bc4 --channel a", BlockFormat::bc4, 0, kVkBc4Unorm, 3},
        {"-f BC4 --channel G", BlockFormat::bc4, 0, kVkBc4Unorm, 1},
        {"-f bc3", BlockFormat::bc3, 0, kVkBc3Unorm, 3},
        {"-f bc3 --srgb", BlockFormat::bc3, kDxgiBc3Srgb, kVkBc3Srgb, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ASSERT_EQ(run("compress " + q("in.png") + " " + c.flags + " --mipmaps -q -o " + q("t.dds")).code, 0);
        const ToolRun made = run("compress " + q("in.png") + " " + c.flags + " --mipmaps --json -o " + q("t.ktx2"));
        ASSERT_EQ(made.code, 0) << made.err;
        EXPECT_NE(made.out.find(c.format == BlockFormat::bc4 ? std::string("\"channel\": \"") + "rgba"[c.channel] + "\""
                                                             : std::string("\"format\": \"bc3\"")),
                  std::string::npos)
            << made.out;
        const std::vector<uint8_t> dds_file = bytes_of(path("t.dds")), ktx2_file = bytes_of(path("t.ktx2"));
        const DdsImage dds = parse(dds_file);
        EXPECT_EQ(dds.format, c.format);
        EXPECT_EQ(dds.container, c.dxgi ? DdsContainer::dx10 : DdsContainer::legacy);
        if (c.dxgi) EXPECT_EQ(dds.dxgi_format, c.dxgi);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(dds_file.data()) + 84, 4),
                  c.dxgi ? "DX10" : c.format == BlockFormat::bc4 ? "ATI1" : "DXT5");
        ASSERT_EQ(dds.levels.size(), 5u);
        Ktx2Image ktx2;
        std::string error;
        ASSERT_TRUE(read_ktx2(ktx2_file.data(), ktx2_file.size(), ktx2, error)) << error;
        EXPECT_EQ(ktx2.vk_format, c.vk_format);
        // The same blocks in both files; level 0 the library's.
        const DdsLevel& top = dds.levels[0];
        const std::vector<uint8_t> level0(dds_file.begin() + std::ptrdiff_t(top.offset),
                                          dds_file.begin() + std::ptrdiff_t(top.offset + top.size));
        EXPECT_EQ(level0, reference_level(img, c.format, c.channel, 0));
        EXPECT_EQ(std::vector<uint8_t>(dds_file.begin() + std::ptrdiff_t(top.offset), dds_file.end()), ktx2.payload);
        // decompress and compare read every level of both.
        for (const char* file : {"t.dds", "t.ktx2"}) {
            for (int level = 0; level < 5; ++level)
                EXPECT_EQ(run("decompress " + q(file) + " --level " + std::to_string(level) + " -o " + q("out.png")).code,
                          0);
            const std::string channel = c.format == BlockFormat::bc4 ? std::string(" --channel ") + "rgba"[c.channel] : "";
            const ToolRun compared = run("compare " + q("in.png") + " " + q(file) + channel + " --json");
            EXPECT_EQ(compared.code, 0) << compared.err;
            EXPECT_NE(compared.out.find(c.format == BlockFormat::bc4 ? "\"bc4\"" : "\"bc3\""), std::string::npos);
            // The channel measured is the one stored: one BC4 block's error, not another channel's.
            const std::string r = compared.out.substr(compared.out.find("\"max_error\""), 20);
            EXPECT_LE(std::stoi(r.substr(r.find(':') + 1)), c.format == BlockFormat::bc4 ? 20 : 255) << compared.out;
        }
    }
}

TEST_F(Cli, Bc4AndBc3OptionsRefuseWhatTheyCannotDo)
{
    save_png(random_image(8, 8, true, 1), path("in.png"));
    struct Case {
        std::string flags;
        std::string message;
    };
    const Case cases[] = {
        {"-f bc4 --channel x", "--channel: 'x' is not a channel: r, g, b or a"},
        {"-f bc4 --channel rg", "--channel: 'rg' is not a channel"},
        {"-f bc4 --channel ''", "--channel: empty value"},
        {"-f bc1 --channel g", "--channel: chooses BC4's one channel: use -f bc4"},
        {"-f bc3 --channel a", "--channel: chooses BC4's one channel"},
        {"-f bc4 --srgb", "--srgb: BC4 has no sRGB form"},
        {"-f bc4 --normal", "--normal: normal maps are stored as BC5"},
        {"-f bc4 --mipmaps --alpha-coverage 0.5", "--alpha-coverage: needs -f bc7 or bc3"},
    };
    for (const Case& c : cases) {
        const ToolRun r = run("compress " + q("in.png") + " " + c.flags + " -o " + q("out.dds"));
        EXPECT_EQ(r.code, 2) << c.flags;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.flags << ": " << r.err;
        EXPECT_FALSE(fs::exists(path("out.dds"))) << c.flags;
    }
    // BC3 keeps alpha-test coverage as BC7 does.
    EXPECT_EQ(run("compress " + q("in.png") + " -f bc3 --mipmaps --alpha-coverage 0.5 -q -o " + q("out.dds")).code, 0);
}

} // namespace

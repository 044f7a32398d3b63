// The tool's codecs: decoders against the library's own encoders and hand-built blocks of the
// modes the encoders never write, DDS round trips and corrupt files, PNG round trips.
#include "codecs/dds.h"
#include "codecs/decode.h"
#include "codecs/png_io.h"

#include "codecs/decoder_tables.h"
#include "encoders/encoders.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <array>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace {

using namespace bcforge;
using namespace bcforge::tools;
using bcforge_test::Rng;

// ---- BC1 -------------------------------------------------------------------------------

// A flat block decodes to one colour within RGB565's rounding (half a 5- or 6-bit step, 4 or 2
// levels), black and white exactly, opaque.
TEST(DecodeBc1, SolidBlocksDecodeToTheirColourWithinRgb565Rounding)
{
    // The first three colours sit at channel extremes, which RGB565 holds exactly and which must
    // therefore come back with no error. The last one, 3 and 254, lies just inside the extremes,
    // where only the rounding limit applies.
    const std::array<std::array<uint8_t, 3>, 6> colours = {{
        {0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {12, 200, 77}, {128, 128, 128}, {3, 254, 129}}};
    for (const auto& c : colours) {
        const auto texels = bcforge_test::uniform_block<3>(c);
        uint8_t block[8], rgba[64];
        encode_bc1_block(texels.data(), block, 0);
        decode_bc1_block(block, rgba);
        for (int k = 0; k < 16; ++k) {
            SCOPED_TRACE(k);
            // Comparing each texel with texel 0 proves the block is flat, separately from whether
            // its colour is right.
            EXPECT_EQ(0, std::memcmp(rgba + 4 * k, rgba, 4));
            for (int ch = 0; ch < 3; ++ch) {
                const int err = std::abs(int(rgba[4 * k + ch]) - int(c[ch]));
                EXPECT_LE(err, ch == 1 ? 2 : 4) << "channel " << ch;
                if (c[ch] == 0 || c[ch] == 255) EXPECT_EQ(err, 0) << "channel " << ch;
            }
            EXPECT_EQ(rgba[4 * k + 3], 255);
        }
    }
}

TEST(DecodeBc1, BothPaletteModes)
{
    // color0 = pure red 565 (0xF800), color1 = pure blue (0x001F); indices 0, 1, 2, 3 repeated.
    const uint8_t four[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    // The same two colours in swapped order: now color0 (0x001F) is numerically below color1
    // (0xF800), and that comparison alone selects the three-colour palette.
    const uint8_t three[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};
    // Each index byte 0xE4 is 11 10 01 00 in binary and is read from the low bits up, so a row
    // uses entries 0, 1, 2, 3. Entries 2 and 3 are the thirds: (2 * 255 + 0) / 3 = 170 and (255 +
    // 2 * 0) / 3 = 85.
    const uint8_t want_four[4][4] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}};
    // Entry 2 is the midpoint, 255 / 2 cut down to 127, and entry 3 is transparent black, so its
    // alpha must be 0 as well.
    const uint8_t want_three[4][4] = {{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}};
    uint8_t rgba[64];
    decode_bc1_block(four, rgba);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(0, std::memcmp(rgba + 4 * k, want_four[k & 3], 4)) << k;
    decode_bc1_block(three, rgba);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(0, std::memcmp(rgba + 4 * k, want_three[k & 3], 4)) << k;
}

TEST(DecodeBc1, EncodedBlocksStayCloseToTheirSource)
{
    Rng rng(11);
    for (int i = 0; i < 2000; ++i) {
        const auto texels = bcforge_test::varied_block<3>(rng);
        uint8_t block[8], rgba[64];
        encode_bc1_block(texels.data(), block, 0);
        decode_bc1_block(block, rgba);
        // Four-colour mode always, so every texel opaque.
        for (int k = 0; k < 16; ++k) ASSERT_EQ(rgba[4 * k + 3], 255) << bcforge_test::to_hex(block, 8);
        // A solid source decodes within the 565 rounding.
        bool solid = true;
        // Compares every later texel with texel 0, three bytes each. One differing texel clears
        // the flag, and the colour check below is skipped because a varied block has no such
        // simple bound.
        for (int k = 1; k < 16; ++k) solid = solid && std::memcmp(&texels[0], &texels[3 * k], 3) == 0;
        if (solid)
            for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(int(rgba[c]) - int(texels[c])), 4);
    }
}

// ---- BC4 / BC5 -----------------------------------------------------------------------------

uint64_t pack_codes(const std::array<int, 16>& codes)
{
    // Code k occupies bits 3k to 3k + 2, so sixteen codes fill the low 48 bits and the top 16 stay
    // zero. The codes must be 0 to 7, or they would spill into their neighbour. The cast comes
    // before the shift because the last shift is 45 bits, too far for an int.
    uint64_t v = 0;
    for (int k = 0; k < 16; ++k) v |= uint64_t(codes[k]) << (3 * k);
    return v;
}

TEST(DecodeBc4, BothModes)
{
    // Every code appears twice, once in each half of the block, so each palette entry is read from
    // two different bit positions.
    const std::array<int, 16> codes = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
    const uint64_t packed = pack_codes(codes);
    struct Case { uint8_t e0, e1; std::array<uint8_t, 8> palette; };
    // The order of the endpoints picks the mode. With 210 > 70 the steps are sevenths: (6 * 210 +
    // 70) / 7 = 190. With 70 < 210 they are fifths: (4 * 70 + 210) / 5 = 98. Equal endpoints are
    // not "greater", so they fall into the six-value mode, and codes 6 and 7 still mean 0 and 255.
    const Case cases[] = {
        {210, 70, {210, 70, 190, 170, 150, 130, 110, 90}},  // eight values
        {70, 210, {70, 210, 98, 126, 154, 182, 0, 255}},    // six values, then 0 and 255
        {100, 100, {100, 100, 100, 100, 100, 100, 0, 255}},
    };
    for (const Case& c : cases) {
        uint8_t block[8] = {c.e0, c.e1};
        // The 48 index bits follow the two endpoint bytes, lowest byte first.
        for (int b = 0; b < 6; ++b) block[2 + b] = uint8_t(packed >> (8 * b));
        uint8_t values[16];
        decode_bc4_block(block, values);
        for (int k = 0; k < 16; ++k) EXPECT_EQ(values[k], c.palette[codes[k]]) << int(c.e0) << " " << k;
    }
}

TEST(DecodeBc4, EncodedBlocksStayWithinHalfAStep)
{
    Rng rng(12);
    for (int i = 0; i < 2000; ++i) {
        uint8_t values[16], block[8], decoded[16];
        const auto texels = bcforge_test::varied_block<1>(rng);
        std::memcpy(values, texels.data(), 16);
        encode_bc4_block(values, block, 0);
        decode_bc4_block(block, decoded);
        int lo = 255, hi = 0;
        // The range is taken from the source values, not from the endpoints in the block, so an
        // encoder that picks a needlessly wide range fails the bound below.
        for (uint8_t v : values) { lo = v < lo ? v : lo; hi = v > hi ? v : hi; }
        // Multiplying by 14 avoids a division: the limit is error <= (hi - lo) / 14 + 1, half of
        // one of the seven palette steps plus one level for rounding. For a range of 140 the step
        // is 20 and the error may reach 11, since 11 * 14 = 154 = 140 + 14. A flat block may be
        // off by one.
        for (int k = 0; k < 16; ++k)
            ASSERT_LE(std::abs(int(decoded[k]) - int(values[k])) * 14, hi - lo + 14)
                << bcforge_test::to_hex(values, 16);
    }
}

TEST(DecodeBc5, RedBlockThenGreenBlock)
{
    Rng rng(13);
    for (int i = 0; i < 200; ++i) {
        uint8_t block[16], rg[32], red[16], green[16];
        // Random bytes will do as input because every 16-byte pattern is a valid BC5 block, and
        // they bring in both endpoint orders without help from the encoder.
        for (auto& b : block) b = rng.byte();
        decode_bc5_block(block, rg);
        // The BC4 decoder serves as the reference, so this test proves the split and the
        // interleaving; the values themselves rest on the BC4 tests above.
        decode_bc4_block(block, red);
        decode_bc4_block(block + 8, green);
        for (int k = 0; k < 16; ++k) {
            ASSERT_EQ(rg[2 * k], red[k]);
            ASSERT_EQ(rg[2 * k + 1], green[k]);
        }
    }
}

// ---- BC7 -------------------------------------------------------------------------------

// Mode 6 decoded by hand, with the field positions written out as the format defines them
// (not the library's constants): mode bits 0-6, R0 R1 G0 G1 B0 B1 A0 A1 of 7 bits from bit 7,
// the p-bits at 63 and 64, texel 0's 3-bit index at 65, then 4 bits per texel.
void decode_mode6_by_hand(const uint8_t* block, uint8_t* rgba)
{
    // The interpolation weights for 4-bit indices, out of 64. They are symmetric (weights i and 15
    // - i add up to 64), so swapping the endpoints and inverting the indices gives the same
    // colours.
    static const int kWeights[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
    // Bits are numbered from the lowest bit of byte 0 upwards, and a field's first bit is its
    // least significant one.
    auto bit = [&](int i) { return (block[i >> 3] >> (i & 7)) & 1; };
    auto field = [&](int at, int n) { int v = 0; for (int i = 0; i < n; ++i) v |= bit(at + i) << i; return v; };
    int e[2][4];
    // Each channel takes 14 bits, endpoint 0 before endpoint 1: B1, for example, starts at 7 + 14
    // * 2 + 7 = 42. The endpoint's p-bit becomes the lowest bit of all four of its channels, which
    // makes them full 8-bit values that need no further widening.
    for (int c = 0; c < 4; ++c)
        for (int j = 0; j < 2; ++j)
            e[j][c] = (field(7 + 14 * c + 7 * j, 7) << 1) | bit(63 + j);
    for (int k = 0; k < 16; ++k) {
        // Texel 0 is the anchor: its index's top bit is always 0 and is not stored, so it has 3
        // bits. Texel 1 therefore starts at 65 + 3 = 68 = 64 + 4 * 1, and texel 15 ends on bit
        // 127.
        const int index = k == 0 ? field(65, 3) : field(64 + 4 * k, 4);
        // Adding 32 before the shift rounds to nearest. Between endpoints 0 and 255, index 8 has
        // weight 34 and gives (34 * 255 + 32) >> 6 = 135.
        for (int c = 0; c < 4; ++c)
            rgba[4 * k + c] = uint8_t(((64 - kWeights[index]) * e[0][c] + kWeights[index] * e[1][c] + 32) >> 6);
    }
}

TEST(DecodeBc7, Mode6FromTheEncoderMatchesTheFieldLayout)
{
    Rng rng(14);
    for (int i = 0; i < 3000; ++i) {
        const auto texels = bcforge_test::varied_block<4>(rng);
        uint8_t block[16], got[64], want[64];
        encode_bc7_block(texels.data(), block, 0);
        decode_bc7_block(block, got);
        // The hand decoder does not look at the mode bits, so the comparison holds only while the
        // encoder writes mode 6. An encoder change that emits another mode needs a different
        // reference here.
        decode_mode6_by_hand(block, want);
        // Comparing hex strings instead of using memcmp prints both decoded blocks when they
        // differ, together with the block that caused it.
        ASSERT_EQ(bcforge_test::to_hex(got, 64), bcforge_test::to_hex(want, 64)) << bcforge_test::to_hex(block, 16);
    }
}

TEST(DecodeBc7, SolidBlocksDecodeWithinOne)
{
    // An endpoint's four channels share one lowest bit, so a colour that mixes odd and even
    // values, such as 201, 3, 77, 128, does not fit a mode 6 endpoint exactly. That is why an
    // error of one is allowed.
    const std::array<std::array<uint8_t, 4>, 5> colours = {{
        {0, 0, 0, 255}, {255, 255, 255, 255}, {10, 20, 30, 40}, {201, 3, 77, 128}, {128, 129, 130, 0}}};
    for (const auto& c : colours) {
        const auto texels = bcforge_test::uniform_block<4>(c);
        uint8_t block[16], rgba[64];
        encode_bc7_block(texels.data(), block, 0);
        decode_bc7_block(block, rgba);
        for (int k = 0; k < 16; ++k)
            for (int ch = 0; ch < 4; ++ch) ASSERT_LE(std::abs(int(rgba[4 * k + ch]) - int(c[ch])), 1);
    }
}

TEST(DecodeBc7, ReservedModeDecodesToZeros)
{
    uint8_t block[16], rgba[64];
    std::memset(block, 0xFF, 16);
    // The mode is the position of the lowest set bit in byte 0, so a zero byte there names no
    // valid mode. The other bytes stay 0xFF so that a decoder that carried on would produce
    // something other than zeros.
    block[0] = 0;
    // Filled with a non-zero pattern so that a decoder that returns early without writing its
    // output is caught.
    std::memset(rgba, 0x55, 64);
    decode_bc7_block(block, rgba);
    for (uint8_t v : rgba) ASSERT_EQ(v, 0);
}

// Mode 5 with rotation: a hand-packed block whose colour and alpha are solid and distinct.
TEST(DecodeBc7, Mode5RotationSwapsAlphaIntoAChannel)
{
    for (int rotation = 0; rotation < 4; ++rotation) {
        // Fields after the mode bits (6 zeros and a one): rotation (2), R0 R1 G0 G1 B0 B1 (7 each),
        // A0 A1 (8 each), then indices, all zero here.
        uint8_t block[16] = {};
        int at = 0;
        // Appends a value lowest bit first and moves the shared position on, so the order of the
        // calls below is the layout of the block. Bits are only ever set, which relies on the
        // block starting out zeroed.
        auto put = [&](int value, int bits) {
            for (int i = 0; i < bits; ++i, ++at)
                if ((value >> i) & 1) block[at >> 3] = uint8_t(block[at >> 3] | (1 << (at & 7)));
        };
        // Sets bit 5 alone, with the five bits below it zero, which is how mode 5 is marked.
        put(1 << 5, 6);
        put(rotation, 2);
        const int colour[3] = {0x10, 0x40, 0x7F};  // 7-bit: 32|0, 129, 255 after widening
        // Both endpoints are equal, so interpolation returns the same colour for any index and the
        // test depends on the rotation alone.
        for (int c = 0; c < 3; ++c) { put(colour[c], 7); put(colour[c], 7); }
        put(0x33, 8);
        put(0x33, 8);
        uint8_t rgba[64];
        decode_bc7_block(block, rgba);
        // Colour is widened from 7 bits by repeating the top bit at the bottom: 0x40 becomes 0x80
        // | 1 = 129. Alpha already has 8 bits and is used as stored.
        uint8_t want[4] = {uint8_t(bc7_expand(0x10, 7)), uint8_t(bc7_expand(0x40, 7)), uint8_t(bc7_expand(0x7F, 7)), 0x33};
        // Rotation 1, 2 or 3 exchanges alpha with red, green or blue, and 0 leaves the texel
        // alone. The four values 32, 129, 255 and 51 all differ, so a swap with the wrong channel
        // cannot pass.
        if (rotation) std::swap(want[3], want[rotation - 1]);
        for (int k = 0; k < 16; ++k) ASSERT_EQ(0, std::memcmp(rgba + 4 * k, want, 4)) << rotation << " " << k;
    }
}

TEST(Bc7Tables, AnchorsBelongToTheirSubsets)
{
    // An anchor is the texel whose index is stored one bit short. If a table named a texel of
    // another subset, the decoder would shorten the wrong index and misread the ones after it.
    // Texel 0 is the anchor of subset 0 in every partition.
    for (int p = 0; p < 64; ++p) {
        EXPECT_EQ(bc7_subset(2, p, 0), 0);
        EXPECT_EQ(bc7_subset(3, p, 0), 0);
        EXPECT_EQ(bc7_subset(2, p, kBc7Anchor2Subset1[p]), 1) << p;
        EXPECT_EQ(bc7_subset(3, p, kBc7Anchor3Subset1[p]), 1) << p;
        EXPECT_EQ(bc7_subset(3, p, kBc7Anchor3Subset2[p]), 2) << p;
        // The subset number picks an endpoint pair, so a value of 3 or more would point beyond the
        // three pairs.
        for (int k = 0; k < 16; ++k) EXPECT_LT(bc7_subset(3, p, k), 3);
    }
}

// ---- Whole images ------------------------------------------------------------------------------

TEST(DecodeImage, EdgeBlocksAreCroppedToTheTrueSize)
{
    // 5x3: two blocks, the first solid red, the second solid blue (BC1).
    uint8_t blocks[16] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0, 0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
    // Sized for exactly 15 texels. The two blocks cover 8x4, so a decoder that wrote whole blocks
    // would run past the end of this buffer.
    std::vector<uint8_t> rgba(5 * 3 * 4);
    decode_image_rgba(BlockFormat::bc1, blocks, 5, 3, rgba.data());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const uint8_t* t = &rgba[(y * 5 + x) * 4];
            // Column 4 is the first column of the second block; its other three columns, and row 3
            // of both blocks, must be dropped.
            EXPECT_EQ(t[0], x < 4 ? 255 : 0);
            EXPECT_EQ(t[2], x < 4 ? 0 : 255);
        }
    EXPECT_EQ(image_bytes(BlockFormat::bc1, 5, 3), 16u);
    // Sizes round up to whole blocks: 13x9 takes 4 by 3 blocks of 16 bytes, 192 in all, and even a
    // 1x1 image takes one full block.
    EXPECT_EQ(image_bytes(BlockFormat::bc7, 13, 9), 4u * 3 * 16);
    EXPECT_EQ(image_bytes(BlockFormat::bc5, 1, 1), 16u);
}

// ---- DDS ---------------------------------------------------------------------------------

std::vector<uint8_t> random_bytes(size_t n, uint64_t seed)
{
    Rng rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = rng.byte();
    return v;
}

// Reads a little-endian 32-bit value whatever the host's byte order. The caller must make sure
// that at + 3 is inside the vector. Each byte is widened before its shift, since a byte of 128 or
// more shifted by 24 would not fit an int.
uint32_t load32(const std::vector<uint8_t>& v, size_t at)
{
    return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}

// Writes each combination, checks raw header fields at fixed offsets, then reads the file back.
// Looking at the bytes matters because a mistake shared by writer and reader would survive the
// round trip alone.
TEST(Dds, RoundTripsEveryFormatContainerSizeAndChain)
{
    struct Fmt { BlockFormat format; DdsContainer container; uint32_t dxgi; const char* fourcc; };
    const Fmt formats[] = {
        {BlockFormat::bc1, DdsContainer::legacy, 0, "DXT1"},
        {BlockFormat::bc1, DdsContainer::dx10, kDxgiBc1, "DX10"},
        {BlockFormat::bc4, DdsContainer::legacy, 0, "ATI1"},
        {BlockFormat::bc4, DdsContainer::dx10, kDxgiBc4, "DX10"},
        {BlockFormat::bc5, DdsContainer::legacy, 0, "ATI2"},
        {BlockFormat::bc5, DdsContainer::dx10, kDxgiBc5, "DX10"},
        {BlockFormat::bc7, DdsContainer::dx10, kDxgiBc7, "DX10"},
    };
    // Covers an image smaller than a block, sides that are not multiples of four, a long image
    // whose height reaches 1 before its width does, and exactly one block.
    const uint32_t sizes[][2] = {{1, 1}, {5, 3}, {13, 9}, {64, 16}, {4, 4}};
    for (const Fmt& f : formats) {
        for (const auto& s : sizes) {
            for (bool mips : {false, true}) {
                for (bool alpha : {false, true}) {
                    SCOPED_TRACE(std::string(f.fourcc) + " " + std::to_string(int(f.format)) + " " +
                                 std::to_string(s[0]) + "x" + std::to_string(s[1]) + (mips ? " mips" : "") +
                                 (alpha ? " alpha" : ""));
                    DdsDescription d;
                    d.format = f.format;
                    d.width = s[0];
                    d.height = s[1];
                    d.mip_levels = mips ? full_mip_count(s[0], s[1]) : 1;
                    d.has_alpha = alpha;
                    d.container = f.container;
                    const auto payload = random_bytes(dds_payload_bytes(d), s[0] * 100 + s[1]);
                    std::vector<uint8_t> file;
                    std::string error;
                    ASSERT_TRUE(write_dds(d, payload.data(), payload.size(), file, error)) << error;
                    // The FourCC sits at byte 84 of the file, counting the 4-byte magic before the
                    // header. The offsets 20, 28 and 108 below count the same way.
                    EXPECT_EQ(0, std::memcmp(file.data() + 84, f.fourcc, 4));
                    EXPECT_EQ(load32(file, 20), image_bytes(f.format, s[0], s[1]));  // linear size
                    EXPECT_EQ(load32(file, 28), d.mip_levels);
                    // The mask joins the "complex" and "mipmap" capability bits. A 1x1 image has a
                    // full chain of just one level, so even with mips requested the bits must stay
                    // clear.
                    EXPECT_EQ((load32(file, 108) & 0x400008u) != 0, mips && d.mip_levels > 1);

                    DdsImage img;
                    ASSERT_TRUE(read_dds(file.data(), file.size(), img, error)) << error;
                    EXPECT_EQ(img.format, f.format);
                    EXPECT_EQ(img.container, f.container);
                    EXPECT_EQ(img.width, s[0]);
                    EXPECT_EQ(img.height, s[1]);
                    EXPECT_EQ(img.dxgi_format, f.dxgi);
                    // The alpha mode is a field of the DX10 header extension, so a legacy file has
                    // nowhere to keep it.
                    if (f.container == DdsContainer::dx10) {
                        EXPECT_EQ(img.alpha_mode, alpha ? DdsAlphaMode::straight : DdsAlphaMode::opaque);
                    }
                    if (f.format == BlockFormat::bc7 || f.format == BlockFormat::bc1) EXPECT_EQ(img.has_alpha, alpha);
                    ASSERT_EQ(img.levels.size(), d.mip_levels);
                    // Running position in the payload. Levels are stored largest first with no
                    // padding between them, so each one must match the payload bytes right after
                    // the previous level's.
                    size_t total = 0;
                    for (size_t l = 0; l < img.levels.size(); ++l) {
                        // Each side halves, rounding down, but never drops below 1: 13x9 goes to
                        // 6x4, 3x2 and 1x1, while 64x16 ends with 4x1, 2x1 and 1x1.
                        const uint32_t w = std::max(1u, s[0] >> l), h = std::max(1u, s[1] >> l);
                        EXPECT_EQ(img.levels[l].width, w);
                        EXPECT_EQ(img.levels[l].height, h);
                        EXPECT_EQ(img.levels[l].size, image_bytes(f.format, w, h));
                        EXPECT_EQ(0, std::memcmp(file.data() + img.levels[l].offset, payload.data() + total,
                                                 img.levels[l].size));
                        total += img.levels[l].size;
                    }
                    EXPECT_EQ(img.levels.back().width * img.levels.back().height, mips ? 1u : s[0] * s[1]);
                    // The last level must end exactly at the end of the file, which rules out
                    // stray bytes after the payload.
                    EXPECT_EQ(img.levels.back().offset + img.levels.back().size, file.size());
                }
            }
        }
    }
}

// Builds a valid file in the format's default container for the damage tests to alter. The payload
// is random, so callers can rely on the structure but not on particular colours.
std::vector<uint8_t> sample_dds(BlockFormat format, uint32_t w, uint32_t h, bool mips)
{
    DdsDescription d;
    d.format = format;
    d.width = w;
    d.height = h;
    d.mip_levels = mips ? full_mip_count(w, h) : 1;
    d.container = default_container(format);
    const auto payload = random_bytes(dds_payload_bytes(d), 7);
    std::vector<uint8_t> file;
    std::string error;
    // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and so
    // cannot be used in a function that returns one.
    EXPECT_TRUE(write_dds(d, payload.data(), payload.size(), file, error)) << error;
    return file;
}

TEST(Dds, EveryTruncationIsAnError)
{
    for (BlockFormat f : {BlockFormat::bc1, BlockFormat::bc7}) {
        const auto file = sample_dds(f, 13, 9, true);
        // Starts at 0, where the vector is empty and its data pointer may be null, so the reader
        // has to judge the size before it reads a byte.
        for (size_t n = 0; n < file.size(); ++n) {
            // A private copy of exactly n bytes, so that reading past it is caught by sanitizers.
            std::vector<uint8_t> prefix(file.begin(), file.begin() + long(n));
            DdsImage img;
            std::string error;
            ASSERT_FALSE(read_dds(prefix.data(), n, img, error)) << n;
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(Dds, DamagedHeadersNeverReachPastTheFile)
{
    Rng rng(21);
    for (BlockFormat f : {BlockFormat::bc1, BlockFormat::bc5, BlockFormat::bc7}) {
        const auto file = sample_dds(f, 13, 9, true);
        for (int i = 0; i < 3000; ++i) {
            auto damaged = file;
            // 148 is the 4-byte magic, the 124-byte header and the 20-byte DX10 extension. In a
            // file without the extension, the last 20 of these positions fall in the payload
            // instead.
            for (uint32_t n = 1 + rng.below(4); n > 0; --n) damaged[rng.below(148)] = rng.byte();
            damaged.resize(damaged.size() - rng.below(40));
            DdsImage img;
            std::string error;
            // Damage may leave a readable file, so both outcomes are accepted: a refusal must give
            // a reason, and a success must describe levels that fit the file.
            if (!read_dds(damaged.data(), damaged.size(), img, error)) {
                EXPECT_FALSE(error.empty());
                continue;
            }
            for (const DdsLevel& l : img.levels) {
                // These assertions must come before the decode below, which takes no buffer size
                // and trusts that the level's offset and dimensions agree with the data.
                ASSERT_LE(l.offset + l.size, damaged.size());
                ASSERT_EQ(l.size, image_bytes(img.format, l.width, l.height));
            }
            const DdsLevel& top = img.levels[0];
            std::vector<uint8_t> rgba(size_t(top.width) * top.height * 4);
            // Uses the format the reader reported, not the one written, since damage to the header
            // can turn one block format into another.
            decode_image_rgba(img.format, damaged.data() + top.offset, top.width, top.height, rgba.data());
        }
    }
}

TEST(Dds, CorruptHeadersAreErrors)
{
    // One header field is overwritten per case: its byte offset, the new 32-bit value and a piece
    // of the expected message. Matching the message shows that the file was refused for the
    // intended reason and not by some other check.
    struct Case { const char* name; size_t at; uint32_t value; const char* message; };
    const Case cases[] = {
        {"magic", 0, 0x20534444u + 1, "not a DDS"},
        {"header size", 4, 100, "header"},
        {"zero width", 16, 0, "size"},
        {"huge height", 12, 0x7FFFFFFFu, "image too large (8 x 2147483647)"},
        {"too many levels", 28, 40, "mip levels"},
        {"huge level 0", 16, 1u << 19, "truncated"},
        {"cube map", 112, 0x200, "cube map (not all six faces)"},
        {"fourcc", 84, 0x33545844u /* DXT3 */, "FourCC"},
        {"uncompressed", 80, 0x40, "uncompressed"},
        {"dxgi format", 128, 28 /* R8G8B8A8 */, "DXGI format 28"},
        {"dimension", 132, 4, "2D"},
        {"array", 140, 6, "truncated"},  // six layers, the file holds one
    };
    for (const Case& c : cases) {
        // Offsets from 128 on belong to the DX10 extension, so those cases need a BC7 file, which
        // cannot be written in the legacy container. In a legacy file the same bytes would be
        // block data.
        auto file = sample_dds(c.at >= 128 ? BlockFormat::bc7 : BlockFormat::bc1, 8, 8, true);
        for (int i = 0; i < 4; ++i) file[c.at + i] = uint8_t(c.value >> (8 * i));
        DdsImage img;
        std::string error;
        EXPECT_FALSE(read_dds(file.data(), file.size(), img, error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

TEST(Dds, ReadsTheOtherNamesOfEachFormat)
{
    struct Case { const char* fourcc; uint32_t dxgi; BlockFormat format; bool srgb; };
    const Case cases[] = {
        {"BC4U", 0, BlockFormat::bc4, false}, {"BC5U", 0, BlockFormat::bc5, false},
        {"DX10", kDxgiBc1Typeless, BlockFormat::bc1, false}, {"DX10", kDxgiBc1Srgb, BlockFormat::bc1, true},
        {"DX10", kDxgiBc4Typeless, BlockFormat::bc4, false}, {"DX10", kDxgiBc5Typeless, BlockFormat::bc5, false},
        {"DX10", kDxgiBc7Typeless, BlockFormat::bc7, false}, {"DX10", kDxgiBc7Srgb, BlockFormat::bc7, true},
    };
    // Patches the format names into a valid file instead of writing them, so the reader is tested
    // on names whatever the writer would choose.
    for (const Case& c : cases) {
        // Every block format here is 16 bytes or 8; a BC7-sized DX10 file fits both.
        auto file = sample_dds(c.dxgi ? BlockFormat::bc7 : BlockFormat::bc5, 4, 4, false);
        std::memcpy(file.data() + 84, c.fourcc, 4);
        // For the plain FourCC cases this writes zeros over the first bytes after the header,
        // which does no harm because the block contents are not compared.
        for (int i = 0; i < 4; ++i) file[128 + i] = uint8_t(c.dxgi >> (8 * i));
        // Leaves the 128 bytes of magic and header and one 16-byte block. BC4U needs just 8 of
        // those bytes, so the reader is also expected to accept spare data at the end.
        if (!c.dxgi) file.resize(128 + 16);
        DdsImage img;
        std::string error;
        ASSERT_TRUE(read_dds(file.data(), file.size(), img, error)) << c.fourcc << " " << c.dxgi << ": " << error;
        EXPECT_EQ(img.format, c.format) << c.fourcc << " " << c.dxgi;
        EXPECT_EQ(img.srgb, c.srgb);
    }
}

TEST(Dds, WriterRefusesWhatItCannotHold)
{
    // Sixteen bytes are exactly one BC7 block, the right payload for a 4x4 image with a single
    // level, so the first refusal below can only come from the container.
    std::vector<uint8_t> file, blocks(16);
    std::string error;
    DdsDescription d;
    d.format = BlockFormat::bc7;
    d.width = d.height = 4;
    d.container = DdsContainer::legacy;
    EXPECT_FALSE(write_dds(d, blocks.data(), blocks.size(), file, error));
    d.container = DdsContainer::dx10;
    // The container is valid again and the payload is now half of the one block needed.
    EXPECT_FALSE(write_dds(d, blocks.data(), 8, file, error));
    // A 4x4 image halves to 2x2 and 1x1, so three levels are the most it can have.
    d.mip_levels = 4;
    EXPECT_FALSE(write_dds(d, blocks.data(), blocks.size(), file, error));
}

// ---- PNG ---------------------------------------------------------------------------------

TEST(Png, RoundTripsEveryChannelCount)
{
    const uint32_t w = 7, h = 5;
    for (int channels = 1; channels <= 4; ++channels) {
        const auto pixels = random_bytes(size_t(w) * h * size_t(channels), uint64_t(channels));
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(encode_png(pixels.data(), w, h, channels, file, error)) << error;
        Image img;
        ASSERT_TRUE(decode_png(file.data(), file.size(), img, error)) << error;
        ASSERT_EQ(img.width, w);
        ASSERT_EQ(img.height, h);
        EXPECT_EQ(img.has_alpha, channels == 2 || channels == 4);
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            const uint8_t* p = &pixels[i * size_t(channels)];
            const uint8_t* t = &img.rgba[i * 4];
            // One- and two-channel images are grey, so the first byte is repeated in red, green
            // and blue, and with two channels the second byte is alpha. Without a source alpha the
            // texel is opaque. The cast on 255 keeps the whole expression a uint8_t; as an int it
            // would be a narrowing error inside the braces.
            const uint8_t want[4] = {p[0], channels >= 3 ? p[1] : p[0], channels >= 3 ? p[2] : p[0],
                                     channels == 2 ? p[1] : channels == 4 ? p[3] : uint8_t(255)};
            ASSERT_EQ(0, std::memcmp(t, want, 4)) << channels << " " << i;
        }
    }
}

// PNG files of the kinds encode_png never writes, built with libpng directly.
std::vector<uint8_t> raw_png(uint32_t w, uint32_t h, int depth, int colour, const std::vector<uint8_t>& rows_data,
                             const std::vector<png_color>& palette = {}, const std::vector<uint8_t>& trns = {},
                             bool interlaced = false)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // No error handlers were passed, so libpng reports a failure by jumping back to this point.
    // The empty result then fails the caller's decode assertion.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // The lambda captures nothing, so that it can convert to the plain function pointer libpng
    // expects. It reaches the output vector through the I/O pointer instead.
    png_set_write_fn(png, &out, [](png_structp p, png_bytep d, png_size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), d, d + n);
    }, nullptr);
    png_set_IHDR(png, info, w, h, depth, colour, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette and its transparency must be set before png_write_info, which writes them out as
    // chunks ahead of the image data.
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!trns.empty()) png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
    png_write_info(png, info);
    if (depth == 16) png_set_swap(png);  // rows are given little-endian
    if (interlaced) png_set_interlace_handling(png);
    // The row size comes from the data, so the data must hold h equal rows already packed to the
    // bit depth: two bytes for an 8x2 image at 1 bit per pixel.
    const size_t row_bytes = rows_data.size() / h;
    std::vector<png_bytep> rows(h);
    for (uint32_t y = 0; y < h; ++y) rows[y] = const_cast<png_bytep>(rows_data.data() + y * row_bytes);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

TEST(Png, SixteenBitPaletteAndLowDepthInputs)
{
    std::string error;
    Image img;
    {  // 16-bit RGBA: rounded to 8 bits (v / 257 rounded).
        // 0x10A0 tells rounding from truncation: 4256 / 257 = 16.56 rounds to 0x11, while taking
        // just the high byte would give 0x10.
        const uint16_t values[4] = {0, 0x8080, 0x10A0, 0xFFFF};  // 0x10A0 is 16.56 * 257
        std::vector<uint8_t> row;
        for (uint16_t v : values) { row.push_back(uint8_t(v)); row.push_back(uint8_t(v >> 8)); }
        const auto file = raw_png(1, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, row);
        ASSERT_TRUE(decode_png(file.data(), file.size(), img, error)) << error;
        const uint8_t want[4] = {0, 0x80, 0x11, 0xFF};
        EXPECT_EQ(0, std::memcmp(img.rgba.data(), want, 4)) << bcforge_test::to_hex(img.rgba);
        EXPECT_TRUE(img.has_alpha);
    }
    {  // palette with transparency
        const std::vector<png_color> pal = {{10, 20, 30}, {200, 100, 50}};
        // The pixels are indices 1 and 0, the reverse of the palette's order, and the transparency
        // list gives entry 1 an alpha of 7. The first texel must therefore show the second colour
        // with alpha 7.
        const auto file = raw_png(2, 1, 8, PNG_COLOR_TYPE_PALETTE, {1, 0}, pal, {255, 7});
        ASSERT_TRUE(decode_png(file.data(), file.size(), img, error)) << error;
        const uint8_t want[8] = {200, 100, 50, 7, 10, 20, 30, 255};
        EXPECT_EQ(0, std::memcmp(img.rgba.data(), want, 8)) << bcforge_test::to_hex(img.rgba);
        EXPECT_TRUE(img.has_alpha);
    }
    {  // 1-bit grey, interlaced
        const auto file = raw_png(8, 2, 1, PNG_COLOR_TYPE_GRAY, {0xA5, 0x0F}, {}, {}, true);
        ASSERT_TRUE(decode_png(file.data(), file.size(), img, error)) << error;
        ASSERT_EQ(img.rgba.size(), 8u * 2 * 4);
        for (int x = 0; x < 8; ++x) {
            // The leftmost pixel is the highest bit of the byte: 0xA5 is 10100101, so x = 0 is
            // white and x = 1 is black. A 1-bit sample must be stretched to 0 or 255, not left as
            // 0 or 1.
            EXPECT_EQ(img.rgba[4 * x], (0xA5 >> (7 - x)) & 1 ? 255 : 0) << x;
            EXPECT_EQ(img.rgba[4 * x + 3], 255);
        }
        EXPECT_FALSE(img.has_alpha);
    }
    {  // 16-bit grey
        // Low byte first, so the sample is 0x7F00: 32512 / 257 = 126.5 and a little, which rounds
        // up to 127.
        const auto file = raw_png(1, 1, 16, PNG_COLOR_TYPE_GRAY, {0x00, 0x7F});
        ASSERT_TRUE(decode_png(file.data(), file.size(), img, error)) << error;
        EXPECT_EQ(img.rgba[0], 0x7F);
        EXPECT_EQ(img.rgba[2], 0x7F);
        EXPECT_EQ(img.rgba[3], 255);
    }
}

TEST(Png, EveryChunkCrcIsCheckedButNotTheZlibChecksumBehindIt)
{
    const auto pixels = random_bytes(16 * 16 * 3, 8);
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(encode_png(pixels.data(), 16, 16, 3, file, error)) << error;
    Image want, img;
    ASSERT_TRUE(decode_png(file.data(), file.size(), want, error)) << error;
    // The one IDAT chunk: length, type, the zlib stream (its Adler-32 last), CRC.
    const auto length_at = [&](size_t at) {
        // PNG stores lengths with the highest byte first, unlike DDS.
        return size_t(file[at]) << 24 | size_t(file[at + 1]) << 16 | size_t(file[at + 2]) << 8 | file[at + 3];
    };
    // Skips the 8-byte signature. Each chunk adds 12 bytes to its data: length, type and CRC, 4
    // bytes each. The walk has no end check of its own; it relies on the file having just been
    // decoded, so an IDAT chunk must exist.
    size_t at = 8;
    while (std::memcmp(&file[at + 4], "IDAT", 4) != 0) at += 12 + length_at(at);
    const size_t length = length_at(at);
    const auto with_crc = [&](std::vector<uint8_t> f) {
        // The CRC covers the chunk's type and data but not its length field, hence the start at at
        // + 4 and the 4 extra bytes. The file is taken by value, so the caller's copy stays as it
        // was.
        const uLong crc = crc32(0, f.data() + at + 4, uInt(length + 4));
        for (int i = 0; i < 4; ++i) f[at + 8 + length + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
        return f;
    };
#if defined(PNG_IGNORE_ADLER32)
    auto adler = file;
    // The stream's last four bytes are its Adler-32, so this changes the checksum and leaves the
    // compressed texels untouched.
    adler[at + 8 + length - 1] ^= 0x5A;  // a wrong Adler-32 under a right CRC: the texels are as sent
    adler = with_crc(adler);
    ASSERT_TRUE(decode_png(adler.data(), adler.size(), img, error)) << error;
    EXPECT_EQ(img.rgba, want.rgba);
#endif
    // The first, a middle and the last byte of the data. The last is again part of the Adler-32,
    // but this time the CRC is not recomputed, so the change has to be noticed.
    for (size_t i : {size_t(0), length / 2, length - 1}) {  // any byte of the chunk against its CRC: refused
        auto damaged = file;
        damaged[at + 8 + i] ^= 0x10;
        EXPECT_FALSE(decode_png(damaged.data(), damaged.size(), img, error)) << i;
        EXPECT_NE(error.find("corrupt PNG"), std::string::npos) << error;
    }
}

TEST(Png, TruncatedAndDamagedFilesAreErrorsNotCrashes)
{
    const auto pixels = random_bytes(16 * 16 * 4, 3);
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(encode_png(pixels.data(), 16, 16, 4, file, error));
    for (size_t n = 0; n < file.size(); ++n) {
        std::vector<uint8_t> prefix(file.begin(), file.begin() + long(n));
        Image img;
        ASSERT_FALSE(decode_png(prefix.data(), n, img, error)) << n;
        EXPECT_FALSE(error.empty());
        // A failed decode must not hand back partly filled texels, even when most of the rows
        // could be read.
        EXPECT_TRUE(img.rgba.empty());
    }
    Rng rng(5);
    for (int i = 0; i < 500; ++i) {
        auto damaged = file;
        // Flips one bit anywhere after the 8-byte signature. The decoder may accept or refuse the
        // result, but a refusal must come with a message.
        damaged[8 + rng.below(uint32_t(file.size() - 8))] ^= uint8_t(1u << rng.below(8));
        Image img;
        if (!decode_png(damaged.data(), damaged.size(), img, error)) EXPECT_FALSE(error.empty());
    }
    // A header claiming a huge image in a tiny file fails before any allocation.
    auto huge = file;
    // The width follows the signature, the chunk length and the chunk type, at 8 + 4 + 4 = 16,
    // highest byte first.
    huge[16] = 0x00; huge[17] = 0x01; huge[18] = 0x00; huge[19] = 0x00;  // width 65536
    // The CRC is made right again so that the header is believed and the file fails on its size,
    // not on a checksum. It covers 4 bytes of type and 13 of data, and is stored right behind them
    // at 12 + 17 = 29.
    const uLong crc = crc32(0, huge.data() + 12, 17);                      // IHDR type and data
    for (int i = 0; i < 4; ++i) huge[29 + i] = uint8_t(crc >> (24 - 8 * i));
    Image img;
    EXPECT_FALSE(decode_png(huge.data(), huge.size(), img, error));
    EXPECT_NE(error.find("truncated"), std::string::npos) << error;
}

} // namespace

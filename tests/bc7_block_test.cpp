/*
 * Checks the BC7 block encoder against exact bytes and against the format itself. Small builders
 * make 4x4 RGBA blocks for a table of golden cases, each encoded under its own threshold and
 * compared as hex text. The remaining tests read the encoder's output back through a small mode 6
 * decoder, which rebuilds the palette and the indices. With these they check that no texel has a
 * better palette entry than the one it was given, and that the threshold switches between the
 * solid and the full path.
 */
#include <gtest/gtest.h>

#include <climits>

#include "encoders/block_formats.h"
#include "encoders/encoders.h"
#include "test_support.h"

using namespace bcforge_test;

namespace {

using Rgba = Texels<4>;

// Texels go in row order: those before count_first get the first colour, the others the second, so
// a count of 1 isolates texel 0, whose index is stored in a special way.
Rgba first_then_rest(std::array<uint8_t, 4> first, std::array<uint8_t, 4> rest, int count_first)
{
    Rgba b{};
    for (int k = 0; k < 16; ++k)
        for (int c = 0; c < 4; ++c)
            b[4 * k + c] = k < count_first ? first[c] : rest[c];
    return b;
}

// Steps of 17 reach from 0 to 255 in 16 texels (17 * 15 = 255), so each texel can have a palette
// index of its own. Reversing puts the bright end at texel 0.
Rgba grey_ramp(bool reversed)
{
    Rgba b{};
    for (int k = 0; k < 16; ++k) {
        const uint8_t v = uint8_t(17 * (reversed ? 15 - k : k));
        b[4 * k] = b[4 * k + 1] = b[4 * k + 2] = v;
        b[4 * k + 3] = 255;
    }
    return b;
}

// Red rises by 20 as green falls by 20, so their sum stays 250 and the two deviations cancel when
// channels are added. The golden bytes for this block hold texel 0's red, green and blue (100,
// 150, 60) in both endpoints, and every index is 0.
Rgba cancelling_deviations()
{
    Rgba b{};
    for (int k = 0; k < 16; ++k) {
        b[4 * k + 0] = uint8_t(100 + 20 * (k % 4));
        b[4 * k + 1] = uint8_t(150 - 20 * (k % 4));
        b[4 * k + 2] = 60;
        b[4 * k + 3] = 255;
    }
    return b;
}

struct Bc7Case {
    const char* name;
    Rgba texels;
    int32_t threshold;
    const char* expected;
};

void PrintTo(const Bc7Case& c, std::ostream* os) { *os << c.name; }

// Alpha range counts twice, so alpha 203 against 200 measures 6 and is solid at threshold 6. Red 7
// shows which path ran: with a low bit of 0 the solid path stores 6, the full path 8. Under -1
// even a flat block takes the full path: white gets endpoints 255 and 254 with index 7, which
// decodes to (34 * 255 + 30 * 254 + 32) >> 6 = 255. In both anchor cases texel 0 has index 0 and
// the rest 15; only the endpoints trade places.
const Bc7Case kCases[] = {
    {"uniform_solid", uniform_block<4>({10, 20, 30, 40}), 0,
     "C0 42 41 A1 78 3C 28 14 00 00 00 00 00 00 00 00"},
    {"uniform_odd_solid", uniform_block<4>({7, 8, 9, 10}), 0,
     "C0 C1 80 40 20 10 0A 05 00 00 00 00 00 00 00 00"},
    {"uniform_odd_full_path", uniform_block<4>({7, 8, 9, 10}), -1,
     "40 02 81 40 28 14 0A 05 00 00 00 00 00 00 00 00"},
    {"range_equals_threshold", alternating_block<4>({104, 50, 20, 255}, {100, 50, 20, 255}), 4,
     "C0 D9 2C 93 51 28 FE FF 01 00 00 00 00 00 00 00"},
    {"range_above_threshold", alternating_block<4>({104, 50, 20, 255}, {100, 50, 20, 255}), 3,
     "40 9A 2C 93 51 28 FE 7F F2 F1 F1 F1 F1 F1 F1 F1"},
    {"alpha_range_counts_double", alternating_block<4>({100, 50, 20, 203}, {100, 50, 20, 200}), 6,
     "40 99 2C 93 51 28 CA 65 00 00 00 00 00 00 00 00"},
    {"solid_mean_rounds_half_up", first_then_rest({1, 2, 3, 5}, {2, 3, 4, 6}, 8), 10,
     "C0 40 20 10 10 08 06 03 00 00 00 00 00 00 00 00"},
    {"white_solid", uniform_block<4>({255, 255, 255, 255}), 0,
     "C0 FF FF FF FF FF FF FF 01 00 00 00 00 00 00 00"},
    {"white_full_path_clamp", uniform_block<4>({255, 255, 255, 255}), -1,
     "C0 FF FF FF FF FF FF FF 7E 77 77 77 77 77 77 77"},
    {"white_solid_int_max", uniform_block<4>({255, 255, 255, 255}), INT32_MAX,
     "C0 FF FF FF FF FF FF FF 01 00 00 00 00 00 00 00"},
    {"anchor_bright_first", first_then_rest({250, 250, 250, 255}, {0, 0, 0, 255}, 1), 0,
     "C0 3E A0 0F E8 03 FE 7F F0 FF FF FF FF FF FF FF"},
    {"anchor_dark_first", first_then_rest({0, 0, 0, 255}, {250, 250, 250, 255}, 1), 0,
     "40 40 1F D0 07 F4 FF 7F F0 FF FF FF FF FF FF FF"},
    {"grey_ramp", grey_ramp(false), 0, "40 C0 1F F0 07 FC FF 7F 11 32 54 76 98 BA DC FE"},
    {"grey_ramp_reversed", grey_ramp(true), 0, "C0 3F E0 0F F8 03 FE FF 10 32 54 76 98 BA DC FE"},
    {"cancelling_deviations", cancelling_deviations(), 0,
     "40 99 6C B9 F4 78 FE 7F 00 00 00 00 00 00 00 00"},
    // Blocks whose bytes depend on the floating-point path: sum grouping, iteration count,
    // the reciprocal step, precision, contraction and the alpha weight.
    {"order_grouping", pure_colour_block<4>({6, 10, 12, 10, 10, 6, 10, 6, 10, 6, 12, 12, 12, 6, 10, 12}),
     -1, "40 00 E0 FF FF 03 00 FF F0 FA 0F 0F 0F AA 0A AF"},
    {"order_iterations", pure_colour_block<4>({0, 12, 12, 1, 3, 12, 12, 0, 0, 3, 12, 1, 7, 3, 7, 0}), -1,
     "40 C0 1F F0 FF FF FF 00 0E B0 0F 70 F7 B0 FF 7F"},
    // Without the Newton-Raphson step on the reciprocal this block gets other bytes.
    {"order_newton_step", pure_colour_block<4>({1, 10, 10, 14, 3, 8, 13, 5, 4, 7, 0, 13, 11, 6, 10, 12}),
     -1, "40 C0 1F F0 07 FC 01 80 5B A5 0A AA F5 A0 AA 55"},
    {"order_candidate_ties", pure_colour_block<4>({6, 6, 3, 6, 12, 3, 6, 3, 3, 3, 12, 12, 12, 12, 3, 3}),
     -1, "40 00 E0 FF FF FF 01 00 01 00 08 00 00 88 88 00"},
    {"order_length_sum", pure_colour_block<4>({11, 11, 6, 5, 5, 6, 5, 3, 6, 11, 3, 5, 3, 11, 6, 3}), -1,
     "C0 3F E0 FF 07 FC FF 00 00 BF FB 7B 0F B7 07 7F"},
};

class Bc7Golden : public ::testing::TestWithParam<Bc7Case> {};

TEST_P(Bc7Golden, EncodesExpectedBytes)
{
    const Bc7Case& c = GetParam();
    std::array<uint8_t, 16> out{};
    bcforge::encode_bc7_block(c.texels.data(), out.data(), c.threshold);
    EXPECT_EQ(to_hex(out), to_hex(from_hex(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(Table, Bc7Golden, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A mode 6 block read back: the 16 palette colours and each texel's index.
struct Mode6 {
    int mode_bits;
    int palette[16][4];
    int index[16];
};

// Handles mode 6 only and does not check the mode, so the caller has to look at mode_bits. Fields
// are read from the lowest bit of byte 0 upwards: 7 mode bits, then both 7-bit endpoint values of
// each channel in turn (green starts at bit 21), then one low bit per endpoint at 63 and 64,
// shared by its four channels.
Mode6 decode_mode6(const uint8_t* b)
{
    auto bits = [b](int pos, int n) {
        int v = 0;
        for (int i = 0; i < n; ++i, ++pos)
            v |= ((b[pos >> 3] >> (pos & 7)) & 1) << i;
        return v;
    };
    Mode6 m{};
    m.mode_bits = bits(0, 7);
    int e[2][4];
    for (int c = 0; c < 4; ++c)
        for (int n = 0; n < 2; ++n)
            e[n][c] = bits(7 + 14 * c + 7 * n, 7) << 1 | bits(63 + n, 1);
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 4; ++c)
            m.palette[i][c] = bcforge::bc7_interpolate(e[0][c], e[1][c], bcforge::kBc7Weights4[i]);
    // Texel 0 stores three bits because its top bit is implied to be 0. That makes the 4-bit
    // indices start at bit 68, which is 64 + 4 * k for k = 1.
    m.index[0] = bits(65, 3);
    for (int k = 1; k < 16; ++k)
        m.index[k] = bits(64 + 4 * k, 4);
    return m;
}

// Squared distance with alpha weighted twice: an alpha that is off by 3 costs 18, a red that is
// off by 3 costs 9. The nearest-index test relies on this being the measure the encoder minimises.
int error(const uint8_t* texel, const int* colour)
{
    int e = 0;
    for (int c = 0; c < 4; ++c) {
        const int d = texel[c] - colour[c];
        e += (c == 3 ? 2 : 1) * d * d;
    }
    return e;
}

// Mode 6 always, a 3-bit anchor index, and no texel that another palette entry of its own
// block would match better.
TEST(Bc7Block, ValidMode6WithNearestIndices)
{
    Rng rng(0xB7B7B7);
    const int32_t thresholds[] = {INT32_MIN, -1, 0, 1, 4, 509, 510};
    for (int n = 0; n < 50000; ++n) {
        const Rgba b = varied_block<4>(rng);
        const int32_t t = thresholds[rng.below(7)];
        uint8_t out[16];
        bcforge::encode_bc7_block(b.data(), out, t);
        const Mode6 m = decode_mode6(out);
        // Mode 6 is written as six zero bits followed by a one, so the low seven bits read as 64.
        ASSERT_EQ(m.mode_bits, 64) << to_hex(b);
        ASSERT_LT(m.index[0], 8) << to_hex(b);
        for (int k = 0; k < 16; ++k) {
            const int chosen = error(&b[4 * k], m.palette[m.index[k]]);
            // Ties pass, since palette entries can coincide and then either index is as good.
            for (int i = 0; i < 16; ++i)
                ASSERT_LE(chosen, error(&b[4 * k], m.palette[i])) << to_hex(b) << " texel " << k;
        }
    }
}

TEST(Bc7Block, AlphaRangeBelowDoubledThresholdTakesFullPath)
{
    const Rgba b = alternating_block<4>({100, 50, 20, 203}, {100, 50, 20, 200});
    uint8_t solid[16], full[16];
    bcforge::encode_bc7_block(b.data(), solid, 6);
    bcforge::encode_bc7_block(b.data(), full, 5);
    const Mode6 m = decode_mode6(full);
    // Different bytes alone could come from different endpoints under one flat index, so the
    // indices are compared with texel 0's as well.
    int differing = 0;
    for (int k = 0; k < 16; ++k)
        differing += m.index[k] != m.index[0];
    EXPECT_NE(to_hex(solid, 16), to_hex(full, 16));
    EXPECT_GT(differing, 0);  // the two alpha values get different indices
}

} // namespace

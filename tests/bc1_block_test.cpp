/*
 * Pins the scalar BC1 block encoder to exact output bytes, then checks two properties that hold
 * for any input. A table of blocks, thresholds and expected hex drives one parameterized test, so
 * a change in rounding or operation order shows up as a named case. The remaining tests look for
 * writes outside the eight output bytes and, over seeded random blocks, for colour pairs that
 * would select the three-colour mode.
 */
#include <gtest/gtest.h>

#include <climits>

#include "encoders/encoders.h"
#include "test_support.h"

using namespace bcforge_test;

namespace {

using Rgb = Texels<3>;

Rgb red_halves(uint8_t first, uint8_t second)  // texels 0-7 and 8-15
{
    Rgb b{};
    for (int k = 0; k < 16; ++k)
        b[3 * k] = k < 8 ? first : second;
    return b;
}

// Steps of 17 reach exactly 255 at texel 15. In the red_ramp case the first index byte D5 reads 1,
// 1, 1, 3: texel 2 (34) is nearer black, texel 3 (51) nearer the entry at 85.
Rgb red_ramp()
{
    Rgb b{};
    for (int k = 0; k < 16; ++k)
        b[3 * k] = uint8_t(17 * k);
    return b;
}

struct Bc1Case {
    // Also becomes the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    Rgb texels;
    int32_t threshold;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Bc1Case.
void PrintTo(const Bc1Case& c, std::ostream* os) { *os << c.name; }

// Expected bytes are two RGB565 colours, low byte first, then 2-bit indices from the lowest bits
// up. For (10, 20, 30) the fields round to 1, 5 and 4, giving 0x08A4, stored as A4 08. White and
// black average 127.5: rounded up to 128 that gives 16, 32, 16 (0x8410), where 127 would give 15,
// 31, 15.
const Bc1Case kCases[] = {
    {"uniform_solid", uniform_block<3>({10, 20, 30}), 0, "A4 08 A4 08 00 00 00 00"},
    {"uniform_full_path", uniform_block<3>({10, 20, 30}), -1, "A4 08 A4 08 00 00 00 00"},
    {"uniform_int_min", uniform_block<3>({10, 20, 30}), INT32_MIN, "A4 08 A4 08 00 00 00 00"},
    {"white_black_t0", alternating_block<3>({255, 255, 255}, {0, 0, 0}), 0, "FF FF 00 00 44 44 44 44"},
    {"white_black_t254", alternating_block<3>({255, 255, 255}, {0, 0, 0}), 254, "FF FF 00 00 44 44 44 44"},
    {"white_black_solid_rounds_up", alternating_block<3>({255, 255, 255}, {0, 0, 0}), 255,
     "10 84 10 84 00 00 00 00"},
    {"white_black_int_max", alternating_block<3>({255, 255, 255}, {0, 0, 0}), INT32_MAX,
     "10 84 10 84 00 00 00 00"},
    // Range 1: solid at threshold 1 (mean 4.5 rounds up), full path at 0 where red 4 lies
    // equally far from palette entries 2 and 3 and takes the lower index.
    {"range_equals_threshold", red_halves(4, 5), 1, "00 08 00 08 00 00 00 00"},
    {"range_above_threshold_tie", red_halves(4, 5), 0, "00 08 00 00 AA AA AA AA"},
    // The covariance maps the range vector to zero: the axis stays, texel 0 is both ends.
    {"cancelling_green_first", alternating_block<3>({0, 255, 0}, {255, 0, 0}), 0, "E0 07 E0 07 00 00 00 00"},
    {"cancelling_red_first", alternating_block<3>({255, 0, 0}, {0, 255, 0}), 0, "00 F8 00 F8 00 00 00 00"},
    {"shared_rgb565", alternating_block<3>({100, 100, 100}, {101, 101, 101}), 0, "2C 63 2C 63 00 00 00 00"},
    {"red_ramp", red_ramp(), 0, "00 F8 00 00 D5 FF AA 02"},
    // Operation order: iteration count, division vs reciprocal, double precision and the
    // grouping of the projection (first), covariance order (second), row grouping (third).
    {"order_iterations", pure_colour_block<3>({4, 4, 6, 7, 7, 7, 1, 2, 1, 5, 3, 2, 7, 1, 5, 4}), 0,
     "FF FF 00 F8 0A 90 A9 A4"},
    {"order_iterations_t254", pure_colour_block<3>({4, 4, 6, 7, 7, 7, 1, 2, 1, 5, 3, 2, 7, 1, 5, 4}),
     254, "FF FF 00 F8 0A 90 A9 A4"},
    {"order_covariance", pure_colour_block<3>({1, 7, 5, 6, 4, 7, 5, 5, 2, 5, 3, 3, 7, 3, 6, 6}), -1,
     "FF FF 00 F8 21 A2 AA 08"},
    {"order_row_grouping", pure_colour_block<3>({5, 6, 6, 1, 0, 2, 4, 2, 2, 2, 4, 5, 4, 1, 1, 1}), 0,
     "00 F8 1F 00 16 9A 9A 01"},
};

class Bc1Golden : public ::testing::TestWithParam<Bc1Case> {};

TEST_P(Bc1Golden, EncodesExpectedBytes)
{
    const Bc1Case& c = GetParam();
    std::array<uint8_t, 8> out{};
    bcforge::encode_bc1_block(c.texels.data(), out.data(), c.threshold);
    // Both sides pass through to_hex, so a failure prints readable bytes.
    EXPECT_EQ(to_hex(out), to_hex(from_hex(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(Table, Bc1Golden, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Bc1Block, WritesExactlyEightBytes)
{
    std::array<uint8_t, 12> out;
    out.fill(0xCD);
    const Rgb b = red_ramp();
    // Writing at offset 2 leaves two guard bytes on each side of out[2] to out[9].
    bcforge::encode_bc1_block(b.data(), out.data() + 2, 0);
    EXPECT_EQ(out[0], 0xCD);
    EXPECT_EQ(out[1], 0xCD);
    EXPECT_EQ(out[10], 0xCD);
    EXPECT_EQ(out[11], 0xCD);
}

// Never the three-colour mode: color0 > color1, or equal colours with zero indices.
TEST(Bc1Block, NeverWritesThreeColourBlocks)
{
    // The fixed seed repeats the same blocks on every run, so a failure can be reproduced.
    Rng rng(0xB1C0FFEE);
    const int32_t thresholds[] = {INT32_MIN, -1, 0, 1, 3, 16, 254, 255};
    for (int n = 0; n < 200000; ++n) {
        const Rgb b = varied_block<3>(rng);
        const int32_t t = thresholds[rng.below(8)];
        uint8_t out[8];
        bcforge::encode_bc1_block(b.data(), out, t);
        const unsigned c0 = out[0] | out[1] << 8, c1 = out[2] | out[3] << 8;
        // The casts come before the shifts because a byte promotes to int, where shifting 0x80 or
        // more by 24 would reach the sign bit.
        const uint32_t indices = uint32_t(out[4]) | uint32_t(out[5]) << 8 | uint32_t(out[6]) << 16 |
                                 uint32_t(out[7]) << 24;
        ASSERT_GE(c0, c1) << to_hex(b) << " t=" << t;
        // Equal colours put a decoder in three-colour mode, where index 3 means black or
        // transparent, so the indices must all be 0.
        if (c0 == c1)
            ASSERT_EQ(indices, 0u) << to_hex(b) << " t=" << t;
    }
}

} // namespace

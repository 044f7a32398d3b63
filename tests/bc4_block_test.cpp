/*
 * Pins the BC4 block encoder down in two ways. A table of blocks and thresholds with exact
 * expected bytes runs through a parameterized test that compares hex text, so a mismatch prints
 * readably. Then 200000 generated blocks under mixed thresholds are held to two rules that need no
 * expected bytes: the order of the endpoints, and zero codes when the endpoints are equal. Both
 * parts hand over sixteen one-byte texels and read eight bytes back.
 */
#include <gtest/gtest.h>

#include <climits>

#include "encoders/encoders.h"
#include "test_support.h"

using namespace bcforge_test;

namespace {

using Values = std::array<uint8_t, 16>;

// The head sets the first texels in order and rest sets the others; a head of more than 16 values
// would write past the array.
Values values(std::initializer_list<int> head, int rest)
{
    Values v;
    v.fill(uint8_t(rest));
    int i = 0;
    for (int x : head) v[i++] = uint8_t(x);
    return v;
}

Values ramp16()
{
    Values v;
    for (int i = 0; i < 16; ++i) v[i] = uint8_t(i);
    return v;
}

struct Bc4Case {
    const char* name;
    Values texels;
    int32_t threshold;
    const char* expected;
};

void PrintTo(const Bc4Case& c, std::ostream* os) { *os << c.name; }

// A range no greater than the threshold gives the rounded mean twice and zero codes. The ramp 0 to
// 15 has range 15 and mean 7.5, so threshold 15 yields 08 08, while 14 yields the endpoints 0F 00.
// Eight ones among sixteen texels average 0.5 and give 1; seven average 0.4375 and give 0.
const Bc4Case kCases[] = {
    {"equal_solid", values({}, 77), 0, "4D 4D 00 00 00 00 00 00"},
    {"equal_full_path", values({}, 77), -1, "4D 4D 00 00 00 00 00 00"},
    {"equal_int_min", values({}, 77), INT32_MIN, "4D 4D 00 00 00 00 00 00"},
    {"ramp_range_equals_threshold", ramp16(), 15, "08 08 00 00 00 00 00 00"},
    {"ramp_range_above_threshold", ramp16(), 14, "0F 00 C9 ED B6 E4 26 01"},
    {"ramp", ramp16(), 0, "0F 00 C9 ED B6 E4 26 01"},
    {"mean_half_rounds_up", values({0, 0, 0, 0, 0, 0, 0, 0}, 1), 1, "01 01 00 00 00 00 00 00"},
    {"mean_below_half", values({0, 0, 0, 0, 0, 0, 0, 0, 0}, 1), 1, "00 00 00 00 00 00 00 00"},
    {"mean_one_outlier", values({255}, 0), 255, "10 10 00 00 00 00 00 00"},
    {"all_solid_int_max", values({255}, 0), INT32_MAX, "10 10 00 00 00 00 00 00"},
    // 237 is 18 from both 255 (code 0) and 219 (code 2); 18 from both 0 (code 1) and 36 (code 7).
    {"ties_prefer_lower_code", values({255, 0, 237, 18}, 0), 0, "FF 00 08 92 24 49 92 24"},
    // Palette 2 0 2 1 1 1 1 0: a value of 1 takes code 3, the first with that value.
    {"coinciding_palette", values({2, 0, 1}, 0), 0, "02 00 C8 92 24 49 92 24"},
    // Range 1: codes 2-4 equal the maximum, 5-7 the minimum; only codes 0 and 1 are used.
    {"range_one", alternating_block<1>({101}, {100}), 0, "65 64 08 82 20 08 82 20"},
};

class Bc4Golden : public ::testing::TestWithParam<Bc4Case> {};

TEST_P(Bc4Golden, EncodesExpectedBytes)
{
    const Bc4Case& c = GetParam();
    std::array<uint8_t, 8> out{};
    bcforge::encode_bc4_block(c.texels.data(), out.data(), c.threshold);
    EXPECT_EQ(to_hex(out), to_hex(from_hex(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(Table, Bc4Golden, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Bc4Block, EndpointOrderAndSolidCodes)
{
    Rng rng(0xB4B4);
    const int32_t thresholds[] = {INT32_MIN, -1, 0, 1, 2, 7, 254, 255};
    for (int n = 0; n < 200000; ++n) {
        const Texels<1> b = varied_block<1>(rng);
        const int32_t t = thresholds[rng.below(8)];
        uint8_t out[8];
        bcforge::encode_bc4_block(b.data(), out, t);
        // A BC4 decoder takes a first endpoint above the second as the eight-value palette;
        // otherwise codes 6 and 7 mean 0 and 255, so a swapped pair would change what the codes
        // stand for.
        ASSERT_GE(out[0], out[1]) << to_hex(b) << " t=" << t;
        if (out[0] == out[1])
            for (int i = 2; i < 8; ++i)
                ASSERT_EQ(out[i], 0) << to_hex(b) << " t=" << t;
    }
}

} // namespace

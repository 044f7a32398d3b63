// Every lane wrapper of this build (SSE4.1, AVX2 and AVX-512 on x86-64, NEON on AArch64,
// SIMD128 on WebAssembly) against one scalar model of each operation, written from the x86
// instruction it stands for: lane by lane, and where the instruction works within 128-bit parts
// (byte shuffles, interleaves, packs), part by part. The same model for every wrapper makes the
// NEON and SIMD128 forms of pmaddwd, pmulhuw, packuswb, movmskps, pmovmskb, pshufb, minps and the rest, and the AVX-512
// forms built on mask registers, agree with the SSE4.1 ones, input for input, before any kernel
// is run. Float operations take finite inputs (minimum and maximum also NaN and signed zeros,
// which they only select); the masks of blend and blend8 are comparison results, and mulhrs16
// never sees -32768 * -32768. A wrapper whose instruction set this processor lacks is skipped.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "front/dispatch.h"
#include "lanes/lane_ops.h"
#include "test_support.h"

namespace {

using bcforge::SimdLevel;
using bcforge_test::LaneArgs;
using bcforge_test::LaneOp;
using bcforge_test::Rng;

struct Wrapper {
    const char* name;
    SimdLevel level;
    int bytes;  // register width
    void (*run)(LaneOp, LaneArgs&);
};

void PrintTo(const Wrapper& w, std::ostream* os) { *os << w.name; }

const Wrapper kWrappers[] = {
#if defined(BCFORGE_X86_KERNELS)
    {"sse41", SimdLevel::sse41, 16, bcforge_test::run_lane_op_sse41},
    {"avx2", SimdLevel::avx2, 32, bcforge_test::run_lane_op_avx2},
    {"avx512", SimdLevel::avx512, 64, bcforge_test::run_lane_op_avx512},
#elif defined(BCFORGE_NEON_KERNELS)
    {"neon", SimdLevel::neon, 16, bcforge_test::run_lane_op_neon},
#elif defined(BCFORGE_SIMD128_KERNELS)
    {"simd128", SimdLevel::simd128, 16, bcforge_test::run_lane_op_simd128},
#endif
};

// A register's bytes; the wrapper uses the first `bytes` of them.
using Reg = std::array<uint8_t, bcforge_test::kMaxRegisterBytes>;

template <class T>
T lane(const Reg& r, int i)
{
    T v;
    std::memcpy(&v, &r[size_t(i) * sizeof(T)], sizeof(T));
    return v;
}

template <class T>
void set_lane(Reg& r, int i, T v)
{
    std::memcpy(&r[size_t(i) * sizeof(T)], &v, sizeof(T));
}

// Random bytes, often replaced by the edge values of 8-, 16- and 32-bit lanes.
Reg random_register(Rng& rng)
{
    Reg r;
    for (auto& x : r) x = rng.byte();
    static const uint8_t kEdges[] = {0x00, 0xFF, 0x80, 0x7F, 0x01, 0xFE};
    const int mode = int(rng.below(4));
    for (auto& x : r)
        if (mode == 1 || (mode == 2 && rng.below(3) == 0)) x = kEdges[rng.below(6)];
    return r;
}

// Finite floats of every size: small integers, fractions, large and tiny magnitudes.
float random_float(Rng& rng)
{
    float x;
    switch (rng.below(4)) {
    case 0: x = float(int(rng.below(512)) - 256); break;
    case 1: x = float(int32_t(rng.next())) / float(1 << 20); break;
    case 2: x = std::ldexp(float(rng.below(1 << 24)) + 1.0f, int(rng.below(200)) - 140); break;
    default: x = float(int(rng.below(3)) - 1) * 1e-39f; break;  // subnormal or zero
    }
    return rng.below(2) ? -x : x;
}

Reg random_floats(Rng& rng)
{
    Reg r;
    for (int i = 0; i < int(r.size() / 4); ++i) set_lane(r, i, random_float(rng));
    return r;
}

// A comparison-style mask of lanes of type T: each lane all ones or all zeros.
template <class T>
Reg random_mask(Rng& rng)
{
    Reg r;
    for (int i = 0; i < int(r.size() / sizeof(T)); ++i) set_lane(r, i, rng.below(2) ? T(~T(0)) : T(0));
    return r;
}

template <class T>
T all_ones_if(bool v) { return v ? T(~T(0)) : T(0); }

constexpr int kRounds = 20000;

class Lanes : public ::testing::TestWithParam<Wrapper> {
protected:
    void SetUp() override
    {
        if (!bcforge::simd_level_supported(GetParam().level))
            GTEST_SKIP() << "this processor lacks the " << GetParam().name << " wrapper's instruction set";
    }

    int bytes() const { return GetParam().bytes; }
    template <class T>
    int lanes() const { return bytes() / int(sizeof(T)); }

    Reg run(LaneOp op, const Reg& a, const Reg& b = {}, const Reg& c = {}, const Reg& d = {}, int count = 0) const
    {
        Reg out{};
        LaneArgs args;
        args.a = a.data();
        args.b = b.data();
        args.c = c.data();
        args.d = d.data();
        args.count = count;
        args.out = out.data();
        GetParam().run(op, args);
        return out;
    }

    uint64_t bits(LaneOp op, const Reg& a) const
    {
        LaneArgs args;
        args.a = a.data();
        GetParam().run(op, args);
        return args.bits;
    }

    // Formats only on a mismatch of the wrapper's bytes; the callers stop at the first one.
    bool same(const Reg& got, const Reg& want, const std::string& op, const Reg& a, const Reg& b) const
    {
        const size_t n = size_t(bytes());
        if (std::memcmp(got.data(), want.data(), n) == 0) return true;
        ADD_FAILURE() << op << "(" << bcforge_test::to_hex(a.data(), n) << ", " << bcforge_test::to_hex(b.data(), n)
                      << ")\n  got  " << bcforge_test::to_hex(got.data(), n) << "\n  want "
                      << bcforge_test::to_hex(want.data(), n);
        return false;
    }
};

// Two-operand operations on lanes of type T.
template <class T>
struct IntCase {
    const char* name;
    LaneOp op;
    T (*model)(T, T);
    bool (*outside)(T, T) = nullptr;  // pairs the operation is not used on (b's lane becomes 0)
};

class IntLanes : public Lanes {
protected:
    template <class T>
    void check(const std::vector<IntCase<T>>& cases) const
    {
        Rng rng(0x1A7E5u + sizeof(T));
        for (const auto& c : cases) {
            for (int r = 0; r < kRounds; ++r) {
                const Reg a = random_register(rng);
                Reg b = random_register(rng);
                Reg want{};
                for (int i = 0; i < lanes<T>(); ++i) {
                    if (c.outside && c.outside(lane<T>(a, i), lane<T>(b, i))) set_lane(b, i, T(0));
                    set_lane(want, i, c.model(lane<T>(a, i), lane<T>(b, i)));
                }
                ASSERT_TRUE(same(run(c.op, a, b), want, c.name, a, b));
            }
        }
    }

    // Every count of a shift of lanes of type T.
    template <class T>
    void check_shift(const char* name, LaneOp op, T (*model)(T, int)) const
    {
        Rng rng(0x5A1F7u + sizeof(T));
        for (int count = 0; count < int(8 * sizeof(T)); ++count) {
            for (int r = 0; r < 200; ++r) {
                const Reg a = random_register(rng);
                Reg want{};
                for (int i = 0; i < lanes<T>(); ++i) set_lane(want, i, model(lane<T>(a, i), count));
                ASSERT_TRUE(same(run(op, a, {}, {}, {}, count), want, std::string(name) + "<" + std::to_string(count) + ">",
                                 a, a));
            }
        }
    }
};

TEST_P(IntLanes, EightBitOperations)
{
    check<uint8_t>({
        {"add8", LaneOp::add8, [](uint8_t a, uint8_t b) { return uint8_t(a + b); }},
        {"sub8", LaneOp::sub8, [](uint8_t a, uint8_t b) { return uint8_t(a - b); }},
        {"min_u8", LaneOp::min_u8, [](uint8_t a, uint8_t b) { return a < b ? a : b; }},
        {"max_u8", LaneOp::max_u8, [](uint8_t a, uint8_t b) { return a > b ? a : b; }},
        {"avg_u8", LaneOp::avg_u8, [](uint8_t a, uint8_t b) { return uint8_t((a + b + 1) >> 1); }},
        {"cmpeq8", LaneOp::cmpeq8, [](uint8_t a, uint8_t b) { return all_ones_if<uint8_t>(a == b); }},
        {"cmpgt8", LaneOp::cmpgt8, [](uint8_t a, uint8_t b) { return all_ones_if<uint8_t>(int8_t(a) > int8_t(b)); }},
        {"and_", LaneOp::and_, [](uint8_t a, uint8_t b) { return uint8_t(a & b); }},
        {"andnot", LaneOp::andnot, [](uint8_t a, uint8_t b) { return uint8_t(~a & b); }},
        {"or_", LaneOp::or_, [](uint8_t a, uint8_t b) { return uint8_t(a | b); }},
        {"xor_", LaneOp::xor_, [](uint8_t a, uint8_t b) { return uint8_t(a ^ b); }},
    });
}

TEST_P(IntLanes, SixteenBitOperations)
{
    check<uint16_t>({
        {"add16", LaneOp::add16, [](uint16_t a, uint16_t b) { return uint16_t(a + b); }},
        {"sub16", LaneOp::sub16, [](uint16_t a, uint16_t b) { return uint16_t(a - b); }},
        {"min16", LaneOp::min16, [](uint16_t a, uint16_t b) { return int16_t(a) < int16_t(b) ? a : b; }},
        // pmulhrsw: the signed product rounded to bits 15-30; -32768 * -32768, which overflows
        // (x86 wraps, NEON and SIMD128 saturate), is never formed.
        {"mulhrs16", LaneOp::mulhrs16,
         [](uint16_t a, uint16_t b) { return uint16_t((int32_t(int16_t(a)) * int16_t(b) + (1 << 14)) >> 15); },
         [](uint16_t a, uint16_t b) { return a == 0x8000 && b == 0x8000; }},
        // pmaddubsw: a's bytes unsigned times b's bytes signed, the pair summed with saturation.
        {"madd8", LaneOp::madd8, [](uint16_t a, uint16_t b) {
             const int sum = (a & 0xFF) * int(int8_t(b & 0xFF)) + (a >> 8) * int(int8_t(b >> 8));
             return uint16_t(sum < -32768 ? -32768 : sum > 32767 ? 32767 : sum);
         }},
        {"mulhi_u16", LaneOp::mulhi_u16, [](uint16_t a, uint16_t b) { return uint16_t((uint32_t(a) * b) >> 16); }},
    });
    check_shift<uint16_t>("sll16", LaneOp::sll16, [](uint16_t a, int n) { return uint16_t(a << n); });
    check_shift<uint16_t>("srl16", LaneOp::srl16, [](uint16_t a, int n) { return uint16_t(a >> n); });
    check_shift<uint16_t>("sra16", LaneOp::sra16, [](uint16_t a, int n) { return uint16_t(int16_t(a) >> n); });
}

TEST_P(IntLanes, ThirtyTwoBitOperations)
{
    check<uint32_t>({
        {"add32", LaneOp::add32, [](uint32_t a, uint32_t b) { return a + b; }},
        {"sub32", LaneOp::sub32, [](uint32_t a, uint32_t b) { return a - b; }},
        {"mullo32", LaneOp::mullo32, [](uint32_t a, uint32_t b) { return a * b; }},
        {"min32", LaneOp::min32, [](uint32_t a, uint32_t b) { return int32_t(a) < int32_t(b) ? a : b; }},
        {"max32", LaneOp::max32, [](uint32_t a, uint32_t b) { return int32_t(a) > int32_t(b) ? a : b; }},
        {"cmpgt32", LaneOp::cmpgt32, [](uint32_t a, uint32_t b) { return all_ones_if<uint32_t>(int32_t(a) > int32_t(b)); }},
        {"cmpeq32", LaneOp::cmpeq32, [](uint32_t a, uint32_t b) { return all_ones_if<uint32_t>(a == b); }},
        // pmaddwd: signed 16-bit pairs multiplied and summed, wrapping at 2^32.
        {"madd16", LaneOp::madd16, [](uint32_t a, uint32_t b) {
             return uint32_t(int32_t(int16_t(a)) * int16_t(b)) + uint32_t(int32_t(int16_t(a >> 16)) * int16_t(b >> 16));
         }},
    });
    check_shift<uint32_t>("sll32", LaneOp::sll32, [](uint32_t a, int n) { return a << n; });
    check_shift<uint32_t>("srl32", LaneOp::srl32, [](uint32_t a, int n) { return a >> n; });
    check_shift<uint32_t>("sra32", LaneOp::sra32, [](uint32_t a, int n) { return uint32_t(int32_t(a) >> n); });
}

// Two multiply-adds summed, wrapping at 2^32 like two pmaddwd and an add.
TEST_P(Lanes, SummedMultiplyAdds)
{
    Rng rng(0x5A3Du);
    for (int r = 0; r < kRounds; ++r) {
        const Reg a = random_register(rng), b = random_register(rng), c = random_register(rng), d = random_register(rng);
        Reg want{};
        for (int i = 0; i < lanes<uint32_t>(); ++i) {
            uint32_t sum = 0;
            for (int h = 2 * i; h < 2 * i + 2; ++h)
                sum += uint32_t(int32_t(lane<int16_t>(a, h)) * lane<int16_t>(b, h)) +
                       uint32_t(int32_t(lane<int16_t>(c, h)) * lane<int16_t>(d, h));
            set_lane(want, i, sum);
        }
        ASSERT_TRUE(same(run(LaneOp::madd16_sum, a, b, c, d), want, "madd16_sum", a, c));
    }
}

// pmaddwd's one overflow: both pairs -32768 * -32768 sum to 2^31, which wraps to INT32_MIN; so
// does each half of the summed form.
TEST_P(Lanes, MultiplyAddWrapsLikePmaddwd)
{
    Reg v{};
    for (int i = 0; i < lanes<int16_t>(); ++i) set_lane(v, i, int16_t(-32768));
    const Reg once = run(LaneOp::madd16, v, v), summed = run(LaneOp::madd16_sum, v, v, v, v);
    for (int i = 0; i < lanes<uint32_t>(); ++i) {
        EXPECT_EQ(lane<uint32_t>(once, i), 0x80000000u);
        EXPECT_EQ(lane<uint32_t>(summed, i), 0u);
    }
}

// packuswb, within each 128-bit part: a's eight signed 16-bit values saturated to bytes, then b's.
TEST_P(Lanes, PackWithUnsignedSaturation)
{
    Rng rng(0xBAC5u);
    for (int r = 0; r < kRounds; ++r) {
        const Reg a = random_register(rng), b = random_register(rng);
        Reg want{};
        for (int part = 0; part < bytes() / 16; ++part)
            for (int i = 0; i < 16; ++i) {
                const int v = lane<int16_t>(i < 8 ? a : b, 8 * part + i % 8);
                want[size_t(16 * part + i)] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        ASSERT_TRUE(same(run(LaneOp::pack_u8, a, b), want, "pack_u8", a, b));
    }
}

TEST_P(Lanes, MaskBitsTakeTheTopBitOfEachLane)
{
    Rng rng(0x3A5Cu);
    for (int r = 0; r < kRounds; ++r) {
        const Reg a = random_register(rng);
        uint64_t want8 = 0, want32 = 0;
        for (int i = 0; i < bytes(); ++i) want8 |= uint64_t(a[size_t(i)] >> 7) << i;
        for (int i = 0; i < lanes<uint32_t>(); ++i) want32 |= uint64_t(a[size_t(4 * i + 3)] >> 7) << i;
        ASSERT_EQ(bits(LaneOp::mask_bits8, a), want8) << bcforge_test::to_hex(a.data(), size_t(bytes()));
        ASSERT_EQ(bits(LaneOp::mask_bits, a), want32) << bcforge_test::to_hex(a.data(), size_t(bytes()));
    }
}

// pshufb, within each 128-bit part: an index byte picks a byte of its own part, or zero with
// its top bit set.
TEST_P(Lanes, ShuffleSelectsOrZeroes)
{
    Rng rng(0x5EFFu);
    for (int r = 0; r < kRounds; ++r) {
        const Reg table = random_register(rng);
        Reg idx{}, want{};
        for (int i = 0; i < bytes(); ++i) {
            idx[size_t(i)] = rng.below(4) == 0 ? uint8_t(0x80 | rng.below(128)) : uint8_t(rng.below(16));
            want[size_t(i)] = idx[size_t(i)] & 0x80 ? 0 : table[size_t(i / 16 * 16 + idx[size_t(i)])];
        }
        ASSERT_TRUE(same(run(LaneOp::shuffle8, table, idx), want, "shuffle8", table, idx));
    }
}

// Within each 128-bit part: the low (or high) halves of a and b, element by element in turn.
TEST_P(Lanes, Interleaves)
{
    Rng rng(0x1E7Eu);
    struct Case {
        const char* name;
        LaneOp op;
        int unit;  // bytes per element
        bool high;
    };
    const Case cases[] = {
        {"unpacklo8", LaneOp::unpacklo8, 1, false},   {"unpackhi8", LaneOp::unpackhi8, 1, true},
        {"unpacklo16", LaneOp::unpacklo16, 2, false}, {"unpackhi16", LaneOp::unpackhi16, 2, true},
        {"unpacklo32", LaneOp::unpacklo32, 4, false}, {"unpackhi32", LaneOp::unpackhi32, 4, true},
        {"unpacklo64", LaneOp::unpacklo64, 8, false}, {"unpackhi64", LaneOp::unpackhi64, 8, true},
    };
    for (const Case& c : cases) {
        for (int r = 0; r < 100; ++r) {
            const Reg a = random_register(rng), b = random_register(rng);
            Reg want{};
            const int half = 8 / c.unit;  // elements taken from each source in a part
            for (int part = 0; part < bytes() / 16; ++part)
                for (int e = 0; e < 2 * half; ++e) {
                    const Reg& from = e % 2 ? b : a;
                    const int src = 16 * part + ((c.high ? half : 0) + e / 2) * c.unit;
                    std::memcpy(&want[size_t(16 * part + e * c.unit)], &from[size_t(src)], size_t(c.unit));
                }
            ASSERT_TRUE(same(run(c.op, a, b), want, c.name, a, b));
        }
    }
}

TEST_P(Lanes, BlendsFollowTheMask)
{
    Rng rng(0xB1E0u);
    for (int r = 0; r < kRounds; ++r) {
        const Reg a = random_register(rng), b = random_register(rng);
        const Reg m8 = random_mask<uint8_t>(rng), m32 = random_mask<uint32_t>(rng);
        Reg want8{}, want32{};
        for (int i = 0; i < bytes(); ++i) {
            want8[size_t(i)] = m8[size_t(i)] ? b[size_t(i)] : a[size_t(i)];
            want32[size_t(i)] = m32[size_t(i)] ? b[size_t(i)] : a[size_t(i)];
        }
        ASSERT_TRUE(same(run(LaneOp::blend8, a, b, m8), want8, "blend8", a, b));
        ASSERT_TRUE(same(run(LaneOp::blend8, a, b, m32), want32, "blend8 (32-bit mask)", a, b));
        ASSERT_TRUE(same(run(LaneOp::blend, a, b, m32), want32, "blend", a, b));
    }
}

TEST_P(Lanes, FloatArithmeticRoundsEachStepAlone)
{
    struct Case {
        const char* name;
        LaneOp op;
        float (*model)(float, float);
        bool magnitudes;  // the first operand made non-negative
    };
    const Case cases[] = {
        {"add", LaneOp::add, [](float a, float b) { return a + b; }, false},
        {"sub", LaneOp::sub, [](float a, float b) { return a - b; }, false},
        {"mul", LaneOp::mul, [](float a, float b) { return a * b; }, false},
        {"div", LaneOp::div, [](float a, float b) { return a / b; }, false},
        {"sqrt", LaneOp::sqrt, [](float a, float) { return std::sqrt(a); }, true},
    };
    Rng rng(0xF10A7u);
    for (const Case& c : cases) {
        for (int r = 0; r < kRounds; ++r) {
            Reg a = random_floats(rng), b = random_floats(rng), want{};
            for (int i = 0; i < lanes<float>(); ++i) {
                if (c.magnitudes) set_lane(a, i, std::fabs(lane<float>(a, i)));
                if (lane<float>(b, i) == 0.0f) set_lane(b, i, 1.0f);  // no 0/0
                set_lane(want, i, c.model(lane<float>(a, i), lane<float>(b, i)));
            }
            ASSERT_TRUE(same(run(c.op, a, b), want, c.name, a, b));
        }
    }
}

TEST_P(Lanes, FloatSelectionsAndComparisons)
{
    Rng rng(0xC3A9u);
    const float specials[] = {0.0f, -0.0f, std::nanf(""), -std::nanf(""), 1.0f, -1.0f};
    for (int r = 0; r < kRounds; ++r) {
        Reg a = random_floats(rng), b = random_floats(rng);
        Reg lo{}, hi{}, lt{}, gt{}, ge{}, both{};
        const Reg m = random_mask<uint32_t>(rng);
        for (int i = 0; i < lanes<float>(); ++i) {
            if (rng.below(3) == 0) set_lane(a, i, specials[rng.below(6)]);
            if (rng.below(3) == 0) set_lane(b, i, rng.below(2) ? lane<float>(a, i) : specials[rng.below(6)]);
            const float x = lane<float>(a, i), y = lane<float>(b, i);
            set_lane(lo, i, x < y ? x : y);
            set_lane(hi, i, x > y ? x : y);
            set_lane(lt, i, all_ones_if<uint32_t>(x < y));
            set_lane(gt, i, all_ones_if<uint32_t>(x > y));
            set_lane(ge, i, all_ones_if<uint32_t>(x >= y));
            set_lane(both, i, lane<uint32_t>(m, i) & lane<uint32_t>(lt, i));
        }
        ASSERT_TRUE(same(run(LaneOp::min, a, b), lo, "min", a, b));
        ASSERT_TRUE(same(run(LaneOp::max, a, b), hi, "max", a, b));
        ASSERT_TRUE(same(run(LaneOp::cmp_lt, a, b), lt, "cmp_lt", a, b));
        ASSERT_TRUE(same(run(LaneOp::cmp_gt, a, b), gt, "cmp_gt", a, b));
        ASSERT_TRUE(same(run(LaneOp::cmp_ge, a, b), ge, "cmp_ge", a, b));
        ASSERT_TRUE(same(run(LaneOp::and_f, m, lt), both, "and_f", m, lt));
    }
}

TEST_P(Lanes, Conversions)
{
    Rng rng(0xC0417u);
    for (int r = 0; r < kRounds; ++r) {
        const Reg a = random_register(rng);
        Reg f{};
        for (int i = 0; i < lanes<int32_t>(); ++i) set_lane(f, i, float(lane<int32_t>(a, i)));  // to nearest
        ASSERT_TRUE(same(run(LaneOp::to_float, a), f, "to_float", a, a));

        Reg values = random_floats(rng), t{};
        for (int i = 0; i < lanes<float>(); ++i) {
            if (!(std::fabs(lane<float>(values, i)) < 2147483520.0f))
                set_lane(values, i, float(int32_t(rng.next()) >> 8) + 0.5f);
            set_lane(t, i, int32_t(lane<float>(values, i)));
        }
        ASSERT_TRUE(same(run(LaneOp::truncate, values), t, "truncate", values, values));
    }
}

// A register's 16-byte parts come from (and go to) the first two addresses a kernel names and,
// in a wider register, the further parts at the same distance.
TEST_P(Lanes, LoadsAndStoresByParts)
{
    Rng rng(0x10AD5u);
    const int parts = bytes() / 16;
    for (const int distance : {16, 48, 64, 96}) {
        std::vector<uint8_t> memory(size_t(4 * distance));
        for (auto& x : memory) x = rng.byte();
        Reg want{};
        for (int part = 0; part < parts; ++part)
            std::memcpy(&want[size_t(16 * part)], &memory[size_t(part * distance)], 16);
        LaneArgs args;
        Reg got{};
        args.a = memory.data();
        args.count = distance;
        args.out = got.data();
        GetParam().run(LaneOp::load_halves, args);
        ASSERT_TRUE(same(got, want, "load_halves, distance " + std::to_string(distance), want, want));

        std::vector<uint8_t> stored(memory.size(), 0xA5), expected(memory.size(), 0xA5);
        for (int part = 0; part < parts; ++part)
            std::memcpy(&expected[size_t(part * distance)], &want[size_t(16 * part)], 16);
        args.a = want.data();
        args.out = stored.data();
        GetParam().run(LaneOp::store_halves, args);
        EXPECT_EQ(stored, expected) << "store_halves, distance " << distance;
    }
    Reg table = random_register(rng), want{};
    for (int part = 0; part < parts; ++part)
        std::memcpy(&want[size_t(16 * part)], table.data(), 16);
    EXPECT_TRUE(same(run(LaneOp::broadcast_half, table), want, "broadcast_half", table, table));
}

TEST_P(Lanes, Broadcasts)
{
    Reg value{};
    const auto expect_every_lane = [&](LaneOp op, auto v, const char* name) {
        using T = decltype(v);
        set_lane(value, 0, v);
        Reg want{};
        for (int i = 0; i < lanes<T>(); ++i) set_lane(want, i, v);
        EXPECT_TRUE(same(run(op, value), want, name, value, value));
    };
    expect_every_lane(LaneOp::set1_32, int32_t(-123456789), "set1_32");
    expect_every_lane(LaneOp::set1_16, int16_t(-2), "set1_16");
    expect_every_lane(LaneOp::set1_8, int8_t(-128), "set1_8");
    expect_every_lane(LaneOp::set1, 0.0625f, "set1");
    Reg filled;  // the output buffer is zeroed either way: an operand of ones shows nothing is copied
    filled.fill(0xFF);
    EXPECT_TRUE(same(run(LaneOp::zero, filled), Reg{}, "zero", filled, filled));
    EXPECT_TRUE(same(run(LaneOp::zero_f, filled), Reg{}, "zero_f", filled, filled));
}

const auto kWrapperName = [](const ::testing::TestParamInfo<Wrapper>& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Wrappers, Lanes, ::testing::ValuesIn(kWrappers), kWrapperName);
INSTANTIATE_TEST_SUITE_P(Wrappers, IntLanes, ::testing::ValuesIn(kWrappers), kWrapperName);

} // namespace

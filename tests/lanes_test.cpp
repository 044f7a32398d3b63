// The 128-bit lane wrapper of this build (SSE4.1 on x86-64, NEON on AArch64, SIMD128 on
// WebAssembly) against one scalar model of each operation, written from the x86 instruction it
// stands for. The same model on every target makes the NEON and SIMD128 forms of pmaddwd,
// pmulhuw, packuswb, movmskps, pmovmskb, pshufb, minps and the rest agree with the SSE4.1
// ones, input for input, before any kernel is run. Float operations take finite inputs (minimum and maximum also NaN and signed
// zeros, which they only select); the masks of blend and blend8 are comparison results, and
// mulhrs16 never sees -32768 * -32768.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>

#include "encoders/lanes/simd_lanes.h"
#include "test_support.h"

namespace {

#if defined(__aarch64__)
using V = bcforge::NeonLanes;
#elif defined(__SSE4_1__)
using V = bcforge::Sse41Lanes;
#elif defined(__wasm_simd128__)
using V = bcforge::Simd128Lanes;
#endif

using bcforge_test::Rng;
using Bytes = std::array<uint8_t, 16>;

// Reads the register's bytes as lanes of T, with N following from the lane size: 8 lanes for
// int16_t, 4 for float. Copying avoids aliasing and alignment trouble, and lane 0 comes from the
// lowest bytes, as in the registers.
template <class T, size_t N = 16 / sizeof(T)>
std::array<T, N> as(const Bytes& b)
{
    std::array<T, N> v;
    std::memcpy(v.data(), b.data(), 16);
    return v;
}

// The inverse of as: the model's lanes become bytes again, so that results of every lane type go
// through the one comparison in same.
template <class T, size_t N>
Bytes bytes_of(const std::array<T, N>& v)
{
    static_assert(sizeof(T) * N == 16, "one register");
    Bytes b;
    std::memcpy(b.data(), v.data(), 16);
    return b;
}

// A 128-bit register is a single 16-byte part, so there is no second address to give and both
// arguments name the same bytes.
V::I load(const Bytes& b) { return V::load_halves(b.data(), b.data()); }
Bytes store(V::I v)
{
    Bytes b;
    V::store_halves(b.data(), b.data(), v);
    return b;
}
// Float results are compared as bit patterns too, which tells -0.0 from 0.0 and lets a NaN equal
// itself.
Bytes store(V::F v) { return store(V::as_int(v)); }

// Random bytes, often replaced by the edge values of 8-, 16- and 32-bit lanes.
Bytes random_register(Rng& rng)
{
    Bytes b;
    for (auto& x : b) x = rng.byte();
    // Neighbouring edge bytes build the wider edge values: 0x00 followed by 0x80 is the 16-bit
    // lane 0x8000, and 0xFF followed by 0x7F is 0x7FFF.
    static const uint8_t kEdges[] = {0x00, 0xFF, 0x80, 0x7F, 0x01, 0xFE};
    // Modes 0 and 3 keep the random bytes, mode 1 replaces all of them with edge values, and mode
    // 2 replaces about one in three.
    const int mode = int(rng.below(4));
    for (size_t i = 0; i < 16; ++i)
        if (mode == 1 || (mode == 2 && rng.below(3) == 0)) b[i] = kEdges[rng.below(6)];
    return b;
}

// Finite floats of every size: small integers, fractions, large and tiny magnitudes.
Bytes random_floats(Rng& rng)
{
    // The magnitudes stay bounded: case 1 lies within 2048 of zero, and case 2 scales 1 to 2^24 by
    // 2^-140 to 2^59, so it reaches 2^83 at most. Inputs are therefore finite, though a product or
    // quotient of two of them may still overflow to infinity.
    std::array<float, 4> f;
    for (auto& x : f) {
        switch (rng.below(4)) {
        case 0: x = float(int(rng.below(512)) - 256); break;
        case 1: x = float(int32_t(rng.next())) / float(1 << 20); break;
        case 2: x = std::ldexp(float(rng.below(1 << 24)) + 1.0f, int(rng.below(200)) - 140); break;
        default: x = float(int(rng.below(3)) - 1) * 1e-39f; break;  // subnormal or zero
        }
        // Negating after the draw also turns a zero into -0.0, which the integer-based cases could
        // not produce by themselves.
        if (rng.below(2)) x = -x;
    }
    return bytes_of(f);
}

// A comparison-style mask of lanes of the given width: each lane all ones or all zeros.
template <class T>
Bytes random_mask(Rng& rng)
{
    // One draw decides a whole lane, so with uint32_t four bytes change together. The outer T cast
    // is needed because ~ promotes a uint8_t to int: ~0 is -1, narrowed back to 0xFF.
    std::array<T, 16 / sizeof(T)> m;
    for (auto& x : m) x = rng.below(2) ? T(~T(0)) : T(0);
    return bytes_of(m);
}

// Rounds per operation, each with fresh registers: 20000 rounds test 320000 byte lanes or 80000
// 32-bit lanes.
constexpr int kRounds = 20000;

// Formats only on a mismatch; the callers stop at the first one.
bool same(const Bytes& got, const Bytes& want, const char* op, const Bytes& a, const Bytes& b)
{
    // Equality is on all 16 bytes, so a float result one unit off in its last place counts as a
    // mismatch.
    if (got == want) return true;
    ADD_FAILURE() << op << "(" << bcforge_test::to_hex(a) << ", " << bcforge_test::to_hex(b) << ")\n  got  "
                  << bcforge_test::to_hex(got) << "\n  want " << bcforge_test::to_hex(want);
    return false;
}

// Two-operand integer operations on lanes of type T.
template <class T>
struct IntCase {
    // Printed in the failure message, where it is the only sign of which table entry was running.
    const char* name;
    // A plain function pointer: it takes a wrapper function directly, or a lambda without captures
    // when a shift count must be fixed at compile time.
    V::I (*op)(V::I, V::I);
    // The expected result for one lane. Lanes are unsigned here, so sums wrap without undefined
    // behaviour; a model that needs signed values casts them itself.
    T (*model)(T, T);
    bool (*outside)(T, T) = nullptr;  // pairs the operation is not used on (b's lane becomes 0)
};

// Runs each table entry over random registers and applies its model lane by lane. One generator
// serves the whole table, so adding or moving an entry changes the inputs of those after it. The
// lane size in the seed gives each width its own sequence.
template <class T>
void check_int_cases(const std::vector<IntCase<T>>& cases)
{
    Rng rng(0x1A7E5u + sizeof(T));
    for (const auto& c : cases) {
        for (int r = 0; r < kRounds; ++r) {
            const Bytes a = random_register(rng);
            Bytes b = random_register(rng);
            const auto x = as<T>(a);
            auto y = as<T>(b);
            // The excluded lanes are cleared before b is rebuilt, so the model, the wrapper and
            // the failure message all see the same operands.
            if (c.outside) {
                for (size_t i = 0; i < y.size(); ++i)
                    if (c.outside(x[i], y[i])) y[i] = 0;
                b = bytes_of(y);
            }
            decltype(as<T>(a)) want;
            for (size_t i = 0; i < want.size(); ++i) want[i] = c.model(x[i], y[i]);
            // ASSERT_TRUE returns from this helper only, not from the calling test. The tests make
            // this call their last statement, so a mismatch ends them as well.
            ASSERT_TRUE(same(store(c.op(load(a), load(b))), bytes_of(want), c.name, a, b));
        }
    }
}

// The shape of a SIMD comparison result: 0xFF, 0xFFFF or 0xFFFFFFFF for true, by the width of T,
// and zero for false.
template <class T>
T all_ones_if(bool v) { return v ? T(~T(0)) : T(0); }

// Sums and differences wrap, so 0xFF + 0x01 is 0. The average is formed in int and rounds up: 1
// and 2 give (1 + 2 + 1) >> 1 = 2. The minimum and maximum are unsigned but cmpgt8 is signed, so
// 0x80 counts as -128 there. The first operand of andnot is the inverted one: 0x0F and 0xFF give
// 0xF0.
TEST(Lanes, EightBitOperations)
{
    check_int_cases<uint8_t>({
        {"add8", V::add8, [](uint8_t a, uint8_t b) { return uint8_t(a + b); }},
        {"sub8", V::sub8, [](uint8_t a, uint8_t b) { return uint8_t(a - b); }},
        {"min_u8", V::min_u8, [](uint8_t a, uint8_t b) { return a < b ? a : b; }},
        {"max_u8", V::max_u8, [](uint8_t a, uint8_t b) { return a > b ? a : b; }},
        {"avg_u8", V::avg_u8, [](uint8_t a, uint8_t b) { return uint8_t((a + b + 1) >> 1); }},
        {"cmpeq8", V::cmpeq8, [](uint8_t a, uint8_t b) { return all_ones_if<uint8_t>(a == b); }},
        {"cmpgt8", V::cmpgt8, [](uint8_t a, uint8_t b) { return all_ones_if<uint8_t>(int8_t(a) > int8_t(b)); }},
        {"and_", V::and_, [](uint8_t a, uint8_t b) { return uint8_t(a & b); }},
        {"andnot", V::andnot, [](uint8_t a, uint8_t b) { return uint8_t(~a & b); }},
        {"or_", V::or_, [](uint8_t a, uint8_t b) { return uint8_t(a | b); }},
        {"xor_", V::xor_, [](uint8_t a, uint8_t b) { return uint8_t(a ^ b); }},
    });
}

// Models that need a sign cast to int16_t, as min16 and the arithmetic shifts do. For mulhrs16,
// 0x4000 times itself is 2^28; adding 2^14 and shifting by 15 gives 0x2000. The shift entries
// ignore their second operand, which is there to fit the table's signature.
TEST(Lanes, SixteenBitOperations)
{
    check_int_cases<uint16_t>({
        {"add16", V::add16, [](uint16_t a, uint16_t b) { return uint16_t(a + b); }},
        {"sub16", V::sub16, [](uint16_t a, uint16_t b) { return uint16_t(a - b); }},
        {"min16", V::min16, [](uint16_t a, uint16_t b) { return int16_t(a) < int16_t(b) ? a : b; }},
        // pmulhrsw: the signed product rounded to bits 15-30; -32768 * -32768, which overflows
        // (x86 wraps, NEON and SIMD128 saturate), is never formed.
        {"mulhrs16", V::mulhrs16,
         [](uint16_t a, uint16_t b) { return uint16_t((int32_t(int16_t(a)) * int16_t(b) + (1 << 14)) >> 15); },
         [](uint16_t a, uint16_t b) { return a == 0x8000 && b == 0x8000; }},
        // pmaddubsw: a's bytes unsigned times b's bytes signed, the pair summed with saturation.
        {"madd8", V::madd8, [](uint16_t a, uint16_t b) {
             // Both products are summed in int, where they fit: the extremes are 2 * 255 * 127 =
             // 64770 and 2 * 255 * -128 = -65280.
             const int sum = (a & 0xFF) * int(int8_t(b & 0xFF)) + (a >> 8) * int(int8_t(b >> 8));
             // Clamping must come before the narrowing: 64770 becomes 32767, whereas a bare cast
             // would wrap it to a negative lane.
             return uint16_t(sum < -32768 ? -32768 : sum > 32767 ? 32767 : sum);
         }},
        {"mulhi_u16", V::mulhi_u16, [](uint16_t a, uint16_t b) { return uint16_t((uint32_t(a) * b) >> 16); }},
        {"sll16<5>", [](V::I a, V::I) { return V::sll16<5>(a); }, [](uint16_t a, uint16_t) { return uint16_t(a << 5); }},
        {"srl16<1>", [](V::I a, V::I) { return V::srl16<1>(a); }, [](uint16_t a, uint16_t) { return uint16_t(a >> 1); }},
        {"srl16<4>", [](V::I a, V::I) { return V::srl16<4>(a); }, [](uint16_t a, uint16_t) { return uint16_t(a >> 4); }},
        {"sra16<6>", [](V::I a, V::I) { return V::sra16<6>(a); }, [](uint16_t a, uint16_t) { return uint16_t(int16_t(a) >> 6); }},
        {"sra16<15>", [](V::I a, V::I) { return V::sra16<15>(a); }, [](uint16_t a, uint16_t) { return uint16_t(int16_t(a) >> 15); }},
    });
}

// Ordering is signed, while mullo32 keeps the low 32 bits, which are the same for signed and
// unsigned factors. Count 0 is tested on its own because NEON's immediate right shifts encode only
// 1 to 32, so a wrapper there needs another way to leave the lane unchanged.
TEST(Lanes, ThirtyTwoBitOperations)
{
    check_int_cases<uint32_t>({
        {"add32", V::add32, [](uint32_t a, uint32_t b) { return a + b; }},
        {"sub32", V::sub32, [](uint32_t a, uint32_t b) { return a - b; }},
        {"mullo32", V::mullo32, [](uint32_t a, uint32_t b) { return a * b; }},
        {"min32", V::min32, [](uint32_t a, uint32_t b) { return int32_t(a) < int32_t(b) ? a : b; }},
        {"max32", V::max32, [](uint32_t a, uint32_t b) { return int32_t(a) > int32_t(b) ? a : b; }},
        {"cmpgt32", V::cmpgt32, [](uint32_t a, uint32_t b) { return all_ones_if<uint32_t>(int32_t(a) > int32_t(b)); }},
        {"cmpeq32", V::cmpeq32, [](uint32_t a, uint32_t b) { return all_ones_if<uint32_t>(a == b); }},
        {"sll32<0>", [](V::I a, V::I) { return V::sll32<0>(a); }, [](uint32_t a, uint32_t) { return a; }},
        {"sll32<11>", [](V::I a, V::I) { return V::sll32<11>(a); }, [](uint32_t a, uint32_t) { return a << 11; }},
        {"srl32<0>", [](V::I a, V::I) { return V::srl32<0>(a); }, [](uint32_t a, uint32_t) { return a; }},
        {"srl32<8>", [](V::I a, V::I) { return V::srl32<8>(a); }, [](uint32_t a, uint32_t) { return a >> 8; }},
        {"srl32<17>", [](V::I a, V::I) { return V::srl32<17>(a); }, [](uint32_t a, uint32_t) { return a >> 17; }},
        {"srl32<31>", [](V::I a, V::I) { return V::srl32<31>(a); }, [](uint32_t a, uint32_t) { return a >> 31; }},
        {"sra32<4>", [](V::I a, V::I) { return V::sra32<4>(a); }, [](uint32_t a, uint32_t) { return uint32_t(int32_t(a) >> 4); }},
        // pmaddwd: signed 16-bit pairs multiplied and summed, wrapping at 2^32.
        {"madd16", V::madd16, [](uint32_t a, uint32_t b) {
             // Each product fits int32_t, at most 2^30, but two of them can reach 2^31. Adding as
             // uint32_t makes that wrap defined.
             return uint32_t(int32_t(int16_t(a)) * int16_t(b)) + uint32_t(int32_t(int16_t(a >> 16)) * int16_t(b >> 16));
         }},
    });
}

// Two multiply-adds summed, wrapping at 2^32 like two pmaddwd and an add.
TEST(Lanes, SummedMultiplyAdds)
{
    Rng rng(0x5A3Du);
    for (int r = 0; r < kRounds; ++r) {
        const Bytes a = random_register(rng), b = random_register(rng), c = random_register(rng), d = random_register(rng);
        const auto w = as<int16_t>(a), x = as<int16_t>(b), y = as<int16_t>(c), z = as<int16_t>(d);
        std::array<uint32_t, 4> want;
        for (int i = 0; i < 4; ++i) {
            uint32_t sum = 0;
            // Lane i sums the 16-bit lanes 2i and 2i + 1 of both pairs of registers, so lane 3
            // uses 6 and 7. With all inputs -32768 the four products make 2^32, which wraps to 0.
            for (int h = 2 * i; h < 2 * i + 2; ++h)
                sum += uint32_t(int32_t(w[h]) * x[h]) + uint32_t(int32_t(y[h]) * z[h]);
            want[i] = sum;
        }
        ASSERT_TRUE(same(store(V::madd16_sum(load(a), load(b), load(c), load(d))), bytes_of(want), "madd16_sum", a, c));
    }
}

// pmaddwd's one overflow: both pairs -32768 * -32768 sum to 2^31, which wraps to INT32_MIN.
TEST(Lanes, MultiplyAddWrapsLikePmaddwd)
{
    // Random registers seldom put 0x8000 in all four places of one lane, so the case is built
    // directly: 2^30 + 2^30 = 0x80000000.
    const V::I v = V::set1_16(int16_t(-32768));
    const auto got = as<uint32_t>(store(V::madd16(v, v)));
    for (uint32_t x : got) EXPECT_EQ(x, 0x80000000u);
}

TEST(Lanes, PackWithUnsignedSaturation)
{
    Rng rng(0xBAC5u);
    for (int r = 0; r < kRounds; ++r) {
        const Bytes a = random_register(rng), b = random_register(rng);
        const auto x = as<int16_t>(a), y = as<int16_t>(b);
        Bytes want;
        for (int i = 0; i < 16; ++i) {
            // The low eight bytes come from a and the high eight from b. The inputs are read as
            // signed: -5 packs to 0, 200 stays 200 and 300 becomes 255.
            const int v = i < 8 ? x[i] : y[i - 8];
            want[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        ASSERT_TRUE(same(store(V::pack_u8(load(a), load(b))), want, "pack_u8", a, b));
    }
}

TEST(Lanes, MaskBitsTakeTheTopBitOfEachLane)
{
    Rng rng(0x3A5Cu);
    for (int r = 0; r < kRounds; ++r) {
        const Bytes a = random_register(rng);
        int want8 = 0, want32 = 0;
        // Bit i of the mask is the top bit of byte i, so sixteen lanes fill bits 0 to 15 and the
        // int stays non-negative.
        for (int i = 0; i < 16; ++i) want8 |= (a[i] >> 7) << i;
        // Lanes are little-endian, so the sign of 32-bit lane i is in byte 4 * i + 3: the top bit
        // of byte 7 becomes mask bit 1. The inputs are arbitrary bits, so the sign of a NaN must
        // be reported too.
        for (int i = 0; i < 4; ++i) want32 |= (a[4 * i + 3] >> 7) << i;
        ASSERT_EQ(V::mask_bits8(load(a)), want8) << bcforge_test::to_hex(a);
        ASSERT_EQ(V::mask_bits(V::as_float(load(a))), want32) << bcforge_test::to_hex(a);
    }
}

TEST(Lanes, ShuffleSelectsOrZeroes)
{
    Rng rng(0x5EFFu);
    for (int r = 0; r < kRounds; ++r) {
        const Bytes table = random_register(rng);
        Bytes idx, want;
        for (int i = 0; i < 16; ++i) {
            // About a quarter of the indexes have the top bit set, with random bits below it that
            // must not matter. Indexes 16 to 127 are not drawn, since the instruction sets differ
            // there: pshufb uses the low four bits, while NEON's tbl and SIMD128's swizzle give
            // zero.
            idx[i] = rng.below(4) == 0 ? uint8_t(0x80 | rng.below(128)) : uint8_t(rng.below(16));
            // The top bit is tested before the lookup, which keeps the model's own index within
            // the 16 bytes of table.
            want[i] = idx[i] & 0x80 ? 0 : table[idx[i]];
        }
        ASSERT_TRUE(same(store(V::shuffle8(load(table), load(idx))), want, "shuffle8", table, idx));
    }
}

TEST(Lanes, Interleaves)
{
    Rng rng(0x1E7Eu);
    struct Case {
        const char* name;
        V::I (*op)(V::I, V::I);
        int unit;  // bytes per element
        bool high;
    };
    const Case cases[] = {
        {"unpacklo8", V::unpacklo8, 1, false},   {"unpackhi8", V::unpackhi8, 1, true},
        {"unpacklo16", V::unpacklo16, 2, false}, {"unpackhi16", V::unpackhi16, 2, true},
        {"unpacklo32", V::unpacklo32, 4, false}, {"unpackhi32", V::unpackhi32, 4, true},
        {"unpacklo64", V::unpacklo64, 8, false}, {"unpackhi64", V::unpackhi64, 8, true},
    };
    // One pair of registers per operation, without rounds, because an interleave moves bytes by
    // position whatever their values.
    for (const Case& c : cases) {
        const Bytes a = random_register(rng), b = random_register(rng);
        Bytes want;
        // Half a register from each source: 8 elements for bytes, 4 for 16-bit units, 1 for 64-bit
        // units.
        const int half = 8 / c.unit;  // elements taken from each source
        for (int e = 0; e < 2 * half; ++e) {
            const Bytes& from = e % 2 ? b : a;
            // For unpackhi16, element 3 comes from b because 3 is odd, and src is 4 + 1 = 5: bytes
            // 10 and 11 of b land in bytes 6 and 7 of the result.
            const int src = (c.high ? half : 0) + e / 2;
            std::memcpy(&want[size_t(e * c.unit)], &from[size_t(src * c.unit)], size_t(c.unit));
        }
        ASSERT_TRUE(same(store(c.op(load(a), load(b))), want, c.name, a, b));
    }
}

TEST(Lanes, BlendsFollowTheMask)
{
    Rng rng(0xB1E0u);
    for (int r = 0; r < kRounds; ++r) {
        const Bytes a = random_register(rng), b = random_register(rng);
        const Bytes m8 = random_mask<uint8_t>(rng), m32 = random_mask<uint32_t>(rng);
        Bytes want8, want32;
        for (int i = 0; i < 16; ++i) {
            want8[i] = m8[i] ? b[i] : a[i];
            // A set mask takes b, a clear one a. Testing the 32-bit mask byte by byte works
            // because each of its lanes is all ones or all zeros.
            want32[i] = m32[i] ? b[i] : a[i];
        }
        ASSERT_TRUE(same(store(V::blend8(load(a), load(b), load(m8))), want8, "blend8", a, b));
        ASSERT_TRUE(same(store(V::blend(V::as_float(load(a)), V::as_float(load(b)), V::as_float(load(m32)))), want32,
                    "blend", a, b));
    }
}

TEST(Lanes, FloatArithmeticRoundsEachStepAlone)
{
    struct Case {
        const char* name;
        V::F (*op)(V::F, V::F);
        float (*model)(float, float);
        // Set for sqrt alone, since the square root of a negative number is a NaN, whose bits need
        // not match between the scalar and the register form.
        bool magnitudes;  // the first operand made non-negative
    };
    const Case cases[] = {
        {"add", V::add, [](float a, float b) { return a + b; }, false},
        {"sub", V::sub, [](float a, float b) { return a - b; }, false},
        {"mul", V::mul, [](float a, float b) { return a * b; }, false},
        {"div", V::div, [](float a, float b) { return a / b; }, false},
        {"sqrt", [](V::F a, V::F) { return V::sqrt(a); }, [](float a, float) { return std::sqrt(a); }, true},
    };
    Rng rng(0xF10A7u);
    for (const Case& c : cases) {
        for (int r = 0; r < kRounds; ++r) {
            Bytes a = random_floats(rng), b = random_floats(rng);
            auto x = as<float>(a), y = as<float>(b);
            // The register is rebuilt from the changed lanes, so the wrapper sees the magnitudes
            // that the model gets.
            if (c.magnitudes) {
                for (auto& v : x) v = std::fabs(v);
                a = bytes_of(x);
            }
            // The comparison catches -0.0 as well. Subnormal divisors stay, so a quotient such as
            // 256 / 1e-39 overflows, and infinity is then the expected result.
            for (auto& v : y)
                if (v == 0.0f) v = 1.0f;  // no 0/0
            b = bytes_of(y);
            std::array<float, 4> want;
            for (int i = 0; i < 4; ++i) want[i] = c.model(x[i], y[i]);
            // The match is exact to the bit, so a division or square root built on an unrefined
            // estimate would fail.
            ASSERT_TRUE(same(store(c.op(V::as_float(load(a)), V::as_float(load(b)))), bytes_of(want), c.name, a, b));
        }
    }
}

TEST(Lanes, FloatSelectionsAndComparisons)
{
    Rng rng(0xC3A9u);
    const float specials[] = {0.0f, -0.0f, std::nanf(""), -std::nanf(""), 1.0f, -1.0f};
    for (int r = 0; r < kRounds; ++r) {
        auto x = as<float>(random_floats(rng)), y = as<float>(random_floats(rng));
        for (int i = 0; i < 4; ++i) {
            if (rng.below(3) == 0) x[i] = specials[rng.below(6)];
            // Copying x half of the time makes equal pairs common; they are what separates cmp_ge
            // from cmp_gt.
            if (rng.below(3) == 0) y[i] = rng.below(2) ? x[i] : specials[rng.below(6)];
        }
        const Bytes a = bytes_of(x), b = bytes_of(y);
        std::array<float, 4> lo, hi;
        std::array<uint32_t, 4> lt, gt, ge;
        for (int i = 0; i < 4; ++i) {
            // The form of the expression matters: as in minps, the second operand is the result
            // whenever the comparison is false. So min(NaN, 1) is 1, min(1, NaN) is NaN and
            // min(0.0, -0.0) is -0.0. Swapping the operands or using std::fmin would change these.
            lo[i] = x[i] < y[i] ? x[i] : y[i];
            hi[i] = x[i] > y[i] ? x[i] : y[i];
            lt[i] = all_ones_if<uint32_t>(x[i] < y[i]);
            gt[i] = all_ones_if<uint32_t>(x[i] > y[i]);
            // Any comparison with a NaN is false, so cmp_ge cannot be modelled, or implemented, as
            // the inverse of cmp_lt.
            ge[i] = all_ones_if<uint32_t>(x[i] >= y[i]);
        }
        const V::F fa = V::as_float(load(a)), fb = V::as_float(load(b));
        ASSERT_TRUE(same(store(V::min(fa, fb)), bytes_of(lo), "min", a, b));
        ASSERT_TRUE(same(store(V::max(fa, fb)), bytes_of(hi), "max", a, b));
        ASSERT_TRUE(same(store(V::cmp_lt(fa, fb)), bytes_of(lt), "cmp_lt", a, b));
        ASSERT_TRUE(same(store(V::cmp_gt(fa, fb)), bytes_of(gt), "cmp_gt", a, b));
        ASSERT_TRUE(same(store(V::cmp_ge(fa, fb)), bytes_of(ge), "cmp_ge", a, b));
    }
}

TEST(Lanes, Conversions)
{
    Rng rng(0xC0417u);
    for (int r = 0; r < kRounds; ++r) {
        const Bytes a = random_register(rng);
        const auto ints = as<int32_t>(a);
        std::array<float, 4> f;
        // Above 2^24 not every integer has a float: 16777217 lies halfway between two and goes to
        // the even one, 16777216.
        for (int i = 0; i < 4; ++i) f[i] = float(ints[i]);  // to nearest, as the register form
        ASSERT_TRUE(same(store(V::to_float(load(a))), bytes_of(f), "to_float", a, a));

        auto values = as<float>(random_floats(rng));
        std::array<int32_t, 4> t;
        for (int i = 0; i < 4; ++i) {
            // Values at or beyond 2^31 are replaced, because the C++ cast is undefined there and
            // the instructions differ: x86 gives 0x80000000, NEON saturates. The bound is the
            // largest float below 2^31. The replacement is a 24-bit signed integer plus one half,
            // which a float holds exactly and which leaves a fraction to drop.
            if (!(std::fabs(values[i]) < 2147483520.0f)) values[i] = float(int32_t(rng.next()) >> 8) + 0.5f;
            // The cast rounds toward zero, so -2.5 becomes -2 and not -3.
            t[i] = int32_t(values[i]);
        }
        const Bytes vb = bytes_of(values);
        ASSERT_TRUE(same(store(V::truncate(V::as_float(load(vb)))), bytes_of(t), "truncate", vb, vb));
    }
}

// Apart from set1_32, which is checked in full, each broadcast is read at one lane above lane 0,
// so a form that filled only the lowest lane would fail.
TEST(Lanes, Broadcasts)
{
    EXPECT_EQ(as<int32_t>(store(V::set1_32(-123456789))), (std::array<int32_t, 4>{-123456789, -123456789, -123456789, -123456789}));
    EXPECT_EQ(as<int16_t>(store(V::set1_16(-2)))[7], -2);
    EXPECT_EQ(as<int8_t>(store(V::set1_8(-128)))[15], -128);
    EXPECT_EQ(as<float>(store(V::set1(0.0625f)))[3], 0.0625f);
    EXPECT_EQ(as<uint32_t>(store(V::zero()))[2], 0u);
    EXPECT_EQ(as<uint32_t>(store(V::zero_f()))[1], 0u);
}

} // namespace

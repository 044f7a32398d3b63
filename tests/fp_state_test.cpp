// The bytes do not depend on the floating-point state the host runs under, and the host gets
// its own state back. Each case changes the calling thread's state (rounding mode, flush-to-
// zero, denormals-are-zero, trapping exceptions), either before the first call of the process,
// so that the OpenMP workers start with it too, or after it, when the workers already run with
// the default; then every format on the test's level (each level is a test of its own, skipped
// where this processor lacks it) with one and several threads must give the bytes of the
// default state, and the state must be the same after each call as before it.
//
// ctest runs every case in a process of its own, so "before the first call" holds there.
#include <gtest/gtest.h>
#include <omp.h>

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "encoders/encoders.h"
#include "image_cases.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define BCFORGE_TEST_X86 1
#elif defined(__aarch64__)
#define BCFORGE_TEST_ARM64 1
#endif

using namespace bcforge_test;

namespace {

// ---- the calling thread's control and status registers -------------------------------------
struct HostState {
    uint64_t control = 0, status = 0;  // x86-64: MXCSR (both in one); AArch64: FPCR, FPSR
    bool operator==(const HostState& o) const { return control == o.control && status == o.status; }
};

#if defined(BCFORGE_TEST_X86)
HostState read_state() { return {_mm_getcsr(), 0}; }
void set_control_bits(uint64_t set, uint64_t clear) { _mm_setcsr(unsigned((_mm_getcsr() & ~clear) | set)); }
constexpr uint64_t kRoundingBits = 3u << 13, kRoundDown = 1u << 13, kRoundUp = 2u << 13, kRoundTowardZero = 3u << 13;
constexpr uint64_t kFlushToZero = 1u << 15, kDenormalsAreZero = 1u << 6;
#elif defined(BCFORGE_TEST_ARM64)
HostState read_state()
{
    uint64_t fpcr, fpsr;
    __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
    __asm__ __volatile__("mrs %0, fpsr" : "=r"(fpsr));
    return {fpcr, fpsr};
}
void set_control_bits(uint64_t set, uint64_t clear)
{
    const uint64_t fpcr = (read_state().control & ~clear) | set;
    __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr));
}
constexpr uint64_t kRoundingBits = 3u << 22, kRoundUp = 1u << 22, kRoundDown = 2u << 22, kRoundTowardZero = 3u << 22;
constexpr uint64_t kFlushToZero = 1u << 24, kDenormalsAreZero = 0;  // FZ flushes inputs and outputs
#endif

// The whole environment, to be put back after a case: <cfenv> for the x87 side (which
// feenableexcept changes too), the MXCSR by hand (MinGW's fesetenv leaves it alone).
class SavedEnvironment {
public:
    SavedEnvironment() : state_(read_state()) { std::fegetenv(&env_); }
    void restore() const
    {
        std::fesetenv(&env_);
#if defined(BCFORGE_TEST_X86)
        _mm_setcsr(unsigned(state_.control));
#endif
    }

private:
    std::fenv_t env_;
    HostState state_;
};

enum class Change { none, round_down, round_up, round_toward_zero, flush_to_zero, denormals_are_zero, traps };

// Applies the change to the calling thread; false where this processor has no such state.
bool apply(Change change)
{
    switch (change) {
    case Change::none: return true;
    case Change::round_down: set_control_bits(kRoundDown, kRoundingBits); return true;
    case Change::round_up: set_control_bits(kRoundUp, kRoundingBits); return true;
    case Change::round_toward_zero: set_control_bits(kRoundTowardZero, kRoundingBits); return true;
    case Change::flush_to_zero: set_control_bits(kFlushToZero, 0); return true;
    case Change::denormals_are_zero:
        if (kDenormalsAreZero == 0) return false;
        set_control_bits(kDenormalsAreZero, 0);
        return true;
    case Change::traps:
#if defined(__GLIBC__)
        return feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW) != -1;
#elif defined(BCFORGE_TEST_X86)
        set_control_bits(0, (1u << 7) | (1u << 9) | (1u << 10));  // unmask invalid, divide-by-zero, overflow
        return true;
#else
        return false;
#endif
    }
    return false;
}

// ---- the cases ------------------------------------------------------------------------------
struct FpCase {
    const char* name;
    Change change;
    bool after_first_call;  // the pool's workers already run when the host changes its state
};

void PrintTo(const FpCase& c, std::ostream* os) { *os << c.name; }

const FpCase kCases[] = {
    {"RoundToNearest", Change::none, false},
    {"RoundDown", Change::round_down, false},
    {"RoundUp", Change::round_up, false},
    {"RoundTowardZero", Change::round_toward_zero, false},
    {"FlushToZero", Change::flush_to_zero, false},
    {"DenormalsAreZero", Change::denormals_are_zero, false},
    {"TrapsOnDivideInvalidOverflow", Change::traps, false},
    {"RoundDownAfterFirstCall", Change::round_down, true},
    {"RoundUpAfterFirstCall", Change::round_up, true},
    {"RoundTowardZeroAfterFirstCall", Change::round_toward_zero, true},
    {"FlushToZeroAfterFirstCall", Change::flush_to_zero, true},
    {"TrapsAfterFirstCall", Change::traps, true},
};

// ---- the image: 128 x 128 blocks of noise, near-flat, two-colour, pure-colour, outlier and
// gradient blocks; about one block in a thousand changes under another rounding mode -------
constexpr int32_t kSize = 512;
constexpr int kThreads = 4;

const std::vector<uint8_t>& rgba_image()
{
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> img(size_t(kSize) * kSize * 4);
        Rng rng(7);
        for (int by = 0; by < kSize / 4; ++by)
            for (int bx = 0; bx < kSize / 4; ++bx) {
                const Texels<4> b = varied_block<4>(rng);
                for (int k = 0; k < 16; ++k)
                    std::memcpy(&img[(size_t(4 * by + k / 4) * kSize + size_t(4 * bx + k % 4)) * 4], &b[4 * k], 4);
            }
        return img;
    }();
    return image;
}

const std::vector<uint8_t>& image_for(const ImageFormat& f)
{
    static const std::vector<uint8_t> rgb = [] {
        const std::vector<uint8_t>& rgba = rgba_image();
        std::vector<uint8_t> img(rgba.size() / 4 * 3);
        for (size_t i = 0; i < rgba.size() / 4; ++i)
            std::memcpy(&img[3 * i], &rgba[4 * i], 3);
        return img;
    }();
    return f.texel_bytes == 4 ? rgba_image() : rgb;
}

// The calling thread's state just before and just after one call, and the call's bytes.
std::vector<uint8_t> encode(const ImageFormat& f, bcforge::SimdLevel level, int threads, bool& state_kept)
{
    std::vector<uint8_t> out(output_bytes(f, kSize, kSize));
    omp_set_num_threads(threads);
    const HostState before = read_state();
    f.image(level, image_for(f).data(), kSize, kSize, 0, out.data());
    state_kept = read_state() == before;
    return out;
}

class FpState : public testing::TestWithParam<std::tuple<FpCase, Path>> {
protected:
    void SetUp() override { BCFORGE_SKIP_UNSUPPORTED(std::get<1>(GetParam())); }
};

TEST_P(FpState, GivesTheDefaultStateBytesAndLeavesTheHostStateAlone)
{
    const FpCase& c = std::get<0>(GetParam());
    const bcforge::SimdLevel level = std::get<1>(GetParam()).level;
    const int max_threads = omp_get_max_threads();
    const SavedEnvironment saved;

    // The reference: the scalar path on the calling thread alone (no worker thread exists yet).
    std::vector<std::vector<uint8_t>> want;
    for (const ImageFormat& f : image_formats()) {
        bool kept = false;
        want.push_back(encode(f, bcforge::SimdLevel::scalar, 1, kept));
    }
    if (c.after_first_call) {
        bool kept = false;
        encode(image_formats()[0], bcforge::best_simd_level(), kThreads, kept);  // the pool starts
    }

    if (!apply(c.change)) {
        saved.restore();
        GTEST_SKIP() << "this processor has no such floating-point state";
    }
    // Calls under the changed state; results are looked at once the default is back.
    std::vector<std::string> failures;
    for (size_t n = 0; n < image_formats().size(); ++n) {
        const ImageFormat& f = image_formats()[n];
        for (const int threads : {kThreads, 1}) {
            bool state_kept = false;
            const std::vector<uint8_t> got = encode(f, level, threads, state_kept);
            const std::string what = std::string(f.name) + " level " + std::to_string(int(level)) + ", " +
                                     std::to_string(threads) + " thread(s): ";
            if (got != want[n]) failures.push_back(what + "bytes differ from the default state's");
            if (!state_kept) failures.push_back(what + "the host's floating-point state changed");
        }
    }
    saved.restore();
    omp_set_num_threads(max_threads);
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
}

INSTANTIATE_TEST_SUITE_P(Cases, FpState, testing::Combine(testing::ValuesIn(kCases), testing::ValuesIn(level_paths())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// The image above can show the fault: the scalar block encoder itself, called directly (no
// driver, so nothing sets the default state), gives other bytes for some of its blocks under
// each of the other rounding modes.
TEST(FpStateImage, HasBlocksWhoseBytesDependOnTheRoundingMode)
{
    const SavedEnvironment saved;
    const std::vector<uint8_t>& rgba = rgba_image();
    for (const Change mode : {Change::round_down, Change::round_up, Change::round_toward_zero}) {
        int bc1_changed = 0, bc7_changed = 0;
        for (int by = 0; by < kSize / 4; ++by)
            for (int bx = 0; bx < kSize / 4; ++bx) {
                uint8_t block[64], rgb[48];
                for (int k = 0; k < 16; ++k) {
                    std::memcpy(&block[4 * k], &rgba[(size_t(4 * by + k / 4) * kSize + size_t(4 * bx + k % 4)) * 4], 4);
                    std::memcpy(&rgb[3 * k], &block[4 * k], 3);
                }
                uint8_t bc1[2][8], bc7[2][16];
                bcforge::encode_bc1_block(rgb, bc1[0], 0);
                bcforge::encode_bc7_block(block, bc7[0], 0);
                apply(mode);
                bcforge::encode_bc1_block(rgb, bc1[1], 0);
                bcforge::encode_bc7_block(block, bc7[1], 0);
                saved.restore();
                bc1_changed += std::memcmp(bc1[0], bc1[1], 8) != 0;
                bc7_changed += std::memcmp(bc7[0], bc7[1], 16) != 0;
            }
        EXPECT_GT(bc1_changed, 0) << "rounding mode " << int(mode);
        EXPECT_GT(bc7_changed, 0) << "rounding mode " << int(mode);
    }
}

} // namespace

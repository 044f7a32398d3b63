// The BC7 batch kernels against the scalar block encoder, byte for byte: random and structured
// blocks in every lane, solid and full-path blocks mixed in one batch, every threshold class,
// and whole images whose rows leave blocks over for the scalar step.
#include <gtest/gtest.h>
#include <omp.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "encoders/encoders.h"
#include "encoders/kernels.h"
#include "front/dispatch.h"
#include "test_support.h"

using namespace bcforge_test;

namespace {

using Rgba = Texels<4>;
using Kernel = void (*)(const uint8_t*, ptrdiff_t, int32_t, uint8_t*, int32_t);

struct KernelUnderTest {
    const char* name;
    bcforge::SimdLevel level;
    int lanes;
    Kernel kernel;
};

void PrintTo(const KernelUnderTest& k, std::ostream* os) { *os << k.name; }

const int32_t kThresholds[] = {INT32_MIN, -1, 0, 1, 4, 254, 255, 509, 510, INT32_MAX};

class Bc7Kernel : public ::testing::TestWithParam<KernelUnderTest> {
protected:
    void SetUp() override
    {
        if (int(bcforge::best_simd_level()) < int(GetParam().level))
            GTEST_SKIP() << "this processor lacks " << GetParam().name;
    }

    // Lays the blocks side by side as one block row (pitch wider than the row, the gap
    // poisoned), runs the kernel on it and compares every block with the scalar encoder.
    // Returns false after the first difference.
    bool matches_scalar(const std::vector<Rgba>& blocks, int32_t threshold)
    {
        const KernelUnderTest& k = GetParam();
        const size_t count = blocks.size();
        const size_t pitch = 16 * count + 16;
        std::vector<uint8_t> row(4 * pitch, 0xEE);
        for (size_t j = 0; j < count; ++j)
            for (int y = 0; y < 4; ++y)
                std::memcpy(&row[y * pitch + 16 * j], &blocks[j][16 * y], 16);
        std::vector<uint8_t> out(16 * count + 16, 0xA5);
        k.kernel(row.data(), ptrdiff_t(pitch), int32_t(count), out.data(), threshold);
        for (size_t i = 16 * count; i < out.size(); ++i)
            EXPECT_EQ(out[i], 0xA5) << "written beyond the last block";
        for (size_t j = 0; j < count; ++j) {
            uint8_t want[16];
            bcforge::encode_bc7_block(blocks[j].data(), want, threshold);
            if (std::memcmp(want, &out[16 * j], 16) != 0) {
                ADD_FAILURE() << "block " << to_hex(blocks[j]) << " threshold " << threshold << " lane "
                              << j % size_t(k.lanes) << "\n  scalar " << to_hex(want, 16) << "\n  kernel "
                              << to_hex(&out[16 * j], 16);
                return false;
            }
        }
        return true;
    }
};

// Random blocks of every kind, a batch of 64 at a time under one threshold.
TEST_P(Bc7Kernel, MatchesScalarOnRandomBlocks)
{
    Rng rng(0x7B7B0001);
    std::vector<Rgba> batch(64);
    for (int n = 0; n < 2000000 / 64; ++n) {
        for (auto& b : batch)
            b = varied_block<4>(rng);
        const int32_t t = kThresholds[rng.below(10)];
        ASSERT_TRUE(matches_scalar(batch, t));
    }
}

std::vector<Rgba> structured_blocks()
{
    std::vector<Rgba> blocks;
    Rng rng(0x7B7B0002);
    // Pure colours: each of the 16 alone, each pair, and random mixtures of all 16.
    for (int a = 0; a < 16; ++a) {
        for (int b = a; b < 16; ++b) {
            std::array<int, 16> n{};
            for (int k = 0; k < 16; ++k)
                n[k] = (k * 7 + a) % 3 ? a : b;
            blocks.push_back(pure_colour_block<4>(n));
        }
    }
    for (int r = 0; r < 200; ++r) {
        std::array<int, 16> n{};
        for (auto& v : n)
            v = int(rng.below(16));
        blocks.push_back(pure_colour_block<4>(n));
    }
    // Near-flat: every combination of channel ranges 0-6, both ends of each range present,
    // bases also at 0 and at the top.
    for (int code = 0; code < 7 * 7 * 7 * 7; ++code) {
        Rgba b{};
        for (int c = 0, rest = code; c < 4; ++c, rest /= 7) {
            const int range = rest % 7;
            const int base = code % 5 == 0 ? 0 : code % 5 == 1 ? 255 - range : int(rng.below(uint32_t(256 - range)));
            for (int k = 0; k < 16; ++k)
                b[4 * k + c] = uint8_t(k == 0 ? base : k == 1 ? base + range : base + int(rng.below(uint32_t(range + 1))));
        }
        blocks.push_back(b);
    }
    // All 255, all 0, and a flat block with one outlier in every position and channel.
    blocks.push_back(uniform_block<4>({255, 255, 255, 255}));
    blocks.push_back(uniform_block<4>({0, 0, 0, 0}));
    for (int k = 0; k < 16; ++k) {
        for (int c = 0; c < 4; ++c) {
            Rgba b = uniform_block<4>({90, 140, 200, 255});
            b[4 * k + c] = uint8_t(c == 3 ? 0 : 255);
            blocks.push_back(b);
            b = uniform_block<4>({0, 0, 0, 0});
            b[4 * k + c] = uint8_t(1 + k);
            blocks.push_back(b);
        }
    }
    // Blocks whose bytes hinge on the floating-point order (see bc7_block_test.cpp).
    const std::array<int, 16> order[] = {
        {6, 10, 12, 10, 10, 6, 10, 6, 10, 6, 12, 12, 12, 6, 10, 12},
        {0, 12, 12, 1, 3, 12, 12, 0, 0, 3, 12, 1, 7, 3, 7, 0},
        {8, 4, 8, 8, 4, 14, 14, 8, 13, 4, 8, 14, 14, 4, 4, 13},
        {6, 6, 3, 6, 12, 3, 6, 3, 3, 3, 12, 12, 12, 12, 3, 3},
        {11, 11, 6, 5, 5, 6, 5, 3, 6, 11, 3, 5, 3, 11, 6, 3},
    };
    for (const auto& n : order)
        blocks.push_back(pure_colour_block<4>(n));
    // Ramps both ways, and deviations that cancel across channels (zero-length axis).
    for (int reversed = 0; reversed < 2; ++reversed) {
        Rgba ramp{}, cancel{};
        for (int k = 0; k < 16; ++k) {
            const int j = reversed ? 15 - k : k;
            ramp[4 * k] = ramp[4 * k + 1] = ramp[4 * k + 2] = uint8_t(17 * j);
            ramp[4 * k + 3] = 255;
            cancel[4 * k] = uint8_t(100 + 20 * (j % 4));
            cancel[4 * k + 1] = uint8_t(150 - 20 * (j % 4));
            cancel[4 * k + 2] = 60;
            cancel[4 * k + 3] = uint8_t(255 - 3 * reversed);
        }
        blocks.push_back(ramp);
        blocks.push_back(cancel);
    }
    return blocks;
}

// Each structured block under every threshold; the row is shifted by one block per threshold so
// that every block visits every lane, between neighbours of other kinds.
TEST_P(Bc7Kernel, MatchesScalarOnStructuredBlocks)
{
    const std::vector<Rgba> blocks = structured_blocks();
    const int lanes = GetParam().lanes;
    int shift = 0;
    for (int32_t t : kThresholds) {
        std::vector<Rgba> row(blocks.begin(), blocks.end());
        Rng rng{uint64_t(int64_t(t))};
        for (int s = 0; s < shift; ++s)
            row.insert(row.begin(), varied_block<4>(rng));
        while (row.size() % size_t(lanes))
            row.push_back(varied_block<4>(rng));
        ASSERT_TRUE(matches_scalar(row, t));
        shift = (shift + 1) % lanes;
    }
}

// Within one batch, every lane alone may take the solid path or the full path.
TEST_P(Bc7Kernel, SolidAndFullPathPerLane)
{
    const int lanes = GetParam().lanes;
    const Rgba flat = uniform_block<4>({10, 20, 30, 40});
    Rgba noisy{};
    Rng rng(5);
    for (auto& v : noisy)
        v = rng.byte();
    for (int pattern = 0; pattern < (1 << lanes); ++pattern) {
        std::vector<Rgba> batch;
        for (int j = 0; j < lanes; ++j)
            batch.push_back(pattern >> j & 1 ? noisy : flat);
        ASSERT_TRUE(matches_scalar(batch, 0));
    }
}

#if defined(__unix__)
// A block row whose last byte ends a page, the next page inaccessible, and one whose first byte
// starts a page after an inaccessible one: a kernel that reads past its blocks either way faults.
TEST_P(Bc7Kernel, ReadsOnlyItsBlocks)
{
    const int lanes = GetParam().lanes;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t count = size_t(2 * lanes), pitch = 16 * count + 4;  // rows a little apart
    const size_t bytes = 3 * pitch + 16 * count;
    const size_t span = (bytes + page - 1) / page * page;
    void* map = mmap(nullptr, span + 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    uint8_t* base = static_cast<uint8_t*>(map);
    ASSERT_EQ(mprotect(base, page, PROT_NONE), 0);
    ASSERT_EQ(mprotect(base + page + span, page, PROT_NONE), 0);
    Rng rng(11);
    for (size_t i = 0; i < span; ++i)
        base[page + i] = rng.byte();
    for (uint8_t* row : {base + page + span - bytes, base + page}) {
        std::vector<uint8_t> got(16 * count), want(16 * count);
        GetParam().kernel(row, ptrdiff_t(pitch), int32_t(count), got.data(), -1);
        for (size_t j = 0; j < count; ++j) {
            uint8_t block[64];
            for (int y = 0; y < 4; ++y)
                std::memcpy(block + 16 * y, row + y * pitch + 16 * j, 16);
            bcforge::encode_bc7_block(block, &want[16 * j], -1);
        }
        EXPECT_EQ(to_hex(got), to_hex(want));
    }
    munmap(map, span + 2 * page);
}
#endif

std::vector<uint8_t> test_image(int w, int h, uint64_t seed)
{
    Rng rng(seed);
    std::vector<uint8_t> img(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                const bool flat = (x / 8 + y / 4) % 3 == 0;  // solid-looking patches among noise
                img[(size_t(y) * w + x) * 4 + c] = flat ? uint8_t(40 * c + 3) : rng.byte();
            }
    return img;
}

// Whole images: the kernel takes the multiples of its lane count, the scalar step the rest.
// One thread: hundreds of tiny parallel regions would otherwise measure the machine's load.
TEST_P(Bc7Kernel, ImagesMatchScalarPath)
{
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    const int widths[] = {4, 8, 12, 16, 20, 28, 31, 32, 36, 44, 47, 68};
    const int heights[] = {4, 9, 13};
    for (int w : widths) {
        for (int h : heights) {
            const auto img = test_image(w, h, uint64_t(w * 100 + h));
            for (int32_t t : {0, 4, -1}) {
                const size_t bytes = size_t(w / 4) * (h / 4) * 16;
                std::vector<uint8_t> want(bytes + 16, 0xA5), got(bytes + 16, 0xA5);
                bcforge::encode_bc7_image(bcforge::SimdLevel::scalar, img.data(), w, h, t, want.data());
                bcforge::encode_bc7_image(GetParam().level, img.data(), w, h, t, got.data());
                EXPECT_EQ(to_hex(got), to_hex(want)) << w << "x" << h << " threshold " << t;
            }
        }
    }
    omp_set_num_threads(threads);
}

#if defined(BCFORGE_X86_KERNELS)
const KernelUnderTest kKernels[] = {
    {"avx2", bcforge::SimdLevel::avx2, bcforge::kBc7BlocksAvx2, bcforge::encode_bc7_blocks_avx2},
    {"sse41", bcforge::SimdLevel::sse41, bcforge::kBc7BlocksSse41, bcforge::encode_bc7_blocks_sse41},
};
INSTANTIATE_TEST_SUITE_P(Levels, Bc7Kernel, ::testing::ValuesIn(kKernels),
                         [](const auto& info) { return std::string(info.param.name); });
#else
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Bc7Kernel);
#endif

} // namespace

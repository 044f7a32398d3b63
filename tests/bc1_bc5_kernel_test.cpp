// The BC1 and BC5 batch kernels against the scalar block encoders, block for block: random
// and structured blocks in every lane position under every kind of threshold, every
// (max, min, value) triple of the BC4 code choice, and whole images with leftover blocks.
#include <gtest/gtest.h>
#include <omp.h>

#include <climits>
#include <cstring>
#include <vector>

#include "encoders/encoders.h"
#include "encoders/kernels.h"
#include "front/dispatch.h"
#include "test_support.h"

using namespace bcforge_test;
using bcforge::SimdLevel;

namespace {

using Rgb = Texels<3>;
using KernelFn = void (*)(const uint8_t*, ptrdiff_t, int32_t, uint8_t*, int32_t);
using ImageFn = void (*)(SimdLevel, const uint8_t*, int32_t, int32_t, int32_t, uint8_t*);

const int32_t kThresholds[] = {INT32_MIN, -1, 0, 1, 4, 254, 255, 509, 510, INT32_MAX};

void bc1_reference(const Rgb& block, uint8_t* out, int32_t t) { bcforge::encode_bc1_block(block.data(), out, t); }

void bc5_reference(const Rgb& block, uint8_t* out, int32_t t)
{
    uint8_t red[16], green[16];
    for (int k = 0; k < 16; ++k) {
        red[k] = block[3 * k];
        green[k] = block[3 * k + 1];
    }
    bcforge::encode_bc4_block(red, out, t);
    bcforge::encode_bc4_block(green, out + 8, t);
}

struct KernelUnderTest {
    const char* name;
    SimdLevel level;
    int32_t batch;  // blocks per kernel step
    int block_bytes;
    KernelFn kernel;
    void (*reference)(const Rgb&, uint8_t*, int32_t);
    ImageFn image;
};

void PrintTo(const KernelUnderTest& k, std::ostream* os) { *os << k.name; }

#if defined(BCFORGE_X86_KERNELS)
const KernelUnderTest kKernels[] = {
    {"bc1_sse41", SimdLevel::sse41, bcforge::kBc1BlocksSse41, 8, bcforge::encode_bc1_blocks_sse41, bc1_reference,
     bcforge::encode_bc1_image},
    {"bc1_avx2", SimdLevel::avx2, bcforge::kBc1BlocksAvx2, 8, bcforge::encode_bc1_blocks_avx2, bc1_reference,
     bcforge::encode_bc1_image},
    {"bc5_sse41", SimdLevel::sse41, bcforge::kBc5BlocksSse41, 16, bcforge::encode_bc5_blocks_sse41, bc5_reference,
     bcforge::encode_bc5_image},
    {"bc5_avx2", SimdLevel::avx2, bcforge::kBc5BlocksAvx2, 16, bcforge::encode_bc5_blocks_avx2, bc5_reference,
     bcforge::encode_bc5_image},
};
#endif

constexpr uint8_t kCanary = 0xA5;

class Kernel : public ::testing::TestWithParam<KernelUnderTest> {
protected:
    void SetUp() override
    {
        if (int(GetParam().level) > int(bcforge::best_simd_level()))
            GTEST_SKIP() << "this processor lacks " << GetParam().name << "'s instruction set";
    }

    // Lays the blocks side by side as one block row that ends exactly at the end of its
    // buffer, runs the kernel over them and checks every block against the scalar encoder
    // and the bytes after the output against being written. Returns false on the first
    // mismatch (already reported).
    bool check_batch(const std::vector<Rgb>& blocks, int32_t threshold, ptrdiff_t extra_pitch = 0)
    {
        const KernelUnderTest& k = GetParam();
        const int32_t count = int32_t(blocks.size());
        const ptrdiff_t row_bytes = ptrdiff_t(count) * 12;
        const ptrdiff_t pitch = row_bytes + extra_pitch;
        std::vector<uint8_t> src(size_t(3 * pitch + row_bytes), 0x5A);
        for (int32_t j = 0; j < count; ++j)
            for (int y = 0; y < 4; ++y)
                std::memcpy(&src[size_t(y * pitch + 12 * j)], &blocks[j][12 * y], 12);
        std::vector<uint8_t> dst(size_t(count) * k.block_bytes + 16, kCanary);
        k.kernel(src.data(), pitch, count, dst.data(), threshold);
        for (int32_t j = 0; j < count; ++j) {
            uint8_t want[16];
            k.reference(blocks[j], want, threshold);
            const uint8_t* got = &dst[size_t(j) * k.block_bytes];
            if (std::memcmp(got, want, size_t(k.block_bytes)) != 0) {
                ADD_FAILURE() << "block " << j << " of " << count << ", threshold " << threshold << "\n  texels "
                              << to_hex(blocks[j]) << "\n  got    " << to_hex(got, k.block_bytes)
                              << "\n  scalar " << to_hex(want, k.block_bytes);
                return false;
            }
        }
        for (size_t i = size_t(count) * k.block_bytes; i < dst.size(); ++i) {
            if (dst[i] != kCanary) {
                ADD_FAILURE() << "byte " << i << " after the output was written";
                return false;
            }
        }
        return true;
    }
};

// ---- structured blocks ------------------------------------------------------------------

// Channel values given texel by texel for red and green (blue follows red).
Rgb channels(const std::array<uint8_t, 16>& red, const std::array<uint8_t, 16>& green)
{
    Rgb b{};
    for (int k = 0; k < 16; ++k) {
        b[3 * k] = red[k];
        b[3 * k + 1] = green[k];
        b[3 * k + 2] = red[k];
    }
    return b;
}

std::array<uint8_t, 16> values(std::initializer_list<int> head, int rest)
{
    std::array<uint8_t, 16> v;
    v.fill(uint8_t(rest));
    int i = 0;
    for (int x : head) v[i++] = uint8_t(x);
    return v;
}

std::vector<Rgb> structured_blocks()
{
    std::vector<Rgb> blocks;
    for (int n = 0; n < 8; ++n)  // pure colours, all-0 and all-255 among them
        blocks.push_back(uniform_block<3>({uint8_t(n & 1 ? 255 : 0), uint8_t(n & 2 ? 255 : 0), uint8_t(n & 4 ? 255 : 0)}));
    blocks.push_back(uniform_block<3>({10, 20, 30}));
    // Near-flat blocks, ranges 0..6 per channel, around low, middle and high bases.
    for (int range = 0; range <= 6; ++range) {
        for (int base : {0, 100, 249}) {
            Rgb b{};
            for (int k = 0; k < 16; ++k)
                for (int c = 0; c < 3; ++c)
                    b[3 * k + c] = uint8_t(base + (k * (c + 1) + c) % (range + 1));
            b[0] = uint8_t(base + range);  // the full range in red
            blocks.push_back(b);
        }
    }
    // One outlier in a flat block, at several texels.
    for (int k : {0, 5, 15}) {
        Rgb b = uniform_block<3>({128, 64, 200});
        b[3 * k] = 255;
        b[3 * k + 1] = 0;
        blocks.push_back(b);
    }
    // Blocks whose BC1 bytes depend on the operation order, the iteration count, the
    // vanishing axis and the shared RGB565 colour.
    blocks.push_back(pure_colour_block<3>({4, 4, 6, 7, 7, 7, 1, 2, 1, 5, 3, 2, 7, 1, 5, 4}));
    blocks.push_back(pure_colour_block<3>({1, 7, 5, 6, 4, 7, 5, 5, 2, 5, 3, 3, 7, 3, 6, 6}));
    blocks.push_back(pure_colour_block<3>({5, 6, 6, 1, 0, 2, 4, 2, 2, 2, 4, 5, 4, 1, 1, 1}));
    blocks.push_back(alternating_block<3>({255, 255, 255}, {0, 0, 0}));
    blocks.push_back(alternating_block<3>({0, 255, 0}, {255, 0, 0}));
    blocks.push_back(alternating_block<3>({255, 0, 0}, {0, 255, 0}));
    blocks.push_back(alternating_block<3>({100, 100, 100}, {101, 101, 101}));
    {
        Rgb ramp{}, halves{};
        for (int k = 0; k < 16; ++k) {
            ramp[3 * k] = uint8_t(17 * k);
            halves[3 * k] = k < 8 ? 4 : 5;
        }
        blocks.push_back(ramp);
        blocks.push_back(halves);
    }
    // BC4 ties (237 and 18 lie midway between two entries), coinciding entries, range one.
    blocks.push_back(channels(values({255, 0, 237, 18}, 0), values({2, 0, 1}, 0)));
    blocks.push_back(channels(values({2, 0, 1}, 0), values({255, 0, 237, 18}, 0)));
    blocks.push_back(channels(values({101, 100, 101, 100, 100, 101}, 100), values({6, 0, 3, 4, 5, 1, 2}, 0)));
    return blocks;
}

// Every structured block in every lane position, among random neighbours, at every threshold.
TEST_P(Kernel, StructuredBlocksInEveryLane)
{
    const int32_t batch = GetParam().batch;
    Rng rng(0x51DE);
    for (const Rgb& block : structured_blocks()) {
        for (int32_t lane = 0; lane < batch; ++lane) {
            std::vector<Rgb> blocks(size_t(2 * batch));
            for (auto& b : blocks) b = varied_block<3>(rng);
            blocks[size_t(lane)] = block;
            blocks[size_t(batch + (lane * 5 + 3) % batch)] = block;
            for (int32_t t : kThresholds)
                ASSERT_TRUE(check_batch(blocks, t)) << "structured block in lane " << lane;
        }
    }
}

// Random blocks, with flat and near-flat ones mixed into the same batches so that solid and
// full lanes meet, and rows of different pitches.
TEST_P(Kernel, MatchesScalarOnRandomBlocks)
{
    const int32_t batch = GetParam().batch;
    Rng rng(0xC0DE0000u + uint64_t(batch));
    // Counts of 1..7 batches reach every way a kernel may split its row.
    std::vector<Rgb> blocks;
    for (int n = 0, done = 0; done < 1000000; ++n) {  // about a million blocks per kernel
        blocks.resize(size_t(batch) * (1 + rng.below(7)));
        done += int(blocks.size());
        for (auto& b : blocks) {
            b = varied_block<3>(rng);
            if (rng.below(4) == 0) {  // a flat block with a small range
                const int spread = int(rng.below(4));
                const uint8_t base = uint8_t(rng.below(252));
                for (auto& v : b) v = uint8_t(base + rng.below(uint32_t(spread + 1)));
            }
        }
        const int32_t t = kThresholds[rng.below(10)];
        ASSERT_TRUE(check_batch(blocks, t, ptrdiff_t(rng.below(3)) * 7)) << "batch " << n;
    }
}

// The BC4 code choice for every maximum, minimum and value between them: each channel of
// each block holds its maximum, its minimum and fourteen values walking through the range.
class Bc5Kernel : public Kernel {};

TEST_P(Bc5Kernel, EveryBc4CodeChoice)
{
    const int32_t batch = GetParam().batch;
    std::vector<Rgb> blocks;
    blocks.reserve(size_t(batch) * 2);
    int serial = 0;
    auto flush = [&](bool all) {
        while (blocks.size() >= size_t(batch) || (all && !blocks.empty())) {
            std::vector<Rgb> run(blocks.begin(), blocks.begin() + std::min<ptrdiff_t>(batch, ptrdiff_t(blocks.size())));
            while (run.size() < size_t(batch)) run.push_back(run.front());
            blocks.erase(blocks.begin(), blocks.begin() + std::min<ptrdiff_t>(batch, ptrdiff_t(blocks.size())));
            for (int32_t t : {-1, 3})
                if (!check_batch(run, t)) return false;
        }
        return true;
    };
    for (int hi = 0; hi < 256; ++hi) {
        for (int lo = 0; lo <= hi; ++lo) {
            // Green walks the mirrored pair, so both channels see every pair.
            const int ghi = 255 - lo, glo = 255 - hi;
            for (int walked = 0; walked <= hi - lo; walked += 14) {
                std::array<uint8_t, 16> red, green;
                const int at_hi = serial % 16, at_lo = (serial + 9) % 16;
                ++serial;
                int step = walked;
                for (int k = 0; k < 16; ++k) {
                    if (k == at_hi) { red[k] = uint8_t(hi); green[k] = uint8_t(ghi); continue; }
                    if (k == at_lo) { red[k] = uint8_t(lo); green[k] = uint8_t(glo); continue; }
                    const int offset = step++ % (hi - lo + 1);
                    red[k] = uint8_t(lo + offset);
                    green[k] = uint8_t(ghi - offset);
                }
                blocks.push_back(channels(red, green));
                ASSERT_TRUE(flush(false)) << "max " << hi << " min " << lo;
            }
        }
    }
    ASSERT_TRUE(flush(true));
}

// Whole images through the dispatch point: each level against the scalar path, for widths
// that leave every number of blocks to the scalar step and heights with partial block rows.
TEST_P(Kernel, WholeImagesMatchScalarPath)
{
    const KernelUnderTest& k = GetParam();
    // Many small images: one thread spares the team's start-up (bytes never depend on it).
    const int saved_threads = omp_get_max_threads();
    omp_set_num_threads(1);
    std::vector<int> widths;
    for (int w = 4; w <= 44; w += 1) widths.push_back(w);
    for (int w : {63, 64, 68, 100, 132, 135, 196, 260}) widths.push_back(w);
    for (int w : widths) {
        for (int h : {5, 9, 15}) {
            Rng rng(uint64_t(w) * 131 + uint64_t(h));
            std::vector<uint8_t> img(size_t(w) * h * 3);
            for (size_t i = 0; i < img.size(); ++i)  // smooth stretches, flat patches and noise
                img[i] = (i / 61) % 3 == 0 ? uint8_t(i / 200) : (i / 61) % 3 == 1 ? uint8_t(77) : rng.byte();
            const size_t bytes = size_t(w / 4) * (h / 4) * k.block_bytes;
            for (int32_t t : {-1, 0, 4, 255}) {
                std::vector<uint8_t> want(bytes + 16, kCanary), got(bytes + 16, kCanary);
                k.image(SimdLevel::scalar, img.data(), w, h, t, want.data());
                k.image(k.level, img.data(), w, h, t, got.data());
                EXPECT_EQ(to_hex(got), to_hex(want)) << w << "x" << h << " threshold " << t;
            }
        }
    }
    omp_set_num_threads(saved_threads);
}

#if defined(BCFORGE_X86_KERNELS)
INSTANTIATE_TEST_SUITE_P(X86, Kernel, ::testing::ValuesIn(kKernels),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(X86, Bc5Kernel, ::testing::Values(kKernels[2], kKernels[3]),
                         [](const auto& info) { return std::string(info.param.name); });
#else
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Kernel);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Bc5Kernel);
#endif

// The exported functions encode on the widest level the processor has.
TEST(Dispatch, BestLevelIsTheWidestSupported)
{
    const SimdLevel best = bcforge::best_simd_level();
#if defined(BCFORGE_X86_KERNELS)
    const SimdLevel want = __builtin_cpu_supports("avx2")     ? SimdLevel::avx2
                           : __builtin_cpu_supports("sse4.1") ? SimdLevel::sse41
                                                              : SimdLevel::scalar;
    EXPECT_EQ(int(best), int(want));
#else
    EXPECT_EQ(int(best), int(SimdLevel::scalar));
#endif
}

} // namespace

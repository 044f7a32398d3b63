// Every batch kernel, {format x level}, against the scalar block encoder, byte for byte: random
// and structured blocks in every lane position under every kind of threshold, solid and full
// lanes mixed in one batch, reads that stay inside the blocks, every (max, min, value) triple of
// the BC4 code choice, and whole images whose rows leave blocks over for the scalar step.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#if defined(__unix__) && !defined(__wasm__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "encoders/encoders.h"
#include "encoders/kernels.h"
#include "front/dispatch.h"
#include "image_cases.h"
#include "team.h"
#include "test_support.h"

using namespace bcforge_test;
using bcforge::SimdLevel;

namespace {

// Blocks are kept as RGBA; the 3-byte formats take the first three channels of each texel.
using Rgba = Texels<4>;
using Rgb = Texels<3>;

const int32_t kThresholds[] = {INT32_MIN, -1, 0, 1, 4, 254, 255, 509, 510, INT32_MAX};

void bc1_reference(const uint8_t* block, uint8_t* out, int32_t t) { bcforge::encode_bc1_block(block, out, t); }

void bc5_reference(const uint8_t* block, uint8_t* out, int32_t t)
{
    uint8_t red[16], green[16];
    for (int k = 0; k < 16; ++k) {
        red[k] = block[3 * k];
        green[k] = block[3 * k + 1];
    }
    bcforge::encode_bc4_block(red, out, t);
    bcforge::encode_bc4_block(green, out + 8, t);
}

void bc7_reference(const uint8_t* block, uint8_t* out, int32_t t) { bcforge::encode_bc7_block(block, out, t); }

using ImageFn = void (*)(SimdLevel, const uint8_t*, int32_t, int32_t, int32_t, uint8_t*);

struct KernelUnderTest {
    const char* name;
    SimdLevel level;
    int32_t batch;  // blocks per kernel step
    int texel_bytes, block_bytes;
    bcforge::BatchKernel* kernel;
    void (*reference)(const uint8_t* gathered, uint8_t* out, int32_t threshold);
    ImageFn image;
    int random_blocks;  // how many random blocks MatchesScalarOnRandomBlocks tries (natively)
};

void PrintTo(const KernelUnderTest& k, std::ostream* os) { *os << k.name; }

#if defined(BCFORGE_X86_KERNELS)
const KernelUnderTest kKernels[] = {
    {"bc1_sse41", SimdLevel::sse41, bcforge::kBc1BlocksSse41, 3, 8, bcforge::encode_bc1_blocks_sse41, bc1_reference,
     bcforge::encode_bc1_image, 1000000},
    {"bc1_avx2", SimdLevel::avx2, bcforge::kBc1BlocksAvx2, 3, 8, bcforge::encode_bc1_blocks_avx2, bc1_reference,
     bcforge::encode_bc1_image, 1000000},
    {"bc5_sse41", SimdLevel::sse41, bcforge::kBc5BlocksSse41, 3, 16, bcforge::encode_bc5_blocks_sse41, bc5_reference,
     bcforge::encode_bc5_image, 1000000},
    {"bc5_avx2", SimdLevel::avx2, bcforge::kBc5BlocksAvx2, 3, 16, bcforge::encode_bc5_blocks_avx2, bc5_reference,
     bcforge::encode_bc5_image, 1000000},
    {"bc7_sse41", SimdLevel::sse41, bcforge::kBc7BlocksSse41, 4, 16, bcforge::encode_bc7_blocks_sse41, bc7_reference,
     bcforge::encode_bc7_image, 2000000},
    {"bc7_avx2", SimdLevel::avx2, bcforge::kBc7BlocksAvx2, 4, 16, bcforge::encode_bc7_blocks_avx2, bc7_reference,
     bcforge::encode_bc7_image, 2000000},
};
#elif defined(BCFORGE_NEON_KERNELS)
const KernelUnderTest kKernels[] = {
    {"bc1_neon", SimdLevel::neon, bcforge::kBc1BlocksNeon, 3, 8, bcforge::encode_bc1_blocks_neon, bc1_reference,
     bcforge::encode_bc1_image, 1000000},
    {"bc5_neon", SimdLevel::neon, bcforge::kBc5BlocksNeon, 3, 16, bcforge::encode_bc5_blocks_neon, bc5_reference,
     bcforge::encode_bc5_image, 1000000},
    {"bc7_neon", SimdLevel::neon, bcforge::kBc7BlocksNeon, 4, 16, bcforge::encode_bc7_blocks_neon, bc7_reference,
     bcforge::encode_bc7_image, 2000000},
};
#elif defined(BCFORGE_SIMD128_KERNELS)
const KernelUnderTest kKernels[] = {
    {"bc1_simd128", SimdLevel::simd128, bcforge::kBc1BlocksSimd128, 3, 8, bcforge::encode_bc1_blocks_simd128,
     bc1_reference, bcforge::encode_bc1_image, 1000000},
    {"bc5_simd128", SimdLevel::simd128, bcforge::kBc5BlocksSimd128, 3, 16, bcforge::encode_bc5_blocks_simd128,
     bc5_reference, bcforge::encode_bc5_image, 1000000},
    {"bc7_simd128", SimdLevel::simd128, bcforge::kBc7BlocksSimd128, 4, 16, bcforge::encode_bc7_blocks_simd128,
     bc7_reference, bcforge::encode_bc7_image, 2000000},
};
#endif

constexpr uint8_t kCanary = 0xA5;

class Kernel : public ::testing::TestWithParam<KernelUnderTest> {
protected:
    void SetUp() override
    {
        if (!bcforge::simd_level_supported(GetParam().level))
            GTEST_SKIP() << "this processor lacks " << GetParam().name << "'s instruction set";
    }

    // One block as this kernel's format gathers it: 16 texels of texel_bytes.
    std::vector<uint8_t> gathered(const Rgba& block) const
    {
        const int tb = GetParam().texel_bytes;
        std::vector<uint8_t> g(size_t(16 * tb));
        for (int k = 0; k < 16; ++k)
            std::memcpy(&g[size_t(tb * k)], &block[size_t(4 * k)], size_t(tb));
        return g;
    }

    // Lays the blocks side by side as one block row that ends exactly at the end of its buffer
    // (rows extra_pitch bytes apart beyond the row, the gap poisoned), runs the kernel over them
    // and checks every block against the scalar encoder and the bytes after the output against
    // being written. Returns false on the first mismatch (already reported).
    bool check_batch(const std::vector<Rgba>& blocks, int32_t threshold, ptrdiff_t extra_pitch = 0)
    {
        const KernelUnderTest& k = GetParam();
        const int tb = k.texel_bytes;
        const int32_t count = int32_t(blocks.size());
        const ptrdiff_t row_bytes = ptrdiff_t(count) * 4 * tb;
        const ptrdiff_t pitch = row_bytes + extra_pitch;
        std::vector<uint8_t> src(size_t(3 * pitch + row_bytes), 0x5A);
        std::vector<std::vector<uint8_t>> texels;
        for (int32_t j = 0; j < count; ++j) {
            texels.push_back(gathered(blocks[size_t(j)]));
            for (int y = 0; y < 4; ++y)
                std::memcpy(&src[size_t(y * pitch + 4 * tb * j)], &texels.back()[size_t(4 * tb * y)], size_t(4 * tb));
        }
        std::vector<uint8_t> dst(size_t(count) * k.block_bytes + 16, kCanary);
        k.kernel(src.data(), pitch, count, dst.data(), threshold);
        for (int32_t j = 0; j < count; ++j) {
            uint8_t want[16];
            k.reference(texels[size_t(j)].data(), want, threshold);
            const uint8_t* got = &dst[size_t(j) * k.block_bytes];
            if (std::memcmp(got, want, size_t(k.block_bytes)) != 0) {
                ADD_FAILURE() << "block " << j << " of " << count << " (lane " << j % k.batch << "), threshold "
                              << threshold << "\n  texels " << to_hex(texels[size_t(j)]) << "\n  got    "
                              << to_hex(got, size_t(k.block_bytes)) << "\n  scalar " << to_hex(want, size_t(k.block_bytes));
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

// ---- structured blocks --------------------------------------------------------------------

Rgba opaque(const Rgb& b)
{
    Rgba r{};
    for (int k = 0; k < 16; ++k) {
        std::memcpy(&r[size_t(4 * k)], &b[size_t(3 * k)], 3);
        r[size_t(4 * k + 3)] = 255;
    }
    return r;
}

// Channel values given texel by texel for red and green (blue follows red).
Rgba channels(const std::array<uint8_t, 16>& red, const std::array<uint8_t, 16>& green)
{
    Rgba b{};
    for (int k = 0; k < 16; ++k) {
        b[4 * k] = red[k];
        b[4 * k + 1] = green[k];
        b[4 * k + 2] = red[k];
        b[4 * k + 3] = 255;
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

// A few dozen blocks at the edges of every encoder: pure colours, near-flat ranges, outliers,
// blocks whose bytes hinge on the floating-point order (see the block encoders' tests), BC4
// ties and coinciding entries.
std::vector<Rgba> edge_blocks()
{
    std::vector<Rgba> blocks;
    for (int n = 0; n < 8; ++n)  // pure colours, all-0 and all-255 among them
        blocks.push_back(uniform_block<4>({uint8_t(n & 1 ? 255 : 0), uint8_t(n & 2 ? 255 : 0), uint8_t(n & 4 ? 255 : 0), 255}));
    blocks.push_back(uniform_block<4>({10, 20, 30, 40}));
    blocks.push_back(uniform_block<4>({0, 0, 0, 0}));
    // Near-flat blocks, ranges 0..6 per channel, around low, middle and high bases.
    for (int range = 0; range <= 6; ++range) {
        for (int base : {0, 100, 249}) {
            Rgba b{};
            for (int k = 0; k < 16; ++k)
                for (int c = 0; c < 4; ++c)
                    b[4 * k + c] = uint8_t(base + (k * (c + 1) + c) % (range + 1));
            b[0] = uint8_t(base + range);  // the full range in red
            blocks.push_back(b);
        }
    }
    // One outlier in a flat block, at several texels.
    for (int k : {0, 5, 15}) {
        Rgba b = uniform_block<4>({128, 64, 200, 255});
        b[4 * k] = 255;
        b[4 * k + 1] = 0;
        b[4 * k + 3] = 0;
        blocks.push_back(b);
    }
    // BC1: the operation order, the iteration count, the vanishing axis, the shared RGB565 colour.
    blocks.push_back(opaque(pure_colour_block<3>({4, 4, 6, 7, 7, 7, 1, 2, 1, 5, 3, 2, 7, 1, 5, 4})));
    blocks.push_back(opaque(pure_colour_block<3>({1, 7, 5, 6, 4, 7, 5, 5, 2, 5, 3, 3, 7, 3, 6, 6})));
    blocks.push_back(opaque(pure_colour_block<3>({5, 6, 6, 1, 0, 2, 4, 2, 2, 2, 4, 5, 4, 1, 1, 1})));
    // BC7: sum grouping, iteration count, the reciprocal's Newton step, candidate ties, the
    // length sum.
    const std::array<int, 16> order[] = {
        {6, 10, 12, 10, 10, 6, 10, 6, 10, 6, 12, 12, 12, 6, 10, 12},
        {0, 12, 12, 1, 3, 12, 12, 0, 0, 3, 12, 1, 7, 3, 7, 0},
        {1, 10, 10, 14, 3, 8, 13, 5, 4, 7, 0, 13, 11, 6, 10, 12},
        {6, 6, 3, 6, 12, 3, 6, 3, 3, 3, 12, 12, 12, 12, 3, 3},
        {11, 11, 6, 5, 5, 6, 5, 3, 6, 11, 3, 5, 3, 11, 6, 3},
    };
    for (const auto& n : order)
        blocks.push_back(pure_colour_block<4>(n));
    blocks.push_back(alternating_block<4>({255, 255, 255, 255}, {0, 0, 0, 0}));
    blocks.push_back(alternating_block<4>({0, 255, 0, 255}, {255, 0, 0, 255}));
    blocks.push_back(alternating_block<4>({255, 0, 0, 255}, {0, 255, 0, 255}));
    blocks.push_back(alternating_block<4>({100, 100, 100, 255}, {101, 101, 101, 254}));
    // Ramps both ways, halves, and deviations that cancel across channels (zero-length axis).
    for (int reversed = 0; reversed < 2; ++reversed) {
        Rgba ramp{}, cancel{}, halves{};
        for (int k = 0; k < 16; ++k) {
            const int j = reversed ? 15 - k : k;
            ramp[4 * k] = ramp[4 * k + 1] = ramp[4 * k + 2] = uint8_t(17 * j);
            ramp[4 * k + 3] = 255;
            cancel[4 * k] = uint8_t(100 + 20 * (j % 4));
            cancel[4 * k + 1] = uint8_t(150 - 20 * (j % 4));
            cancel[4 * k + 2] = 60;
            cancel[4 * k + 3] = uint8_t(255 - 3 * reversed);
            halves[4 * k] = j < 8 ? 4 : 5;
            halves[4 * k + 3] = 255;
        }
        blocks.push_back(ramp);
        blocks.push_back(cancel);
        blocks.push_back(halves);
    }
    // BC4 ties (237 and 18 lie midway between two entries), coinciding entries, range one.
    blocks.push_back(channels(values({255, 0, 237, 18}, 0), values({2, 0, 1}, 0)));
    blocks.push_back(channels(values({2, 0, 1}, 0), values({255, 0, 237, 18}, 0)));
    blocks.push_back(channels(values({101, 100, 101, 100, 100, 101}, 100), values({6, 0, 3, 4, 5, 1, 2}, 0)));
    return blocks;
}

// Some thousands more: pure colours alone, in pairs and in random mixtures; every combination
// of channel ranges 0-6 with both ends present; a flat block with one outlier at every texel
// and channel.
std::vector<Rgba> many_structured_blocks()
{
    std::vector<Rgba> blocks = edge_blocks();
    Rng rng(0x7B7B0002);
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
    return blocks;
}

// Every edge block in every lane position, among random neighbours, at every threshold.
TEST_P(Kernel, EdgeBlocksInEveryLane)
{
    const int32_t batch = GetParam().batch;
    Rng rng(0x51DE);
    for (const Rgba& block : edge_blocks()) {
        for (int32_t lane = 0; lane < batch; ++lane) {
            std::vector<Rgba> blocks(size_t(2 * batch));
            for (auto& b : blocks) b = varied_block<4>(rng);
            blocks[size_t(lane)] = block;
            blocks[size_t(batch + (lane * 5 + 3) % batch)] = block;
            for (int32_t t : kThresholds)
                ASSERT_TRUE(check_batch(blocks, t)) << "edge block in lane " << lane;
        }
    }
}

// All structured blocks as one row under every threshold, shifted by one block per threshold
// so that each block meets other lanes and other neighbours.
TEST_P(Kernel, StructuredBlocksAsRows)
{
    const std::vector<Rgba> blocks = many_structured_blocks();
    const int32_t batch = GetParam().batch;
    int shift = 0;
    for (int32_t t : kThresholds) {
        std::vector<Rgba> row(blocks.begin(), blocks.end());
        Rng rng{uint64_t(int64_t(t))};
        for (int s = 0; s < shift; ++s)
            row.insert(row.begin(), varied_block<4>(rng));
        while (row.size() % size_t(batch))
            row.push_back(varied_block<4>(rng));
        ASSERT_TRUE(check_batch(row, t));
        shift = (shift + 1) % batch;
    }
}

// Random blocks, with flat and near-flat ones mixed into the same batches so that solid and
// full lanes meet, rows of 1 to 7 batches (every way a kernel may split its row) and of
// different pitches.
TEST_P(Kernel, MatchesScalarOnRandomBlocks)
{
    const int32_t batch = GetParam().batch;
    Rng rng(0xC0DE0000u + uint64_t(batch) + uint64_t(GetParam().texel_bytes) * 1000);
    std::vector<Rgba> blocks;
    for (int n = 0, done = 0; done < GetParam().random_blocks / kRandomRunDivisor; ++n) {
        blocks.resize(size_t(batch) * (1 + rng.below(7)));
        done += int(blocks.size());
        for (auto& b : blocks) {
            b = varied_block<4>(rng);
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

// Within one batch, every lane alone may take the solid path or the full path: every pattern
// of flat and noisy lanes (4096 random ones beyond eight lanes).
TEST_P(Kernel, SolidAndFullPathPerLane)
{
    const int32_t batch = GetParam().batch;
    const Rgba flat = uniform_block<4>({10, 20, 30, 40});
    Rgba noisy{};
    Rng rng(5);
    for (auto& v : noisy)
        v = rng.byte();
    const bool every = batch <= 8;
    for (uint64_t n = 0; n < (every ? uint64_t(1) << batch : 4096); ++n) {
        const uint64_t pattern = every ? n : rng.next();
        std::vector<Rgba> blocks;
        for (int32_t j = 0; j < batch; ++j)
            blocks.push_back(pattern >> j & 1 ? noisy : flat);
        ASSERT_TRUE(check_batch(blocks, 0)) << "pattern " << pattern;
    }
}

#if defined(__unix__) && !defined(__wasm__)  // WebAssembly memory has no inaccessible pages
// A block row whose last byte ends a page, the next page inaccessible, and one whose first byte
// starts a page after an inaccessible one: a kernel that reads past its blocks either way faults.
TEST_P(Kernel, ReadsOnlyItsBlocks)
{
    const KernelUnderTest& k = GetParam();
    const size_t row_bytes = size_t(2 * k.batch) * size_t(4 * k.texel_bytes);
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t pitch = row_bytes + 4;  // rows a little apart
    const size_t bytes = 3 * pitch + row_bytes;
    const size_t span = (bytes + page - 1) / page * page;
    void* map = mmap(nullptr, span + 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    uint8_t* base = static_cast<uint8_t*>(map);
    ASSERT_EQ(mprotect(base, page, PROT_NONE), 0);
    ASSERT_EQ(mprotect(base + page + span, page, PROT_NONE), 0);
    Rng rng(11);
    for (size_t i = 0; i < span; ++i)
        base[page + i] = rng.byte();
    const int32_t count = 2 * k.batch;
    for (uint8_t* row : {base + page + span - bytes, base + page}) {
        std::vector<uint8_t> got(size_t(count) * k.block_bytes), want(got.size());
        k.kernel(row, ptrdiff_t(pitch), count, got.data(), -1);
        for (int32_t j = 0; j < count; ++j) {
            uint8_t block[64];
            for (int y = 0; y < 4; ++y)
                std::memcpy(block + 4 * k.texel_bytes * y, row + y * pitch + size_t(4 * k.texel_bytes * j),
                            size_t(4 * k.texel_bytes));
            k.reference(block, &want[size_t(j) * k.block_bytes], -1);
        }
        EXPECT_EQ(to_hex(got), to_hex(want));
    }
    munmap(map, span + 2 * page);
}
#endif

// Whole images through the dispatch point: each level against the scalar path, for widths
// that leave every number of blocks to the scalar step and heights with partial block rows.
TEST_P(Kernel, WholeImagesMatchScalarPath)
{
    const KernelUnderTest& k = GetParam();
    // Many small images: one thread spares the team's start-up (bytes never depend on it).
    const ScopedTeam one_thread(1);
    std::vector<int> widths;
    for (int w = 4; w <= 44; w += 1) widths.push_back(w);
    for (int w : {47, 63, 64, 68, 100, 132, 135, 196, 260}) widths.push_back(w);
    for (int w : widths) {
        for (int h : {4, 5, 9, 13, 15}) {
            Rng rng(uint64_t(w) * 131 + uint64_t(h));
            std::vector<uint8_t> img(size_t(w) * size_t(h) * size_t(k.texel_bytes));
            for (size_t i = 0; i < img.size(); ++i)  // smooth stretches, flat patches and noise
                img[i] = (i / 61) % 3 == 0 ? uint8_t(i / 200) : (i / 61) % 3 == 1 ? uint8_t(77) : rng.byte();
            const size_t bytes = size_t(w / 4) * size_t(h / 4) * size_t(k.block_bytes);
            for (int32_t t : {-1, 0, 4, 255}) {
                std::vector<uint8_t> want(bytes + 16, kCanary), got(bytes + 16, kCanary);
                k.image(SimdLevel::scalar, img.data(), w, h, t, want.data());
                k.image(k.level, img.data(), w, h, t, got.data());
                EXPECT_EQ(to_hex(got), to_hex(want)) << w << "x" << h << " threshold " << t;
            }
        }
    }
}

// The BC4 code choice for every maximum, minimum and value between them: each channel of
// each block holds its maximum, its minimum and fourteen values walking through the range.
class Bc5Kernel : public Kernel {};

TEST_P(Bc5Kernel, EveryBc4CodeChoice)
{
    const int32_t batch = GetParam().batch;
    std::vector<Rgba> blocks;
    blocks.reserve(size_t(batch) * 2);
    int serial = 0;
    auto flush = [&](bool all) {
        while (blocks.size() >= size_t(batch) || (all && !blocks.empty())) {
            const ptrdiff_t n = std::min<ptrdiff_t>(batch, ptrdiff_t(blocks.size()));
            std::vector<Rgba> run(blocks.begin(), blocks.begin() + n);
            while (run.size() < size_t(batch)) run.push_back(run.front());
            blocks.erase(blocks.begin(), blocks.begin() + n);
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

// A block along a line from lo to lo + range (per channel): texel 0 at the low end, texel 1 at
// the high end (so they are the extremes on the axis and the endpoints come from them), the
// others at random places on the line, some moved by one step off it.
Rgba line_block(Rng& rng, const std::array<int, 4>& lo, const std::array<int, 4>& range)
{
    Rgba b{};
    for (int k = 0; k < 16; ++k) {
        const int f = k == 0 ? 0 : k == 1 ? 64 : int(rng.below(65));
        const int jitter = k > 1 && rng.below(3) == 0 ? int(rng.below(3)) - 1 : 0;
        for (int c = 0; c < 4; ++c) {
            const int v = lo[c] + (range[c] * f + 32) / 64 + jitter;
            b[size_t(4 * k + c)] = uint8_t(v < lo[c] ? lo[c] : v > lo[c] + range[c] ? lo[c] + range[c] : v);
        }
    }
    return b;
}

// The BC7 index search has exact shortcuts that hold only for some channel ranges, taken or
// left for a whole batch at once, and rounding terms that appear only for endpoint differences
// of 8 (mod 16), 16 (mod 32) and 32 (mod 64). Lines with such differences, at ranges on both
// sides of every limit (differences up to 127, alpha ranges up to 127, products of range and
// difference within 16 bits over two channels), fill whole batches alone and next to one
// another.
class Bc7Kernel : public Kernel {};

TEST_P(Bc7Kernel, EveryRangeLimitAndRoundingClass)
{
    const int32_t batch = GetParam().batch;
    Rng rng(0x7B7B0003);
    const int spans[] = {1, 7, 8, 9, 16, 24, 31, 32, 33, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112,
                         120, 123, 124, 125, 126, 127, 128, 129, 130, 136, 144, 152, 160, 168, 176,
                         180, 181, 182, 184, 192, 200, 208, 224, 232, 240, 248, 253, 254, 255};
    std::vector<Rgba> row;
    const auto add_batch = [&](const std::array<int, 4>& range, int other_span) {
        for (int32_t j = 0; j < batch; ++j) {
            std::array<int, 4> r = range;
            if (other_span >= 0 && j == batch - 1)
                r[size_t(j % 3)] = other_span;  // one block of another kind in the batch
            std::array<int, 4> lo{};
            for (size_t c = 0; c < 4; ++c)
                lo[c] = int(rng.below(uint32_t(256 - r[c])));
            row.push_back(line_block(rng, lo, r));
        }
    };
    for (int a : spans) {
        for (int b : spans) {
            if (b != a && rng.below(4) != 0)
                continue;  // every span in the first channel, a quarter of the pairs
            const int small = spans[rng.below(20)];
            add_batch({a, b, small, small / 2}, -1);                     // red and green together
            add_batch({small, a, b, 0}, -1);                             // green and blue
            add_batch({a, small, small, b / 2 + int(rng.below(2))}, -1);  // alpha counted double
            add_batch({small, small, a, b}, -1);
            add_batch({a, a, a, b}, -1);
            add_batch({small, small, small, small}, a);
        }
    }
    for (int32_t t : {0, -1, 4})
        ASSERT_TRUE(check_batch(row, t));
}

#if defined(BCFORGE_X86_KERNELS)
INSTANTIATE_TEST_SUITE_P(X86, Kernel, ::testing::ValuesIn(kKernels),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(X86, Bc5Kernel, ::testing::Values(kKernels[2], kKernels[3]),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(X86, Bc7Kernel, ::testing::Values(kKernels[4], kKernels[5]),
                         [](const auto& info) { return std::string(info.param.name); });
#elif defined(BCFORGE_NEON_KERNELS)
INSTANTIATE_TEST_SUITE_P(Arm, Kernel, ::testing::ValuesIn(kKernels),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Arm, Bc5Kernel, ::testing::Values(kKernels[1]),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Arm, Bc7Kernel, ::testing::Values(kKernels[2]),
                         [](const auto& info) { return std::string(info.param.name); });
#elif defined(BCFORGE_SIMD128_KERNELS)
INSTANTIATE_TEST_SUITE_P(Wasm, Kernel, ::testing::ValuesIn(kKernels),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Wasm, Bc5Kernel, ::testing::Values(kKernels[1]),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Wasm, Bc7Kernel, ::testing::Values(kKernels[2]),
                         [](const auto& info) { return std::string(info.param.name); });
#else
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Kernel);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Bc5Kernel);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Bc7Kernel);
#endif

#if defined(BCFORGE_X86_KERNELS) && defined(__linux__)
// The exports take the widest level the processor and the operating system offer, as the
// kernel reports them (it leaves out AVX2 where it does not save the 256-bit registers).
TEST(Dispatch, BestLevelIsTheWidestTheKernelReports)
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    std::set<std::string> flags;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        for (std::string w; words >> w;) flags.insert(w);
        break;
    }
    if (flags.empty()) GTEST_SKIP() << "no flags in /proc/cpuinfo";
    const SimdLevel want = flags.count("avx2") ? SimdLevel::avx2 : flags.count("sse4_1") ? SimdLevel::sse41 : SimdLevel::scalar;
    EXPECT_EQ(int(bcforge::best_simd_level()), int(want));
    EXPECT_FALSE(bcforge::simd_level_supported(SimdLevel::neon));  // no NEON kernels in an x86 build
}
#endif

#if defined(BCFORGE_NEON_KERNELS) || defined(BCFORGE_SIMD128_KERNELS)
// Every AArch64 processor has NEON, and a WebAssembly module with SIMD128 kernels loads only
// where the engine has SIMD128: the exports always use the target's one kernel level.
TEST(Dispatch, BestLevelIsTheTargetsOnlyKernelLevel)
{
    const SimdLevel only = kKernels[0].level;
    EXPECT_EQ(int(bcforge::best_simd_level()), int(only));
    EXPECT_TRUE(bcforge::simd_level_supported(only));
    EXPECT_FALSE(bcforge::simd_level_supported(SimdLevel::sse41));
    // Every level-by-level test walks simd_levels(): that level must be among them.
    const auto levels = simd_levels();
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(int(levels[0]), int(SimdLevel::scalar));
    EXPECT_EQ(int(levels[1]), int(only));
}
#endif

} // namespace

// The block driver through the six entry points: grid, placement, partial blocks, untouched
// memory, empty sizes, and independence from the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bcforge.h"
#include "encoders/encoders.h"
#include "front/block_driver.h"
#include "team.h"
#include "test_support.h"

using namespace bcforge_test;

namespace {

using EncodeEx = void (*)(const uint8_t*, int32_t, int32_t, int32_t, uint8_t*);
using Encode = void (*)(const uint8_t*, int32_t, int32_t, uint8_t*);

// One row of the parameter table. The sizes drive all address arithmetic in the tests: texel_bytes
// steps through the source, block_bytes through the output, so both must agree with what plain, ex
// and reference read and write.
struct FormatUnderTest {
    const char* name;
    int texel_bytes;
    int block_bytes;
    Encode plain;
    EncodeEx ex;
    // The reference: one block at src, rows pitch bytes apart, by the scalar block encoder.
    void (*reference)(const uint8_t* src, size_t pitch, uint8_t* out, int32_t threshold);
};

// Googletest finds this overload by argument-dependent lookup and prints the format's name for a
// parameter instead of a dump of the struct's bytes.
void PrintTo(const FormatUnderTest& c, std::ostream* os) { *os << c.name; }

// Packs four rows of 12 bytes (4 RGB texels) into a tight 48-byte block, which drops the pitch.
// Only 12 bytes of each row are touched, so the last block of an image stays within its final row.
void bc1_reference(const uint8_t* src, size_t pitch, uint8_t* out, int32_t t)
{
    uint8_t block[48];
    for (int y = 0; y < 4; ++y) std::memcpy(block + 12 * y, src + y * pitch, 12);
    bcforge::encode_bc1_block(block, out, t);
}

// Splits the block into two planes in row order and encodes each on its own: red into bytes 0 to
// 7, green into bytes 8 to 15. For k = 6 the texel is row 1, column 2, so red comes from pitch + 6
// and green from pitch + 7.
void bc5_reference(const uint8_t* src, size_t pitch, uint8_t* out, int32_t t)
{
    uint8_t red[16], green[16];
    for (int k = 0; k < 16; ++k) {
        red[k] = src[(k / 4) * pitch + 3 * (k % 4)];
        green[k] = src[(k / 4) * pitch + 3 * (k % 4) + 1];
    }
    bcforge::encode_bc4_block(red, out, t);
    bcforge::encode_bc4_block(green, out + 8, t);
}

void bc7_reference(const uint8_t* src, size_t pitch, uint8_t* out, int32_t t)
{
    uint8_t block[64];
    for (int y = 0; y < 4; ++y) std::memcpy(block + 16 * y, src + y * pitch, 16);
    bcforge::encode_bc7_block(block, out, t);
}

const FormatUnderTest kFormats[] = {
    {"bc1", 3, 8, encode_bc1, encode_bc1_ex, bc1_reference},
    {"bc5", 3, 16, encode_bc5, encode_bc5_ex, bc5_reference},
    {"bc7", 4, 16, encode_bc7_rgba, encode_bc7_rgba_ex, bc7_reference},
};

constexpr uint8_t kCanary = 0xA5;
constexpr size_t kSlack = 64;

// The same arguments give the same image. Bytes run in stretches of 97: 0 to 96 hold the slow ramp
// i / 1024, 97 to 290 are noise, 291 to 387 are ramp again.
std::vector<uint8_t> random_image(int w, int h, int texel_bytes, uint64_t seed)
{
    Rng rng(seed);
    std::vector<uint8_t> img(size_t(w) * h * texel_bytes);
    // Smooth areas and noise, so that both solid and full paths run.
    for (size_t i = 0; i < img.size(); ++i)
        img[i] = (i / 97) % 3 ? rng.byte() : uint8_t(i / 1024);
    return img;
}

class Driver : public ::testing::TestWithParam<FormatUnderTest> {
protected:
    std::vector<uint8_t> encode(const std::vector<uint8_t>& img, int w, int h, int32_t t)
    {
        const FormatUnderTest& f = GetParam();
        // Counts whole blocks only, so 10x7 gives 2 * 1 blocks; the clamp keeps a negative size
        // from becoming a huge size_t.
        const size_t bytes = size_t(std::max(w / 4, 0)) * std::max(h / 4, 0) * f.block_bytes;
        std::vector<uint8_t> out(bytes + kSlack, kCanary);
        f.ex(img.data(), w, h, t, out.data());
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so
        // compiles only in void functions.
        for (size_t i = bytes; i < out.size(); ++i)
            EXPECT_EQ(out[i], kCanary) << "byte " << i << " beyond the output was written";
        out.resize(bytes);
        return out;
    }
};

// Every block lands at (row * block_cols + col) * B and equals the scalar encoder's bytes
// for the block gathered at its place.
TEST_P(Driver, PlacesEveryBlock)
{
    const FormatUnderTest& f = GetParam();
    // Mixes exact multiples of 4 with sizes that leave a partial column, a partial row or both,
    // plus a single row (64x4) and a single column (4x40) of blocks.
    const int sizes[][2] = {{4, 4}, {8, 8}, {10, 6}, {9, 8}, {8, 4}, {21, 13}, {4, 40}, {64, 4}};
    for (const auto& s : sizes) {
        const int w = s[0], h = s[1];
        const auto img = random_image(w, h, f.texel_bytes, uint64_t(w * 1000 + h));
        for (int32_t t : {0, -1, 40}) {
            const auto out = encode(img, w, h, t);
            ASSERT_EQ(out.size(), size_t(w / 4) * (h / 4) * f.block_bytes);
            for (int by = 0; by < h / 4; ++by) {
                for (int bx = 0; bx < w / 4; ++bx) {
                    std::vector<uint8_t> want(f.block_bytes);
                    const size_t pitch = size_t(w) * f.texel_bytes;
                    // The pitch spans the full image width, partial columns included, while the
                    // output index counts whole blocks only. For bc1 at 21x13 the pitch is 63;
                    // block 2,1 starts at 4 * 63 + 24 = 276 and lands at (1 * 5 + 2) * 8 = 56.
                    f.reference(img.data() + 4 * by * pitch + 4 * bx * f.texel_bytes, pitch, want.data(), t);
                    const size_t at = (size_t(by) * (w / 4) + bx) * f.block_bytes;
                    ASSERT_EQ(to_hex(out.data() + at, f.block_bytes), to_hex(want))
                        << w << "x" << h << " block " << bx << "," << by << " t=" << t;
                }
            }
        }
    }
}

// Texels of partial edge blocks are never read: poisoning them changes nothing.
TEST_P(Driver, IgnoresPartialEdgeBlocks)
{
    const FormatUnderTest& f = GetParam();
    const int w = 10, h = 7;
    auto img = random_image(w, h, f.texel_bytes, 7);
    const auto before = encode(img, w, h, 0);
    // In a 10x7 image only columns 0 to 7 of rows 0 to 3 form whole blocks. Flipping all bits
    // guarantees that each poisoned byte really changes.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x >= 8 || y >= 4)
                for (int c = 0; c < f.texel_bytes; ++c)
                    img[(size_t(y) * w + x) * f.texel_bytes + c] ^= 0xFF;
    EXPECT_EQ(to_hex(encode(img, w, h, 0)), to_hex(before));
}

TEST_P(Driver, NoWholeBlockTouchesNothing)
{
    const FormatUnderTest& f = GetParam();
    // Each pair holds at least one size below 4, so there is no whole block, and the null pointers
    // turn any access into a crash. Two negative sizes matter too: -8 / 4 times -7 / 4 is -2 * -1
    // = 2, a positive block count if only the product were checked.
    const int32_t dims[] = {-8, -7, -4, -3, -1, 0, 1, 2, 3};
    const int32_t others[] = {-7, 0, 3, 4, 16, 1 << 20};
    for (int32_t a : dims) {
        for (int32_t b : others) {
            f.ex(nullptr, a, b, 0, nullptr);
            f.ex(nullptr, b, a, 0, nullptr);
            f.plain(nullptr, a, b, nullptr);
            f.plain(nullptr, b, a, nullptr);
        }
    }
}

TEST_P(Driver, PlainEqualsExWithZeroThreshold)
{
    const FormatUnderTest& f = GetParam();
    const int w = 24, h = 12;
    const auto img = random_image(w, h, f.texel_bytes, 3);
    std::vector<uint8_t> plain(size_t(w / 4) * (h / 4) * f.block_bytes);
    f.plain(img.data(), w, h, plain.data());
    EXPECT_EQ(to_hex(plain), to_hex(encode(img, w, h, 0)));
}

TEST_P(Driver, SameBytesOnAnyNumberOfThreads)
{
    const FormatUnderTest& f = GetParam();
    if (!kHasTeams)
        GTEST_SKIP() << "this build runs every call on the calling thread alone";
    // 13x37, 16x1 and 3x2 blocks: the last two have fewer block rows than most of the teams below.
    const int sizes[][2] = {{52, 148}, {64, 4}, {12, 8}};
    ScopedTeam team(1);
    for (const auto& s : sizes) {
        const auto img = random_image(s[0], s[1], f.texel_bytes, 11);
        // Needed on each pass, since the previous size leaves the team at 16 threads.
        team.set(1);
        const auto one = encode(img, s[0], s[1], 0);
        for (int threads : {2, 3, 7, 16}) {
            team.set(threads);
            EXPECT_EQ(to_hex(encode(img, s[0], s[1], 0)), to_hex(one)) << threads << " threads";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Driver, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Bc5Driver, BlueIsNeverRead)
{
    const int w = 8, h = 8;
    auto img = random_image(w, h, 3, 5);
    std::vector<uint8_t> a(64), b(64);
    encode_bc5(img.data(), w, h, a.data());
    // Starts at the third byte of the first texel and steps by a texel, so only blue is
    // complemented.
    for (size_t i = 2; i < img.size(); i += 3) img[i] = uint8_t(~img[i]);
    encode_bc5(img.data(), w, h, b.data());
    EXPECT_EQ(to_hex(a), to_hex(b));
}

TEST(Bc5Driver, HalvesFollowRedAndGreen)
{
    // Equal red and green give equal halves; changing green leaves the red half alone.
    auto img = random_image(4, 4, 3, 9);
    for (size_t i = 0; i < img.size(); i += 3) img[i + 1] = img[i];
    uint8_t out[16];
    encode_bc5(img.data(), 4, 4, out);
    EXPECT_EQ(to_hex(out, 8), to_hex(out + 8, 8));
    // 255 - v never equals v for an integer, so every green byte changes while red stays as it
    // was.
    for (size_t i = 0; i < img.size(); i += 3) img[i + 1] = uint8_t(255 - img[i]);
    uint8_t changed[16];
    encode_bc5(img.data(), 4, 4, changed);
    EXPECT_EQ(to_hex(out, 8), to_hex(changed, 8));
}

// A probe format records what the driver hands each block step and each batch kernel: the
// source address, pitch, threshold and which path encoded the block, written into the block's
// own output slot.
const uint8_t* g_probe_base = nullptr;
// Room for the four int64_t fields that probe_record writes and the test reads back; the three
// must change together.
constexpr int kProbeBlockBytes = 32;

// Stores the source as an offset from g_probe_base, which must therefore point at the image before
// the driver runs.
void probe_record(const uint8_t* src, ptrdiff_t pitch, uint8_t* out, int32_t t, int64_t path)
{
    const int64_t fields[4] = {int64_t(src - g_probe_base), int64_t(pitch), int64_t(t), path};
    std::memcpy(out, fields, sizeof fields);
}

// Path makes each instantiation a distinct kernel that signs its records. Neighbouring blocks lie
// 16 source bytes apart: 4 texels of 4 bytes.
template <int Path>
void probe_batch(const uint8_t* src, ptrdiff_t pitch, int32_t count, uint8_t* dst, int32_t t)
{
    for (int32_t j = 0; j < count; ++j)
        probe_record(src + 16 * j, pitch, dst + kProbeBlockBytes * j, t, Path);
}

// Stands in for a real format in run_block_driver. Path 0 marks the single-block step; the kernel
// ids and batch sizes below must match the levels table in the test.
struct ProbeFormat {
    static constexpr int kTexelBytes = 4;
    static constexpr int kBlockBytes = kProbeBlockBytes;
    static void encode_block(const uint8_t* src, ptrdiff_t pitch, uint8_t* out, int32_t t)
    {
        probe_record(src, pitch, out, t, 0);
    }
#if defined(BCFORGE_X86_KERNELS)
    static constexpr auto kSse41Kernel = probe_batch<1>;
    static constexpr int32_t kSse41Blocks = 4;
    static constexpr auto kAvx2Kernel = probe_batch<2>;
    static constexpr int32_t kAvx2Blocks = 8;
#endif
#if defined(BCFORGE_NEON_KERNELS)
    static constexpr auto kNeonKernel = probe_batch<3>;
    static constexpr int32_t kNeonBlocks = 4;
#endif
#if defined(BCFORGE_SIMD128_KERNELS)
    static constexpr auto kSimd128Kernel = probe_batch<5>;
    static constexpr int32_t kSimd128Blocks = 4;
#endif
};

// Every block gets its own source and slot once; whole batches of a row go to the level's
// kernel, the rest to the block step.
TEST(BlockDriver, HandsEachBlockItsSourceAndSlot)
{
    const int w = 55, h = 18;  // 13 x 4 blocks with partial edges
    const int cols = w / 4, rows = h / 4;
    // The contents don't matter, since the probes record addresses and never read a texel.
    std::vector<uint8_t> img(size_t(w) * h * 4);
    g_probe_base = img.data();
    struct Level { bcforge::SimdLevel level; int path; int batch; };
    std::vector<Level> levels = {{bcforge::SimdLevel::scalar, 0, 1}};
#if defined(BCFORGE_X86_KERNELS)
    levels.push_back({bcforge::SimdLevel::sse41, 1, 4});
    levels.push_back({bcforge::SimdLevel::avx2, 2, 8});
#endif
#if defined(BCFORGE_NEON_KERNELS)
    levels.push_back({bcforge::SimdLevel::neon, 3, 4});
#endif
#if defined(BCFORGE_SIMD128_KERNELS)
    levels.push_back({bcforge::SimdLevel::simd128, 5, 4});
#endif
    for (const Level& l : levels) {
        std::vector<uint8_t> out(size_t(cols) * rows * kProbeBlockBytes + kSlack, kCanary);
        bcforge::run_block_driver<ProbeFormat>(l.level, img.data(), w, h, -12345, out.data());
        // With 13 columns, batches of 4 cover blocks 0 to 11 and leave one for the block step;
        // batches of 8 cover 0 to 7 and leave five. That remainder is expected on path 0, not on a
        // narrower kernel.
        const int batched = l.path ? cols / l.batch * l.batch : 0;
        for (int by = 0; by < rows; ++by) {
            for (int bx = 0; bx < cols; ++bx) {
                int64_t fields[4];
                std::memcpy(fields, out.data() + size_t(by * cols + bx) * kProbeBlockBytes, sizeof fields);
                // Byte offset of the block's top-left texel: block 3,2 gives (8 * 55 + 12) * 4 =
                // 1808.
                EXPECT_EQ(fields[0], (int64_t(4 * by) * w + 4 * bx) * 4) << bx << "," << by;
                EXPECT_EQ(fields[1], int64_t(w) * 4);
                EXPECT_EQ(fields[2], -12345);
                EXPECT_EQ(fields[3], bx < batched ? l.path : 0) << bx << "," << by;
            }
        }
        for (size_t i = size_t(cols) * rows * kProbeBlockBytes; i < out.size(); ++i)
            ASSERT_EQ(out[i], kCanary);
    }
}

} // namespace

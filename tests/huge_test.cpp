// Images of more than 2^31 bytes: source offsets past 2 GiB must be computed in 64 bits (in
// both images the last block row itself begins past 2^31).
// The source is an anonymous mapping (zero pages cost no memory) whose last block row holds
// real texels; every block of that row must land at its offset with the bytes the block
// encoder gives for it, and nothing may be touched past either buffer (both are guarded).
// Opt-in (label huge): it maps over 2 GiB and takes a while.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "encoders/encoders.h"
#include "guarded_buffer.h"
#include "image_cases.h"

using namespace bcforge_test;

namespace {

struct HugeCase {
    const char* name;
    int32_t width, height;
    void (*encode)(const uint8_t*, int32_t, int32_t, uint8_t*);
    void (*encode_block)(const uint8_t*, uint8_t*, int32_t);
    int texel_bytes, block_bytes;
};

void PrintTo(const HugeCase& c, std::ostream* os) { *os << c.name; }

const HugeCase kCases[] = {
    {"bc7_32768x16400", 32768, 16400, encode_bc7_rgba, bcforge::encode_bc7_block, 4, 16},  // 2,149,580,800 bytes
    {"bc1_32768x21852", 32768, 21852, encode_bc1, bcforge::encode_bc1_block, 3, 8},        // 2,148,139,008 bytes
};

class HugeImage : public ::testing::TestWithParam<HugeCase> {};

TEST_P(HugeImage, LastBlockRowLandsAtItsOffset)
{
    const HugeCase& c = GetParam();
    const size_t pitch = size_t(c.width) * size_t(c.texel_bytes);
    const size_t src_bytes = pitch * size_t(c.height);
    ASSERT_GT(src_bytes, size_t(INT32_MAX));
    const size_t block_cols = size_t(c.width / 4), block_rows = size_t(c.height / 4);
    const size_t dst_bytes = block_cols * block_rows * size_t(c.block_bytes);

    GuardedBuffer src(src_bytes, GuardedBuffer::Flush::end);
    const size_t last_row = (block_rows - 1) * 4 * pitch;
    fill_test_image(src.data() + last_row, 4 * pitch, c.width, c.texel_bytes, 29);
    GuardedBuffer dst(dst_bytes, GuardedBuffer::Flush::end);

    c.encode(src.data(), c.width, c.height, dst.data());

    uint8_t block[64], want[16];
    const auto check_block = [&](size_t row, size_t col) {
        const uint8_t* at = src.data() + row * 4 * pitch + col * 4 * size_t(c.texel_bytes);
        for (int y = 0; y < 4; ++y)
            std::memcpy(block + 4 * c.texel_bytes * y, at + size_t(y) * pitch, size_t(4 * c.texel_bytes));
        c.encode_block(block, want, 0);
        const size_t offset = (row * block_cols + col) * size_t(c.block_bytes);
        return std::memcmp(dst.data() + offset, want, size_t(c.block_bytes)) == 0;
    };
    size_t bad = 0;
    for (size_t col = 0; col < block_cols; ++col)
        bad += !check_block(block_rows - 1, col);
    EXPECT_EQ(bad, 0u) << "blocks of the last block row differ";
    // The zero rows before it, at a few places.
    for (size_t row : {size_t(0), block_rows / 2, block_rows - 2})
        for (size_t col : {size_t(0), block_cols - 1})
            EXPECT_TRUE(check_block(row, col)) << "block " << col << "," << row;
}

INSTANTIATE_TEST_SUITE_P(Over2GiB, HugeImage, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

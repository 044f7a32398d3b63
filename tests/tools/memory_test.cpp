// Peak memory of compress on one large image, as the README states it: for level 0 at most 1.5
// times the decoded image (4 bytes a texel) plus the output, for a full chain at most 2.5 times
// the decoded image, in every format and filter setting. The image is BCFORGE_MEMORY_TEST_SIDE
// texels square: 8192 in the ordinary suite, the largest the tool accepts (16384, 2^28 texels)
// in the huge one. POSIX only (the peak is the child's own, from wait4).
#include "cli_support.h"
#include "image/compress.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#ifndef BCFORGE_MEMORY_TEST_SIDE
#define BCFORGE_MEMORY_TEST_SIDE 8192
#endif

namespace {

using namespace bcforge_cli_test;

constexpr uint32_t kSide = BCFORGE_MEMORY_TEST_SIDE;
// What the process takes whatever the image: code, libraries, thread stacks, allocator arenas;
// kProgramKib of it is not in compress_memory_bytes (which counts the work of one file).
constexpr long kFixedKib = 48 * 1024;
constexpr long kProgramKib = 16 * 1024;

// An RGBA PNG of soft gradients and fine detail, written a row at a time and compressed fast,
// so that neither the test nor the file is the size of the image.
bool write_large_png(const fs::path& path, uint32_t side)
{
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    std::vector<uint8_t> row(size_t(side) * 4);
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_set_compression_level(png, 1);
        png_set_filter(png, 0, PNG_FILTER_SUB);
        png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (uint32_t y = 0; y < side; ++y) {
            for (uint32_t x = 0; x < side; ++x) {
                uint8_t* t = row.data() + size_t(x) * 4;
                t[0] = uint8_t(x * 255 / side);
                t[1] = uint8_t(y * 255 / side);
                t[2] = uint8_t((x ^ y) * 37);
                t[3] = uint8_t((x / 16 + y / 16) % 3 == 0 ? 0 : 128 + (x + y) % 128);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0 && ok;
}

TEST_F(Cli, PeakMemoryIsASmallMultipleOfTheImage)
{
    if (kSanitized || kEmulated) GTEST_SKIP() << "a sanitizer's or an emulator's own memory counts in the peak";
    ASSERT_TRUE(write_large_png(path("large.png"), kSide));
    const long image_kib = long(uint64_t(kSide) * kSide * 4 / 1024);
    struct Case {
        const char* args;
        BlockFormat format;
        bool chain;
        float alpha_coverage = -1.0f;
    };
    const Case cases[] = {
        {"-f bc7", BlockFormat::bc7, false},  // straight from the decoded image
        {"-f bc1", BlockFormat::bc1, false},  // converted to RGB8 a few block rows at a time
        {"-f bc5 --normal", BlockFormat::bc5, false},
        {"-f bc7 --srgb --mipmaps", BlockFormat::bc7, true},
        {"-f bc7 --mipmaps --alpha-coverage 0.5", BlockFormat::bc7, true, 0.5f},
        {"-f bc1 --mipmaps --mip-filter box", BlockFormat::bc1, true},
        {"-f bc5 --normal --mipmaps", BlockFormat::bc5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolRun r = run("compress " + q("large.png") + " " + c.args + " -q -o " + q("large.dds"));
        ASSERT_EQ(r.code, 0) << r.err;
        DdsDescription d;
        d.format = c.format;
        d.width = d.height = kSide;
        d.mip_levels = c.chain ? full_mip_count(kSide, kSide) : 1;
        const long output_kib = long(dds_payload_bytes(d) / 1024);
        const long bound_kib = c.chain ? image_kib * 5 / 2 : image_kib * 3 / 2 + output_kib;
        // What a file counts against a batch's memory budget covers it.
        TextureSettings settings;
        settings.mip_levels = c.chain ? 0 : 1;
        settings.alpha_coverage = c.alpha_coverage;
        const long estimate_kib = long(compress_memory_bytes(kSide, kSide, c.format, settings) / 1024);
        std::printf("%-40s peak %4.2f times the decoded image (bound %4.2f, counted %4.2f)\n", c.args,
                    double(r.max_rss_kib) / double(image_kib), double(bound_kib) / double(image_kib),
                    double(estimate_kib) / double(image_kib));
        EXPECT_LE(r.max_rss_kib, bound_kib + kFixedKib) << "peak memory, KiB";
        EXPECT_LE(r.max_rss_kib, estimate_kib + kProgramKib) << "peak memory against compress_memory_bytes, KiB";
        EXPECT_LE(estimate_kib, bound_kib + kFixedKib) << "compress_memory_bytes far above the peak";
        fs::remove(path("large.dds"));
    }
}

#if BCFORGE_MEMORY_TEST_SIDE > 8192
// A thin image whose padded texels take more than 2^31 bytes (1 x 2^27 RGBA8: 4 x 2^27 once
// padded) is one the library takes: its offsets are 64-bit. Its last blocks are the library's
// own encoding of the last texels, padded.
TEST(CompressTexture, PaddedTexelsPastTwoGibibytesAreEncoded)
{
    Image img;
    img.width = 1;
    img.height = uint32_t(1) << 27;
    img.has_alpha = true;
    img.rgba.resize(size_t(img.height) * 4);
    for (size_t i = 0; i < img.rgba.size(); ++i) img.rgba[i] = uint8_t(i * 7 + i / 1024);
    CompressedTexture tex;
    std::string error;
    ASSERT_TRUE(compress_texture(img, BlockFormat::bc7, TextureSettings{}, tex, error)) << error;
    ASSERT_EQ(tex.blocks.size(), size_t(img.height / 4) * 16);
    Image tail;
    tail.width = 1;
    tail.height = 64;
    tail.rgba.assign(img.rgba.end() - 64 * 4, img.rgba.end());
    const std::vector<uint8_t> want = reference_blocks(tail, BlockFormat::bc7);
    EXPECT_EQ(0, std::memcmp(tex.blocks.data() + tex.blocks.size() - want.size(), want.data(), want.size()));
}
#endif

} // namespace

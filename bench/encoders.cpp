/*
 * Turns a block format into an ordered list of encoders to time, and tells how many bytes each one
 * writes. The library's image functions are adapted by fixing their solid threshold, while the
 * peers' single-block calls are lifted to whole images by a templated loop that cuts out 4 x 4
 * texels at a time. Settings such as mode, flags and texel size are template arguments, so each
 * variant becomes a plain function pointer with nothing to carry along. No state is kept between
 * calls, and the caller provides dst, sized with output_bytes.
 */
#include "encoders.h"

#include <cstddef>
#include <cstring>

#include <squish.h>
#include <stb/stb_dxt.h>

#include "encoders/block_formats.h"

namespace bcforge::bench {
namespace {

// ---- this library ------------------------------------------------------------------------
// The plain exported functions' solid threshold: only blocks of one colour are solid.
constexpr int32_t kSolidThreshold = 0;

void library_bc1(SimdLevel level, const uint8_t* src, int32_t width, int32_t height, uint8_t* dst)
{
    encode_bc1_image(level, src, width, height, kSolidThreshold, dst);
}

void library_bc5(SimdLevel level, const uint8_t* src, int32_t width, int32_t height, uint8_t* dst)
{
    encode_bc5_image(level, src, width, height, kSolidThreshold, dst);
}

void library_bc7(SimdLevel level, const uint8_t* src, int32_t width, int32_t height, uint8_t* dst)
{
    encode_bc7_image(level, src, width, height, kSolidThreshold, dst);
}

// ---- peers: a plain loop over blocks, its block rows shared out like the library's -------
// A peer's block step: the block whose top-left texel is at src, rows pitch bytes apart.
using PeerBlockFn = void (*)(const uint8_t* src, ptrdiff_t pitch, uint8_t* out);

// Block is a template argument rather than a parameter, so each instantiation matches
// EncodeImageFn and the compiler can inline the block step. BlockBytes must equal what Block
// writes, or neighbouring blocks would overlap or leave gaps.
template <PeerBlockFn Block, int TexelBytes, int BlockBytes>
void encode_by_blocks(SimdLevel, const uint8_t* src, int32_t width, int32_t height, uint8_t* dst)
{
    // Partial blocks at the right and bottom are dropped, but pitch keeps the full width: a
    // 15-texel RGB8 row gives 3 block columns and a pitch of 45 bytes.
    const int32_t block_cols = width / 4;
    const int32_t block_rows = height / 4;
    const ptrdiff_t pitch = ptrdiff_t(width) * TexelBytes;
#pragma omp parallel for schedule(static)
    // Each iteration writes only its own row of blocks in dst, so the threads need no locking.
    for (int32_t row = 0; row < block_rows; ++row) {
        const uint8_t* src_row = src + ptrdiff_t(row) * 4 * pitch;
        uint8_t* dst_row = dst + ptrdiff_t(row) * block_cols * BlockBytes;
        for (int32_t col = 0; col < block_cols; ++col)
            Block(src_row + ptrdiff_t(col) * 4 * TexelBytes, pitch, dst_row + ptrdiff_t(col) * BlockBytes);
    }
}

// Both peers take 16 RGBA texels for BC1; the RGB source gets an opaque alpha.
void gather_rgb_as_rgba(const uint8_t* src, ptrdiff_t pitch, uint8_t* rgba)
{
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint8_t* t = src + y * pitch + 3 * x;
            // Packs the block tightly whatever the source pitch: the texel at x = 1, y = 2 lands
            // at byte 4 * 9 = 36.
            uint8_t* d = rgba + 4 * (4 * y + x);
            d[0] = t[0];
            d[1] = t[1];
            d[2] = t[2];
            d[3] = 255;
        }
}

template <int Mode>
void stb_bc1_block(const uint8_t* src, ptrdiff_t pitch, uint8_t* out)
{
    uint8_t rgba[64];
    gather_rgb_as_rgba(src, pitch, rgba);
    // The 0 asks for a colour block without the separate alpha block, so the output is the 8 bytes
    // of BC1.
    stb_compress_dxt_block(out, rgba, 0, Mode);
}

void stb_bc5_block(const uint8_t* src, ptrdiff_t pitch, uint8_t* out)
{
    // Red and green interleaved, two bytes a texel; the source's blue is not read.
    uint8_t rg[32];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            rg[2 * (4 * y + x)] = src[y * pitch + 3 * x];
            rg[2 * (4 * y + x) + 1] = src[y * pitch + 3 * x + 1];
        }
    stb_compress_bc5_block(out, rg);
}

// Flags choose both the block format and the colour fit, so they also decide how many bytes are
// written to out.
template <int Flags>
void squish_block(const uint8_t* src, ptrdiff_t pitch, uint8_t* out)
{
    uint8_t rgba[64];
    gather_rgb_as_rgba(src, pitch, rgba);
    squish::Compress(rgba, out, Flags);
}

// ---- the bandwidth bound ---------------------------------------------------------------
template <int TexelBytes>
void copy_image(SimdLevel, const uint8_t* src, int32_t width, int32_t height, uint8_t* dst)
{
    const int32_t block_rows = height / 4;
    // Widened to size_t before multiplying, so that large images do not overflow 32 bits.
    const size_t bytes = size_t(width) * 4 * TexelBytes;  // one block row
#pragma omp parallel for schedule(static)
    for (int32_t row = 0; row < block_rows; ++row)
        std::memcpy(dst + size_t(row) * bytes, src + size_t(row) * bytes, bytes);
}

Encoder library_encoder(EncodeImageFn fn, SimdLevel level, bool best)
{
    const std::string name = best ? std::string("bcforge best (") + simd_level_name(level) + ")" : "bcforge scalar";
    // The last value fills scalar_reference. If the best level is itself scalar, the list has two
    // scalar rows and only the second is the reference.
    return {name, EncoderKind::library, fn, level, !best};
}

// The best level and the scalar path; where the best level is AVX-512, the AVX2 level between
// them, so that a run compares the two widest levels on the same machine at the same time.
void add_library_encoders(std::vector<Encoder>& list, EncodeImageFn fn)
{
    const SimdLevel best = best_simd_level();
    // Must stay first: plan_rows takes the front of the list as the library's best path.
    list.push_back(library_encoder(fn, best, true));
    if (best == SimdLevel::avx512) {
        Encoder below{std::string("bcforge ") + simd_level_name(SimdLevel::avx2), EncoderKind::library, fn,
                      SimdLevel::avx2};
        below.level_below = true;
        list.push_back(below);
    }
    list.push_back(library_encoder(fn, SimdLevel::scalar, false));
}

} // namespace

const char* simd_level_name(SimdLevel level)
{
    switch (level) {
    case SimdLevel::scalar: return "scalar";
    case SimdLevel::sse41: return "SSE4.1";
    case SimdLevel::avx2: return "AVX2";
    case SimdLevel::neon: return "NEON";
    case SimdLevel::avx512: return "AVX-512";
    case SimdLevel::simd128: return "SIMD128";
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // when a new level is not handled.
    return "?";
}

std::vector<Encoder> encoders_for(BlockFormat format)
{
    std::vector<Encoder> list;
    switch (format) {
    case BlockFormat::bc1:
        add_library_encoders(list, library_bc1);
        // The peers and the copy leave level at its default, since their functions ignore it.
        list.push_back({"stb_dxt normal", EncoderKind::peer, encode_by_blocks<stb_bc1_block<STB_DXT_NORMAL>, 3, kBc1BlockBytes>});
        list.push_back({"stb_dxt highqual", EncoderKind::peer, encode_by_blocks<stb_bc1_block<STB_DXT_HIGHQUAL>, 3, kBc1BlockBytes>});
        list.push_back({"libsquish range fit", EncoderKind::peer,
                        encode_by_blocks<squish_block<squish::kDxt1 | squish::kColourRangeFit>, 3, kBc1BlockBytes>});
        list.push_back({"libsquish cluster fit", EncoderKind::peer,
                        encode_by_blocks<squish_block<squish::kDxt1 | squish::kColourClusterFit>, 3, kBc1BlockBytes>});
        list.push_back({"memcpy RGB8", EncoderKind::copy, copy_image<3>});
        break;
    case BlockFormat::bc5:
        add_library_encoders(list, library_bc5);
        list.push_back({"stb_dxt", EncoderKind::peer, encode_by_blocks<stb_bc5_block, 3, kBc5BlockBytes>});
        list.push_back({"libsquish", EncoderKind::peer, encode_by_blocks<squish_block<squish::kBc5>, 3, kBc5BlockBytes>});
        list.push_back({"memcpy RGB8", EncoderKind::copy, copy_image<3>});
        break;
    case BlockFormat::bc7:
        // Neither peer has a BC7 encoder.
        add_library_encoders(list, library_bc7);
        list.push_back({"memcpy RGBA8", EncoderKind::copy, copy_image<4>});
        break;
    // The list stays empty here, so a caller must not take its front for this format.
    case BlockFormat::bc4: break;  // no encoder of its own: BC5 is two BC4 blocks
    }
    return list;
}

size_t output_bytes(BlockFormat format, const Encoder& encoder, int32_t width, int32_t height)
{
    if (encoder.kind == EncoderKind::copy)
        return size_t(width) * size_t(height) * size_t(texel_bytes(format));
    // Rounds each side down separately, as the block loop does: 15 x 128 texels make 3 * 32 = 96
    // blocks.
    return size_t(width / 4) * size_t(height / 4) * size_t(block_bytes(format));
}

} // namespace bcforge::bench

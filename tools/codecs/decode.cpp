/*
 * Decodes BC1, BC3, BC4, BC5 and BC7 blocks of 4x4 texels to 8-bit values, and whole images to
 * RGBA. The image decoder walks the blocks row by row, decodes each into a scratch block and
 * copies the part inside the image. BC3 and BC5 are put together from the BC4 decoder and the
 * shared colour decoder, while BC7 reads its fields in sequence through a bit reader. Rounding and
 * the BC7 layouts come from the decoder tables.
 */
#include "decode.h"

#include "decoder_tables.h"

#include <cstring>

namespace bcforge::tools {
namespace {

// Reads a 128-bit block from bit 0 upwards.
class BitReader {
public:
    // Byte 0 lands in the lowest bits of the low word and byte 8 in those of the high word, so bit
    // n of the block is found by position alone.
    explicit BitReader(const uint8_t* block)
    {
        for (int i = 0; i < 8; ++i) {
            low_ |= uint64_t(block[i]) << (8 * i);
            high_ |= uint64_t(block[8 + i]) << (8 * i);
        }
    }

    // The first bit read becomes the lowest of the result. A count of 0 gives 0 and moves nothing,
    // which lets the BC7 decoder read fields a mode lacks without asking. Reads must not pass bit
    // 128, where the shift would reach 64.
    int read(int count)
    {
        int value = 0;
        for (int i = 0; i < count; ++i, ++position_) {
            const uint64_t word = position_ < 64 ? low_ >> position_ : high_ >> (position_ - 64);
            value |= int(word & 1u) << i;
        }
        return value;
    }

    int position() const { return position_; }

private:
    uint64_t low_ = 0, high_ = 0;
    int position_ = 0;
};

const int32_t* bc7_weights(int bits)
{
    return bits == 2 ? kBc7Weights2 : bits == 3 ? kBc7Weights3 : kBc7Weights4;
}

// A BC1 colour block in the four-colour mode (BC1's own when color0 > color1; BC3's always) or
// the three-colour mode with its transparent black.
void decode_colour_block(const uint8_t* block, bool four_colour, uint8_t* rgba)
{
    // Both ends are little-endian 5:6:5 values; their channels are widened to 8 bits before
    // mixing, so the steps between are taken in 8-bit values.
    const uint32_t c0 = uint32_t(block[0]) | uint32_t(block[1]) << 8;
    const uint32_t c1 = uint32_t(block[2]) | uint32_t(block[3]) << 8;
    int palette[4][4];
    const uint32_t ends[2] = {c0, c1};
    for (int e = 0; e < 2; ++e) {
        palette[e][0] = expand5(rgb565_red(ends[e]));
        palette[e][1] = expand6(rgb565_green(ends[e]));
        palette[e][2] = expand5(rgb565_blue(ends[e]));
        palette[e][3] = 255;
    }
    for (int c = 0; c < 3; ++c) {
        if (four_colour) {
            // The swapped arguments give the two points between the ends, entry 2 counted from
            // color0 and entry 3 from color1.
            palette[2][c] = bc1_third(palette[0][c], palette[1][c]);
            palette[3][c] = bc1_third(palette[1][c], palette[0][c]);
        } else {
            palette[2][c] = bc1_half(palette[0][c], palette[1][c]);
            palette[3][c] = 0;
        }
    }
    palette[2][3] = 255;
    palette[3][3] = four_colour ? 255 : 0;

    const uint32_t indices = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 |
                             uint32_t(block[7]) << 24;
    // Two bits a texel, the lowest first: an index byte of 0xE4 gives its four texels entries 0,
    // 1, 2 and 3.
    for (int k = 0; k < kBlockTexels; ++k)
        for (int c = 0; c < 4; ++c)
            rgba[4 * k + c] = uint8_t(palette[(indices >> (2 * k)) & 3u][c]);
}

} // namespace

// The order of the packed ends is the mode switch. Equal ends select three colours, so index 3 is
// then transparent black even in a block of one colour.
void decode_bc1_block(const uint8_t* block, uint8_t* rgba)
{
    const uint32_t c0 = uint32_t(block[0]) | uint32_t(block[1]) << 8;
    const uint32_t c1 = uint32_t(block[2]) | uint32_t(block[3]) << 8;
    decode_colour_block(block, c0 > c1, rgba);
}

// Alpha comes in the first 8 bytes, colour in the next 8. The colour decoder writes an alpha of
// 255, so the real alpha has to be stored after it.
void decode_bc3_block(const uint8_t* block, uint8_t* rgba)
{
    uint8_t alpha[16];
    decode_bc4_block(block, alpha);
    decode_colour_block(block + kBc4BlockBytes, true, rgba);
    for (int k = 0; k < kBlockTexels; ++k) rgba[4 * k + 3] = alpha[k];
}

// The order of the ends picks the palette: e0 > e1 gives six steps between them; otherwise there
// are four, and codes 6 and 7 mean exactly 0 and 255. Swapping the ends of a block thus changes
// what its codes mean.
void decode_bc4_block(const uint8_t* block, uint8_t* values)
{
    const int e0 = block[0], e1 = block[1];
    int palette[8] = {e0, e1};
    if (e0 > e1) {
        for (int k = 2; k < 8; ++k) palette[k] = bc4_seventh(e0, e1, k);
    } else {
        for (int k = 2; k < 6; ++k) palette[k] = bc4_fifth(e0, e1, k);
        palette[6] = 0;
        palette[7] = 255;
    }
    // Sixteen codes of three bits fill the 48 bits after the ends, so a code may straddle two
    // bytes; gathering them in one word avoids that case.
    uint64_t codes = 0;
    for (int b = 0; b < 6; ++b) codes |= uint64_t(block[2 + b]) << (8 * b);
    for (int k = 0; k < kBlockTexels; ++k)
        values[k] = uint8_t(palette[(codes >> (3 * k)) & 7u]);
}

// Two independent BC4 blocks, red first, each with its own ends and palette mode.
void decode_bc5_block(const uint8_t* block, uint8_t* rg)
{
    uint8_t red[16], green[16];
    decode_bc4_block(block, red);
    decode_bc4_block(block + kBc4BlockBytes, green);
    for (int k = 0; k < kBlockTexels; ++k) {
        rg[2 * k] = red[k];
        rg[2 * k + 1] = green[k];
    }
}

void decode_bc7_block(const uint8_t* block, uint8_t* rgba)
{
    // The mode is the number of zero bits below the lowest set bit: a first byte of 0x40 means
    // mode 6. With no bit set in that byte the mode is reserved, and the block becomes transparent
    // black.
    int mode = 0;
    while (mode < 8 && !((block[0] >> mode) & 1)) ++mode;
    if (mode == 8) {
        std::memset(rgba, 0, 4 * kBlockTexels);
        return;
    }
    const Bc7ModeLayout& m = kBc7Modes[mode];
    BitReader bits(block);
    // Skips the mode's zeros and the set bit that ends them. From here the order of the reads is
    // the block's layout, so none may be moved.
    bits.read(mode + 1);
    const int partition = bits.read(m.partition_bits);
    const int rotation = bits.read(m.rotation_bits);
    const int index_selection = bits.read(m.index_selection_bits);

    // endpoint[subset * 2 + end][channel], first as stored, then widened to 8 bits.
    int endpoint[6][4] = {};
    const int ends = 2 * m.subsets;
    // Stored channel by channel: the reds of all ends, then the greens, then the blues.
    for (int c = 0; c < 3; ++c)
        for (int e = 0; e < ends; ++e) endpoint[e][c] = bits.read(m.color_bits);
    for (int e = 0; e < ends; ++e) endpoint[e][3] = m.alpha_bits ? bits.read(m.alpha_bits) : 255;

    int color_bits = m.color_bits, alpha_bits = m.alpha_bits;
    // A p-bit becomes the new lowest bit of each stored channel of its end, or of both ends of a
    // subset when shared: a stored 100 with p-bit 1 becomes 201. An alpha that is not stored stays
    // 255.
    if (m.endpoint_pbits || m.shared_pbits) {
        int pbit[6];
        if (m.endpoint_pbits) {
            for (int e = 0; e < ends; ++e) pbit[e] = bits.read(1);
        } else {
            for (int s = 0; s < m.subsets; ++s) pbit[2 * s] = pbit[2 * s + 1] = bits.read(1);
        }
        for (int e = 0; e < ends; ++e) {
            for (int c = 0; c < 3; ++c) endpoint[e][c] = endpoint[e][c] << 1 | pbit[e];
            if (m.alpha_bits) endpoint[e][3] = endpoint[e][3] << 1 | pbit[e];
        }
        // The widths grow with the values, since bc7_expand has to know how many bits it widens.
        ++color_bits;
        if (alpha_bits) ++alpha_bits;
    }
    for (int e = 0; e < ends; ++e) {
        for (int c = 0; c < 3; ++c) endpoint[e][c] = bc7_expand(endpoint[e][c], color_bits);
        if (alpha_bits) endpoint[e][3] = bc7_expand(endpoint[e][3], alpha_bits);
    }

    int primary[16], secondary[16] = {};
    // An anchor texel's top index bit is known to be 0 and is not stored, so reading it at full
    // width would shift every later index.
    for (int k = 0; k < kBlockTexels; ++k)
        primary[k] = bits.read(m.index_bits - (bc7_is_anchor(m.subsets, partition, k) ? 1 : 0));
    if (m.secondary_index_bits)
        for (int k = 0; k < kBlockTexels; ++k)
            secondary[k] = bits.read(m.secondary_index_bits - (k == 0 ? 1 : 0));

    // With a second index set, index selection 1 gives colour the second set, alpha the first.
    const bool swap_sets = index_selection != 0;
    // Weights must match the width of the set each index comes from. With one set, colour and
    // alpha share both.
    const int32_t* color_weights = bc7_weights(swap_sets ? m.secondary_index_bits : m.index_bits);
    const int32_t* alpha_weights =
        bc7_weights(m.secondary_index_bits && !swap_sets ? m.secondary_index_bits : m.index_bits);
    for (int k = 0; k < kBlockTexels; ++k) {
        const int s = bc7_subset(m.subsets, partition, k);
        const int* e0 = endpoint[2 * s];
        const int* e1 = endpoint[2 * s + 1];
        int color_index = primary[k], alpha_index = primary[k];
        if (m.secondary_index_bits) {
            color_index = swap_sets ? secondary[k] : primary[k];
            alpha_index = swap_sets ? primary[k] : secondary[k];
        }
        int texel[4];
        for (int c = 0; c < 3; ++c) texel[c] = bc7_interpolate(e0[c], e1[c], color_weights[color_index]);
        texel[3] = bc7_interpolate(e0[3], e1[3], alpha_weights[alpha_index]);
        // Rotation 1, 2 or 3 swaps alpha with red, green or blue, and has to follow interpolation
        // because the ends are stored in swapped form.
        if (rotation) {
            const int t = texel[3];
            texel[3] = texel[rotation - 1];
            texel[rotation - 1] = t;
        }
        for (int c = 0; c < 4; ++c) rgba[4 * k + c] = uint8_t(texel[c]);
    }
}

// Blocks cover the size rounded up to fours, so a 5x5 image reads 2x2 blocks. rgba must hold width
// * height * 4 bytes, in rows without padding.
void decode_image_rgba(BlockFormat format, const uint8_t* blocks, uint32_t width, uint32_t height,
                       uint8_t* rgba)
{
    const uint32_t cols = (width + 3) / 4, rows = (height + 3) / 4;
    const size_t bytes = size_t(block_bytes(format));
    for (uint32_t by = 0; by < rows; ++by) {
        for (uint32_t bx = 0; bx < cols; ++bx) {
            const uint8_t* block = blocks + (size_t(by) * cols + bx) * bytes;
            uint8_t texels[64];
            switch (format) {
            case BlockFormat::bc1: decode_bc1_block(block, texels); break;
            case BlockFormat::bc7: decode_bc7_block(block, texels); break;
            case BlockFormat::bc3: decode_bc3_block(block, texels); break;
            case BlockFormat::bc4: {
                uint8_t v[16];
                decode_bc4_block(block, v);
                for (int k = 0; k < 16; ++k) {
                    // BC4's single value is shown as opaque grey; BC5 below keeps its two channels
                    // and sets blue to 0.
                    texels[4 * k] = texels[4 * k + 1] = texels[4 * k + 2] = v[k];
                    texels[4 * k + 3] = 255;
                }
                break;
            }
            case BlockFormat::bc5: {
                uint8_t rg[32];
                decode_bc5_block(block, rg);
                for (int k = 0; k < 16; ++k) {
                    texels[4 * k] = rg[2 * k];
                    texels[4 * k + 1] = rg[2 * k + 1];
                    texels[4 * k + 2] = 0;
                    texels[4 * k + 3] = 255;
                }
                break;
            }
            }
            // Texels beyond the right and bottom edges are dropped: at width 5 the second block of
            // a row gives one column. Without these bounds they would spill into the next row or
            // past the buffer.
            for (uint32_t y = 0; y < 4 && 4 * by + y < height; ++y) {
                for (uint32_t x = 0; x < 4 && 4 * bx + x < width; ++x) {
                    const size_t at = (size_t(4 * by + y) * width + 4 * bx + x) * 4;
                    std::memcpy(rgba + at, texels + 4 * (4 * y + x), 4);
                }
            }
        }
    }
}

} // namespace bcforge::tools
